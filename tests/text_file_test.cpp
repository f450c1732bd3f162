// The listing viewer's file side without Qt: the line index of a large file read in
// steps, the find across read blocks, matching edited lines back to the file's bytes,
// and the save that replaces a file.
#include "app/core/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/text_edits.h"
#include "app/core/viewer_save.h"
#include "tests/support/child_process.h"
#include "tests/support/work_folder.h"

using namespace veltrano;
using namespace veltrano::test;

namespace {

// The end of the range is the file's own line count, so during indexing this gives only the lines
// found so far.
std::vector<std::string> all_lines(const TextFile& file) {
    return file.lines(0, file.line_count(), 1 << 20);
}

TEST(TextFileIndex, LinesWhateverTheLineEndsAndTheStepSize) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        std::uint64_t longest;
    };
    // A CR belongs to the line end only when an LF follows it: "abc\r\n" gives "abc", 3 bytes,
    // while "ab\r" at the end of the file keeps its CR and also counts 3. A final line end opens
    // no further line, so "ab\ncd\n" has two lines and an empty file none.
    const Case kCases[] = {
        {"empty file", "", {}, 0},
        {"no final line end", "ab\ncdef", {"ab", "cdef"}, 4},
        {"final line end", "ab\ncd\n", {"ab", "cd"}, 2},
        {"CR LF", "abc\r\nd\r\n", {"abc", "d"}, 3},
        {"empty lines", "\n\r\n\n", {"", "", ""}, 0},
        {"CR only at the end", "ab\r", {"ab\r"}, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        WorkFolder folder;
        write_file(folder / "t", c.bytes);
        // Steps of one byte put every line end, and every CR before one, on a block edge.
        for (std::uint64_t step : {std::uint64_t(1), std::uint64_t(1) << 20}) {
            TextFile file(host_viewer_files());
            ASSERT_TRUE(file.open(folder / "t").ok());
            // index_some gives true once there is nothing left to index, so the call itself is the
            // whole loop. The checks after it need the finished index: a last line without a line
            // end counts only then.
            while (!file.index_some(step)) {
            }
            EXPECT_EQ(all_lines(file), c.lines);
            EXPECT_EQ(file.longest_line_bytes(), c.longest);
        }
    }
}

TEST(TextFileIndex, OnlyWholeLinesShowWhileIndexing) {
    WorkFolder folder;
    write_file(folder / "t", "one\ntwo\nthree\n");
    TextFile file(host_viewer_files());
    ASSERT_TRUE(file.open(folder / "t").ok());
    // Six bytes reach as far as "one\ntw". The start of "two" is known by then but its end is not,
    // so it must not show yet.
    file.index_some(6);
    EXPECT_FALSE(file.indexed());
    EXPECT_EQ(all_lines(file), std::vector<std::string>{"one"});
    while (!file.index_some(6)) {
    }
    EXPECT_EQ(file.line_count(), 3u);
    // "three" starts at byte 8, so byte 9 lies inside it. line_at has to give the line around an
    // offset, not only one that starts there; lines count from 0.
    EXPECT_EQ(file.line_at(file.line_start(2) + 1), 2u);
}

TEST(TextFileIndex, RefusesWhatIsNotARegularFile) {
    WorkFolder folder;
    TextFile missing(host_viewer_files());
    EXPECT_EQ(missing.open(folder / "none").message,
              folder / "none" + ": No such file or directory");
    TextFile dir(host_viewer_files());
    EXPECT_EQ(dir.open(folder.path()).message, folder.path() + ": Is a directory");
    // Nobody ever opens this pipe for writing, and a plain blocking open for reading would wait
    // for a writer forever. The open has to come back with a failure instead.
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0644), 0);
    TextFile pipe(host_viewer_files());
    EXPECT_FALSE(pipe.open(folder / "pipe").ok());
}

TEST(TextFileFind, AcrossReadBlocksInEitherCase) {
    WorkFolder folder;
    // The match straddles the first 1 MiB read block.
    const std::size_t at = (1 << 20) - 3;
    // The match starts at byte 1048573 and the block ends at 1048576, so "TRA" lies in the first
    // block and "CK_1" in the second. A find that looked at each block alone would miss it.
    std::string bytes(at, 'x');
    bytes += "TRACK_1:";
    bytes += std::string(100, 'x');
    write_file(folder / "t", bytes);
    TextFile file(host_viewer_files());
    ASSERT_TRUE(file.open(folder / "t").ok());
    std::uint64_t next = 0;
    EXPECT_EQ(file.find("track_1", 0, bytes.size(), 1 << 30, &next), std::int64_t(at));
    // A budget smaller than the distance: no match yet, and where to go on.
    EXPECT_EQ(file.find("track_1", 0, bytes.size(), 1000, &next), -1);
    // The place to go on from is the first start not yet ruled out, so the next call can take it
    // as its lower limit and skip nothing.
    EXPECT_EQ(next, 1000u);
    EXPECT_EQ(file.find("track_1", next, bytes.size(), 1 << 30, &next), std::int64_t(at));
    // A range that ends inside the match does not find it.
    EXPECT_EQ(file.find("track_1", 0, at + 3, 1 << 30, &next), -1);
    // Only "TRA" lies inside the range. The place to go on from is then the end of the range,
    // which tells a finished search from one whose budget ran out.
    EXPECT_EQ(next, at + 3);
    EXPECT_EQ(file.find("TRACK_2", 0, bytes.size(), 1 << 30, &next), -1);
}

TEST(TextFileFind, UpwardAcrossReadBlocksInEitherCase) {
    WorkFolder folder;
    // Read back from the end, the later match straddles the first 1 MiB block's start.
    std::string bytes = "xxxxxtrack_1" + std::string(3000, 'x');
    // This is 5 + 7 + 3000 = 3012. The text after it is 1 MiB and 3 bytes long, so the last 1 MiB
    // of the file starts at 3015, three bytes into the match.
    const std::size_t at = bytes.size();
    bytes += "TRACK_1:" + std::string((1 << 20) + 3 - 8, 'x');
    write_file(folder / "t", bytes);
    TextFile file(host_viewer_files());
    ASSERT_TRUE(file.open(folder / "t").ok());
    std::uint64_t next = 0;
    EXPECT_EQ(file.find_back("track_1", 0, bytes.size(), 1 << 30, &next), std::int64_t(at));
    // From the match found, the one above it; a match may run on past where it starts.
    EXPECT_EQ(file.find_back("track_1", 0, at, 1 << 30, &next), 5);
    // Upward, the upper limit bounds where a match may start and is itself left out: a limit of
    // 3012 passes over the match there, 3013 finds it. The forward find differs, as its range must
    // hold the whole match.
    EXPECT_EQ(file.find_back("track_1", 0, at + 1, 1 << 30, &next), std::int64_t(at));
    // The match at 5 is left out by the same rule, and the place to go on from reaches the lower
    // limit, 0: nothing remains to be searched.
    EXPECT_EQ(file.find_back("track_1", 0, 5, 1 << 30, &next), -1);
    EXPECT_EQ(next, 0u);
    // A budget smaller than the distance: no match yet, and where to go on.
    EXPECT_EQ(file.find_back("track_1", 0, bytes.size(), 1000, &next), -1);
    // Going upward, the place to go on from moves down from the end, and the next call passes it
    // as its upper limit.
    EXPECT_EQ(next, bytes.size() - 1000);
    EXPECT_EQ(file.find_back("track_1", 0, next, 1 << 30, &next), std::int64_t(at));
    // The lower limit bounds the start as well: the match at 5 begins one byte before the range.
    EXPECT_EQ(file.find_back("track_1", 6, at, 1 << 30, &next), -1);
    EXPECT_EQ(file.find_back("TRACK_2", 0, bytes.size(), 1 << 30, &next), -1);
}

// Bytes in memory as the viewer's host gives them, with the failures a disk can have:
// a read that fails from `fail_from` on, and a file that has shrunk to `shrunk_to`
// since its size was told.
class FakeFiles final : public ViewerFiles {
  public:
    std::string bytes;
    // The largest value means no failure, since no read in these tests reaches that far.
    std::uint64_t fail_from = UINT64_MAX;
    std::uint64_t shrunk_to = UINT64_MAX;
    platform::FileKind kind = platform::FileKind::regular;

    // The opened file keeps a reference to this object and copies nothing. A test can therefore
    // change the bytes or the failures after the open and the open file sees it, but this object
    // must outlive every file it gave out.
    std::unique_ptr<ViewerFile> open_for_reading(const std::string&,
                                                 platform::SystemError& error) override {
        if (kind == platform::FileKind::missing) {
            error = ENOENT;
            return nullptr;
        }
        return std::make_unique<File>(*this);
    }
    // This succeeds for a missing file too; the kind in the info is what tells that it is missing.
    bool path_info(const std::string&, platform::FileInfo& info) override {
        info = {};
        info.kind = kind;
        info.size_bytes = bytes.size();
        return true;
    }
    // The path is ignored: there is one file here, whatever name it is asked for by.
    platform::FileStatus replace_file(const std::string&, std::string_view saved) override {
        bytes = saved;
        return {};
    }

  private:
    class File final : public ViewerFile {
      public:
        explicit File(const FakeFiles& files) : files_(files) {}
        bool info(platform::FileInfo& info, platform::SystemError&) const override {
            info = {};
            info.kind = files_.kind;
            // The full size is told even when shrunk_to is smaller. That difference is what makes
            // the file look as if it shrank between the question for its size and the read.
            info.size_bytes = files_.bytes.size();
            return true;
        }
        bool read_at(std::uint64_t offset, char* out, std::size_t count, std::size_t& got,
                     platform::SystemError& error) const override {
            // A read that reaches past the failure point fails as a whole and hands over no bytes,
            // not even those before the point. With fail_from at 0, every read of one byte or more
            // fails.
            if (offset + count > files_.fail_from) {
                error = EIO;
                return false;
            }
            const std::uint64_t size =
                std::min<std::uint64_t>(files_.bytes.size(), files_.shrunk_to);
            // At the end of the file a read succeeds with fewer bytes than asked for, and past it
            // with none. With shrunk_to at 6, a read of 14 bytes from 0 gets 6.
            got = offset >= size
                      ? 0
                      : static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
            std::memcpy(out, files_.bytes.data() + offset, got);
            return true;
        }

      private:
        const FakeFiles& files_;
    };
};

TEST(TextFileFaults, AReadFailureEndsTheIndexWithItsReason) {
    FakeFiles files;
    files.bytes = "one\ntwo\n" + std::string(3 << 20, 'x') + "\nlast\n";
    // Past the first 1 MiB block: the lines read before stay, the failure is kept.
    files.fail_from = (1 << 20) + 10;
    TextFile file(files);
    ASSERT_TRUE(file.open("t").ok());
    // True means that indexing has ended, not that it went well; the reason for an early end is
    // kept in the status.
    EXPECT_TRUE(file.index_some(UINT64_MAX));
    EXPECT_EQ(file.status().message, std::string("t: ") + std::strerror(EIO));
    // The ten bytes that could still be read after the first block are not counted, because the
    // read that would have brought them failed as a whole.
    EXPECT_EQ(file.indexed_bytes(), std::uint64_t(1) << 20);
    EXPECT_EQ(file.lines(0, 2, 100), (std::vector<std::string>{"one", "two"}));
    std::uint64_t next = 0;
    // The word is in the file, but behind the failure. The find gives -1 for that too, so -1 alone
    // does not prove that a text is absent.
    EXPECT_EQ(file.find("last", 0, files.bytes.size(), UINT64_MAX, &next), -1);

    // A file that opens but cannot be read at all fails its open.
    files.fail_from = 0;
    TextFile unreadable(files);
    // The fake tells its info without an error, so this EIO can only come from a read: the open
    // itself already tries one.
    EXPECT_EQ(unreadable.open("t").error, EIO);
}

TEST(TextFileFaults, AShrunkFileIsIndexedAsFarAsItGoes) {
    FakeFiles files;
    files.bytes = "one\ntwo\nthree\n";
    files.shrunk_to = 6;
    TextFile file(files);
    ASSERT_TRUE(file.open("t").ok());
    EXPECT_TRUE(file.index_some(UINT64_MAX));
    EXPECT_TRUE(file.status().ok());
    // The info told 14 bytes. The size is corrected to the 6 that could be read, and "tw", cut off
    // there, becomes a last line without a line end. This is no failure.
    EXPECT_EQ(file.size_bytes(), 6u);
    EXPECT_EQ(all_lines(file), (std::vector<std::string>{"one", "tw"}));
}

TEST(TextFileFaults, TheStampSeesAFileComeGoAndChange) {
    FakeFiles files;
    files.kind = platform::FileKind::missing;
    const FileStamp none = file_stamp(files, "t");
    EXPECT_FALSE(none.exists);
    files.kind = platform::FileKind::regular;
    files.bytes = "a";
    const FileStamp one = file_stamp(files, "t");
    EXPECT_TRUE(one.exists);
    EXPECT_NE(one, none);
    files.bytes = "ab";
    // The fake fills in only the kind and the size, so it is the size, 1 byte against 2, that
    // makes these stamps differ.
    EXPECT_NE(file_stamp(files, "t"), one);
    TextFile missing(files);
    files.kind = platform::FileKind::missing;
    EXPECT_EQ(missing.open("t").message, std::string("t: ") + std::strerror(ENOENT));
}

std::vector<std::string> texts(const std::string& bytes) {
    std::vector<std::string> out;
    for (const FileLine& line : split_lines(bytes))
        out.push_back(line.text);
    return out;
}

TEST(MergeEdits, UntouchedBytesStay) {
    struct Case {
        const char* name;
        std::string original;
        std::vector<std::string> edited;
        std::string saved;
    };
    // The last entry of the edited lines is what follows the last line end. An empty one means
    // that the text ends with a line end, so {"a", "b"} saved over "a\nb\n" drops the final LF.
    // Unlike in the index above, a lone CR ends a line here.
    const Case kCases[] = {
        {"empty file", "", {""}, ""},
        {"CR LF, final line end", "a\r\nb\r\n", texts("a\r\nb\r\n"), "a\r\nb\r\n"},
        {"no final line end", "a\r\nb", texts("a\r\nb"), "a\r\nb"},
        {"line changed in a CR LF file", "a\r\nb\r\nc\r\n", {"a", "B", "c", ""}, "a\r\nB\r\nc\r\n"},
        {"line added in a CR LF file", "a\r\nb\r\n", {"a", "new", "b", ""}, "a\r\nnew\r\nb\r\n"},
        {"line added after a last line without end", "a\r\nb", {"a", "b", "c"}, "a\r\nb\r\nc"},
        {"final line end removed", "a\nb\n", {"a", "b"}, "a\nb"},
        {"final line end added", "a\nb", {"a", "b", ""}, "a\nb\n"},
        {"mixed ends keep theirs", "a\nb\r\nc\rd", {"A", "b", "C", "d"}, "A\nb\r\nC\rd"},
        {"lines removed", "a\r\nb\nc\r\nd\r\n", {"a", "d", ""}, "a\r\nd\r\n"},
        {"Latin-1 byte kept", "caf\xe9\r\n", {"caf\xe9", ""}, "caf\xe9\r\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A changed line keeps the end of the line it replaces, and an added one takes the end
        // used in the file. When "c" is added after "a\r\nb", the "b" that had no line end gets CR
        // LF, and "c" is now the one without.
        EXPECT_EQ(merge_edits(split_lines(c.original), c.edited), c.saved);
    }
}

TEST(MergeEdits, Utf8OrNot) {
    EXPECT_TRUE(valid_utf8("plain \xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"));
    // In UTF-8 the byte e9 announces a sequence of three bytes, but the string ends there. In
    // Latin-1 it is a whole letter, so such a file has to be told apart.
    EXPECT_FALSE(valid_utf8("caf\xe9"));
    EXPECT_FALSE(valid_utf8("\xc3"));          // cut short
    // These two bytes carry the value 2f, which fits in a single byte, and UTF-8 allows only the
    // shortest form.
    EXPECT_FALSE(valid_utf8("\xc0\xaf"));      // overlong
    // This would decode to U+D800, the first of the surrogates, which UTF-8 may not encode.
    EXPECT_FALSE(valid_utf8("\xed\xa0\x80"));  // surrogate
}

TEST(ReplaceFile, NewBytesSamePermissionsNoTempLeft) {
    WorkFolder folder;
    // The mode 0640 is not the 0644 that a new file gets under the common umask 022, so
    // permissions that were not carried over would show.
    write_file(folder / "t.tra", "old\r\n", 0640);
    ASSERT_TRUE(host_viewer_files().replace_file(folder / "t.tra", "new\r\n").ok());
    EXPECT_EQ(read_file(folder / "t.tra"), "new\r\n");
    struct stat info {};
    stat((folder / "t.tra").c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // One entry in the folder means that no temporary file stayed beside the saved one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A new file gets the mode any new file gets under the umask, as an editor's would.
TEST(ReplaceFile, ANewFileGetsTheModeTheUmaskGives) {
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        WorkFolder folder;
        const mode_t old = umask(mask);
        const FileStatus status = host_viewer_files().replace_file(folder / "new.tra", "new\r\n");
        // The umask belongs to the whole process. It is put back before the first ASSERT, because
        // a failing ASSERT leaves the test at once and later tests would run under the changed
        // mask.
        umask(old);
        ASSERT_TRUE(status.ok()) << status.message;
        struct stat info {};
        ASSERT_EQ(stat((folder / "new.tra").c_str(), &info), 0);
        // For the three masks this gives 0644, 0640 and 0666.
        EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);
    }
}

// The reason is the failing call's own: a disk that fills up says so.
TEST(ReplaceFile, AFullDiskGivesItsOwnReasonAndKeepsTheFile) {
    WorkFolder folder;
    report(in_child([&] {
        const std::string skip = private_tmpfs(folder.path(), "16k");
        if (!skip.empty()) return skip;
        write_file(folder / "t.tra", "old\r\n");
        // 1 MiB cannot fit in the small file system, so the write fails partway. The old file must
        // still be whole then, and the part already written must be gone.
        const FileStatus status =
            host_viewer_files().replace_file(folder / "t.tra", std::string(1 << 20, 'x'));
        std::string problems;
        if (status.message != folder / "t.tra" + ": " + std::strerror(ENOSPC))
            problems += "message \"" + status.message + "\"; ";
        if (read_file(folder / "t.tra") != "old\r\n") problems += "file changed; ";
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path().filename() != "t.tra") problems += "left: " + entry.path().string();
        }
        return problems;
    }));
}

TEST(ReplaceFile, ThroughALinkTheTargetChanges) {
    WorkFolder folder;
    write_file(folder / "target", "old");
    ASSERT_EQ(symlink("target", (folder / "link").c_str()), 0);
    ASSERT_TRUE(host_viewer_files().replace_file(folder / "link", "new").ok());
    // A rename onto the link's own path would put a regular file in its place and leave the target
    // with its old text.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link"));
    EXPECT_EQ(read_file(folder / "target"), "new");
}

// Renaming over a file needs only the folder's write permission: a file the user may
// not write must stay as it is all the same.
TEST(ReplaceFile, AReadOnlyFileStaysForAUserOtherThanRoot) {
    WorkFolder folder;
    // The other user must be able to create and rename files in this folder. Otherwise the refusal
    // would come from the folder, and the test would say nothing about the file's own mode.
    chmod(folder.path().c_str(), 0777);
    write_file(folder / "t.tra", "old\r\n", 0444);
    // A process that has given up root cannot take it back, so the change of user happens in a
    // child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, since without root setgid would no longer be allowed. Status 2 is
        // kept apart from a failed check, so that a run without the right to change user is
        // skipped.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        const FileStatus status = host_viewer_files().replace_file(folder / "t.tra", "new\r\n");
        _exit(status.message == folder / "t.tra" + ": Permission denied" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become nobody";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(folder / "t.tra"), "old\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ReplaceFile, FolderGoneGivesPathAndReason) {
    WorkFolder folder;
    const FileStatus status = host_viewer_files().replace_file(folder / "gone/t.tra", "new");
    // The message names the path the caller asked for, not the missing folder or a temporary name.
    EXPECT_EQ(status.message, folder / "gone/t.tra" + ": No such file or directory");
}

// Answers as told, and keeps what it was asked.
class ToldAnswers final : public ViewerQuestions {
  public:
    // Both answers start as the refusing ones, so a test must ask for a replacement or a close
    // explicitly.
    bool replace = false;
    CloseAnswer close = CloseAnswer::keep;
    std::vector<std::string> asked;
    bool replace_changed_file(const std::string& question) override {
        asked.push_back(question);
        return replace;
    }
    // Failure messages go into the same list as the questions, so a test can check the order in
    // which the user sees them.
    void save_failed(const std::string& message) override { asked.push_back(message); }
    CloseAnswer close_with_edits(const std::string& question) override {
        asked.push_back(question);
        return close;
    }
};

// This stands for opening the file in the viewer: its lines with their ends, for the merge, and
// its stamp, for noticing later changes.
ReadText read_text(const std::string& path) {
    return {path, split_lines(read_file(path)), file_stamp(host_viewer_files(), path)};
}

TEST(ViewerSave, AFileChangedOnDiskIsReplacedOnlyWhenTheUserSaysSo) {
    WorkFolder folder;
    const std::string path = folder / "mdl1.tra";
    write_file(path, "a\r\nb\r\n");
    ReadText read = read_text(path);
    ToldAnswers answers;
    ASSERT_TRUE(save_edits(host_viewer_files(), read, {"a", "B", ""}, answers));
    EXPECT_EQ(answers.asked, std::vector<std::string>{});
    EXPECT_EQ(read_file(path), "a\r\nB\r\n");
    // What was saved is what the next save keeps and compares with.
    ASSERT_TRUE(save_edits(host_viewer_files(), read, {"A", "B", ""}, answers));
    EXPECT_EQ(answers.asked, std::vector<std::string>{});
    EXPECT_EQ(read_file(path), "A\r\nB\r\n");

    // The file grows from 6 bytes to 12, so its stamp differs by size even if both writes fall
    // within one tick of the file's clock.
    write_file(path, "a new table\n");
    const std::string question =
        path + " has changed on disk since it was opened.\nReplace it with this window's text?";
    EXPECT_FALSE(save_edits(host_viewer_files(), read, {"mine", ""}, answers));
    EXPECT_EQ(answers.asked, std::vector<std::string>{question});
    EXPECT_EQ(read_file(path), "a new table\n");
    answers.replace = true;
    // The refused save left the old stamp in place, so the same question comes again before this
    // one replaces the file.
    EXPECT_TRUE(save_edits(host_viewer_files(), read, {"mine", ""}, answers));
    EXPECT_EQ(answers.asked, (std::vector<std::string>{question, question}));
    // The CR LF comes from the lines read and saved before, not from the table now on disk, which
    // ends its line with a bare LF.
    EXPECT_EQ(read_file(path), "mine\r\n");
}

TEST(ViewerSave, AFailedSaveSaysWhyAndKeepsWhatWasRead) {
    WorkFolder folder;
    make_folder(folder / "out");
    const std::string path = folder / "out/mdl1.tra";
    write_file(path, "a\n");
    ReadText read = read_text(path);
    const std::vector<FileLine> lines = read.lines;
    std::filesystem::remove_all(folder / "out");
    ToldAnswers answers;
    answers.replace = true;
    EXPECT_FALSE(save_edits(host_viewer_files(), read, {"b", ""}, answers));
    // The removed file no longer matches its stamp, so the question about the change comes first.
    // Only after the yes is the save tried, and its failure is the second entry.
    ASSERT_EQ(answers.asked.size(), 2u);
    EXPECT_EQ(answers.asked[1], "The file was not saved.\n" + path + ": No such file or directory");
    ASSERT_EQ(read.lines.size(), lines.size());
    // The lines still hold the text as it was read, not the "b" that never reached the disk, so a
    // later save still merges against the right original.
    EXPECT_EQ(read.lines[0].text, "a");
}

TEST(ViewerClose, AsksOnlyAboutEditsAndClosesAsTheUserAnswers) {
    using Answer = ViewerQuestions::CloseAnswer;
    // Without edits the window closes though the answer would be to keep it, since nobody is
    // asked. With edits, the answer to save closes it only if the save succeeds, so a failed save
    // loses nothing.
    const struct {
        bool modified;
        Answer answer;
        bool saves;  // what the save gives
        bool closes;
        int saved;  // how often it was saved
    } kCases[] = {
        {false, Answer::keep, true, true, 0},  {true, Answer::discard, true, true, 0},
        {true, Answer::keep, true, false, 0},  {true, Answer::save, true, true, 1},
        {true, Answer::save, false, false, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message()
                     << c.modified << " " << static_cast<int>(c.answer) << " " << c.saves);
        ToldAnswers answers;
        answers.close = c.answer;
        int saved = 0;
        EXPECT_EQ(may_close(c.modified, "mdl1.tra", answers,
                            [&] {
                                ++saved;
                                return c.saves;
                            }),
                  c.closes);
        EXPECT_EQ(saved, c.saved);
        // The question is asked exactly once when there are edits, even if the save after it
        // fails, and not at all without them.
        EXPECT_EQ(answers.asked,
                  c.modified
                      ? std::vector<std::string>{"Save the changes to mdl1.tra before closing?"}
                      : std::vector<std::string>{});
    }
}

}  // namespace
