// The system layer on the disk it runs on: the output file in its three modes, the
// record file's lock between two open files, reads at offsets, and names outside ASCII.
// Only the layer and the standard library are used, so these run on Windows too.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "platform/output_file.h"
#include "platform/system_file.h"
#include "platform/system_process.h"
#include "tests/support/scratch_folder.h"

namespace veltrano::platform {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder from the base fixture's set-up and loses it in the tear-down. The
// files are prepared and checked with the fixture's standard-library streams, so what the system
// layer wrote is judged by code other than its own.
class SystemFile : public test::ScratchFolder {
  protected:
    SystemFile() : ScratchFolder("veltrano-system-") {}
    // Counts what lies directly in the folder, without descending, so that a temporary file left
    // beside the target shows up as a second entry.
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }
};

TEST_F(SystemFile, OutputInPlaceCutsTheOldTextAndWritesLineEndsAsGiven) {
    const std::string target = path("mdl.bat");
    // The old text is longer than the new: without the cut, 95 of the 100 x's would still follow
    // the five bytes written below.
    write(target, std::string(100, 'x'));
    OutputFile out;
    ASSERT_TRUE(out.open(target, OutputFile::Mode::in_place)) << out.reason();
    // One CR LF and one bare LF: a stream that translated line ends would change at least one of
    // them on some system.
    ASSERT_TRUE(out.write("a\r\nb\n", 5));
    ASSERT_TRUE(out.commit()) << out.reason();
    EXPECT_EQ(read(target), "a\r\nb\n");
}

TEST_F(SystemFile, OutputKeptLeavesTheTextUntilCut) {
    const std::string target = path("RES_FILE.TXT");
    write(target, "old text");
    OutputFile out;
    ASSERT_TRUE(out.open(target, OutputFile::Mode::kept, true)) << out.reason();
    EXPECT_EQ(read(target), "old text");
    // In this mode the cut is the caller's step, after opening and before writing. Without it
    // "new" over "old text" would read "new text".
    ASSERT_TRUE(out.file().cut());
    ASSERT_TRUE(out.write("new", 3));
    // The write left the position at 3, behind the new bytes, so reading them back through the
    // same open file needs the step to the start.
    ASSERT_TRUE(out.file().seek(0));
    char back[3] = {};
    std::size_t got = 0;
    ASSERT_TRUE(out.file().read(back, sizeof back, got));
    EXPECT_EQ(std::string(back, got), "new");
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(read(target), "new");
}

TEST_F(SystemFile, ReplacementTakesThePlaceWholeOrNotAtAll) {
    const std::string target = path("mdl1.tra");
    write(target, "old");
    {
        // This block ends without a commit, so the destructor has to discard the half-written
        // text. Until then the target must still read "old", which means the new bytes are kept
        // elsewhere.
        OutputFile dropped;
        ASSERT_TRUE(dropped.open(target, OutputFile::Mode::replace)) << dropped.reason();
        ASSERT_TRUE(dropped.write("half", 4));
        EXPECT_EQ(read(target), "old");
    }
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(entries(), 1u) << "a dropped replacement leaves no file behind";

    OutputFile out;
    ASSERT_TRUE(out.open(target, OutputFile::Mode::replace)) << out.reason();
    ASSERT_TRUE(out.write("new\r\n", 5));
    ASSERT_TRUE(out.commit(true)) << out.reason();
    EXPECT_EQ(read(target), "new\r\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SystemFile, FoldersAndMissingFoldersAreRefusedWithTheirReason) {
    fs::create_directories(folder_ / "sub");
    for (OutputFile::Mode mode :
         {OutputFile::Mode::in_place, OutputFile::Mode::kept, OutputFile::Mode::replace}) {
        // One object takes both failed opens, so the second must replace the reason left by the
        // first. For a folder any reason will do; for a missing parent it must be the text of
        // ENOENT.
        OutputFile out;
        EXPECT_FALSE(out.open(path("sub"), mode));
        EXPECT_NE(out.reason(), "");
        EXPECT_FALSE(out.open(path("missing/x.txt"), mode));
        EXPECT_EQ(out.reason(), error_text(ENOENT));
    }
    EXPECT_FALSE(open_for_reading(path("missing.mid")).valid());
    // The temporary File of the line before is already destroyed here, so closing an invalid file
    // must leave the error code as it was.
    EXPECT_EQ(last_error(), ENOENT);
}

// A second open file of the record file waits for the lock and gives up after its
// wait; once the first one closes it gets it.
TEST_F(SystemFile, TheLockKeepsASecondOpenFileOutUntilTheFirstCloses) {
    const std::string target = path("RES_FILE.TXT");
    File first = open_for_writing(target, true);
    File second = open_for_writing(target, true);
    ASSERT_TRUE(first.valid() && second.valid());
    // Both files are open in the same process, so the lock has to belong to the open file: one
    // owned by the process would let the second in as well.
    ASSERT_EQ(first.lock_exclusive(std::chrono::milliseconds(0)), File::Lock::taken);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(second.lock_exclusive(std::chrono::milliseconds(100)), File::Lock::busy);
    // Only the lower bound is checked, so a slow machine cannot fail the test, while giving up
    // before the full wait does.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
    // The lock keeps nobody from the file's bytes: the sort reads them.
    ASSERT_TRUE(first.write_all("abc", 3));
    char byte = 0;
    std::size_t got = 0;
    ASSERT_TRUE(second.read_at(1, &byte, 1, got));
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(byte, 'b');
    first.close();
    EXPECT_EQ(second.lock_exclusive(std::chrono::milliseconds(1000)), File::Lock::taken);
}

TEST_F(SystemFile, ReadsAtOffsetsAndFromThePositionFindTheEnd) {
    const std::string target = path("tune.mid");
    write(target, "0123456789");
    const File file = open_for_reading(target);
    ASSERT_TRUE(file.valid());
    FileInfo info;
    ASSERT_TRUE(file.info(info));
    EXPECT_EQ(info.kind, FileKind::regular);
    EXPECT_EQ(info.size_bytes, 10u);
    char part[4] = {};
    std::size_t got = 0;
    // Four bytes from offset 6 end exactly at the tenth and last byte. Starting at 10 is still a
    // success, with a count of 0: the end of the file is told by the count, not by a failure.
    ASSERT_TRUE(file.read_at(6, part, sizeof part, got));
    EXPECT_EQ(std::string(part, got), "6789");
    ASSERT_TRUE(file.read_at(10, part, sizeof part, got));
    EXPECT_EQ(got, 0u);
    // Sets the position outright, so the rest does not depend on what the reads at offsets did to
    // it; two bytes read from 0 must then leave it at 2.
    ASSERT_TRUE(file.seek(0));
    ASSERT_TRUE(file.read(part, 2, got));
    EXPECT_EQ(std::string(part, got), "01");
    std::uint64_t at = 0;
    ASSERT_TRUE(file.position(at));
    EXPECT_EQ(at, 2u);
}

TEST_F(SystemFile, NamesOutsideAsciiWorkEverywhere) {
    fs::create_directories(folder_ / fs::u8path("Ordner ß"));
    const std::string target = path("Ordner ß/Für Elise – ü.mid");
    OutputFile out;
    ASSERT_TRUE(out.open(target, OutputFile::Mode::replace)) << out.reason();
    ASSERT_TRUE(out.write("MThd", 4));
    ASSERT_TRUE(out.commit()) << out.reason();
    EXPECT_EQ(read(target), "MThd");
    FileInfo info;
    ASSERT_TRUE(path_info(target, info));
    EXPECT_EQ(info.kind, FileKind::regular);
    const std::string canonical = canonical_path(target);
    // Looks for the folder's name inside the path instead of comparing whole paths, because the
    // temporary folder may itself be reached through a link that the canonical form resolves.
    EXPECT_NE(canonical.find("Ordner ß"), std::string::npos) << canonical;
    EXPECT_EQ(name_of(canonical), "Für Elise – ü.mid");
    EXPECT_TRUE(remove_file(target));
    // A missing file is an answer, not an error: the call succeeds and the kind says so.
    ASSERT_TRUE(path_info(target, info));
    EXPECT_EQ(info.kind, FileKind::missing);
}

TEST(SystemProgram, KnowsItsOwnFileAndFolder) {
    const std::string program = program_path();
    ASSERT_NE(program, "");
    FileInfo info;
    ASSERT_TRUE(path_info(program, info));
    EXPECT_EQ(info.kind, FileKind::regular);
    EXPECT_NE(working_folder(), "");
}

// The first call plays the user's own setting, which the second must not overwrite. The variable
// has to be unset when the process starts, and it stays set for the tests that follow.
TEST(SystemProgram, AnEnvironmentDefaultLeavesAUsersOwnSetting) {
    set_environment_default("VELTRANO_TEST_DEFAULT", "first");
    set_environment_default("VELTRANO_TEST_DEFAULT", "second");
    const char* value = std::getenv("VELTRANO_TEST_DEFAULT");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "first");
}

}  // namespace
}  // namespace veltrano::platform
