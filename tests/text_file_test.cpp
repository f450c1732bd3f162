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
#include "tests/support/child_process.h"
#include "tests/support/work_folder.h"

using namespace veltrano;
using namespace veltrano::test;

namespace {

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
            TextFile file;
            ASSERT_TRUE(file.open(folder / "t").ok());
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
    TextFile file;
    ASSERT_TRUE(file.open(folder / "t").ok());
    file.index_some(6);
    EXPECT_FALSE(file.indexed());
    EXPECT_EQ(all_lines(file), std::vector<std::string>{"one"});
    while (!file.index_some(6)) {
    }
    EXPECT_EQ(file.line_count(), 3u);
    EXPECT_EQ(file.line_at(file.line_start(2) + 1), 2u);
}

TEST(TextFileIndex, RefusesWhatIsNotARegularFile) {
    WorkFolder folder;
    TextFile missing;
    EXPECT_EQ(missing.open(folder / "none").message,
              folder / "none" + ": No such file or directory");
    TextFile dir;
    EXPECT_EQ(dir.open(folder.path()).message, folder.path() + ": Is a directory");
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0644), 0);
    TextFile pipe;
    EXPECT_FALSE(pipe.open(folder / "pipe").ok());
}

TEST(TextFileFind, AcrossReadBlocksInEitherCase) {
    WorkFolder folder;
    // The match straddles the first 1 MiB read block.
    const std::size_t at = (1 << 20) - 3;
    std::string bytes(at, 'x');
    bytes += "TRACK_1:";
    bytes += std::string(100, 'x');
    write_file(folder / "t", bytes);
    TextFile file;
    ASSERT_TRUE(file.open(folder / "t").ok());
    std::uint64_t next = 0;
    EXPECT_EQ(file.find("track_1", 0, bytes.size(), 1 << 30, &next), std::int64_t(at));
    // A budget smaller than the distance: no match yet, and where to go on.
    EXPECT_EQ(file.find("track_1", 0, bytes.size(), 1000, &next), -1);
    EXPECT_EQ(next, 1000u);
    EXPECT_EQ(file.find("track_1", next, bytes.size(), 1 << 30, &next), std::int64_t(at));
    // A range that ends inside the match does not find it.
    EXPECT_EQ(file.find("track_1", 0, at + 3, 1 << 30, &next), -1);
    EXPECT_EQ(next, at + 3);
    EXPECT_EQ(file.find("TRACK_2", 0, bytes.size(), 1 << 30, &next), -1);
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
        EXPECT_EQ(merge_edits(split_lines(c.original), c.edited), c.saved);
    }
}

TEST(MergeEdits, Utf8OrNot) {
    EXPECT_TRUE(valid_utf8("plain \xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"));
    EXPECT_FALSE(valid_utf8("caf\xe9"));
    EXPECT_FALSE(valid_utf8("\xc3"));          // cut short
    EXPECT_FALSE(valid_utf8("\xc0\xaf"));      // overlong
    EXPECT_FALSE(valid_utf8("\xed\xa0\x80"));  // surrogate
}

TEST(ReplaceFile, NewBytesSamePermissionsNoTempLeft) {
    WorkFolder folder;
    write_file(folder / "t.tra", "old\r\n", 0640);
    ASSERT_TRUE(replace_file(folder / "t.tra", "new\r\n").ok());
    EXPECT_EQ(read_file(folder / "t.tra"), "new\r\n");
    struct stat info {};
    stat((folder / "t.tra").c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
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
        const FileStatus status = replace_file(folder / "new.tra", "new\r\n");
        umask(old);
        ASSERT_TRUE(status.ok()) << status.message;
        struct stat info {};
        ASSERT_EQ(stat((folder / "new.tra").c_str(), &info), 0);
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
        const FileStatus status = replace_file(folder / "t.tra", std::string(1 << 20, 'x'));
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
    ASSERT_TRUE(replace_file(folder / "link", "new").ok());
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link"));
    EXPECT_EQ(read_file(folder / "target"), "new");
}

// Renaming over a file needs only the folder's write permission: a file the user may
// not write must stay as it is all the same.
TEST(ReplaceFile, AReadOnlyFileStaysForAUserOtherThanRoot) {
    WorkFolder folder;
    chmod(folder.path().c_str(), 0777);
    write_file(folder / "t.tra", "old\r\n", 0444);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        const FileStatus status = replace_file(folder / "t.tra", "new\r\n");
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
    const FileStatus status = replace_file(folder / "gone/t.tra", "new");
    EXPECT_EQ(status.message, folder / "gone/t.tra" + ": No such file or directory");
}

}  // namespace
