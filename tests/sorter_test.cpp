// veltrano-sort against GNU sort, the reference for the table order: record files of
// the examples and of generated files, random records of every shape, foreign lines,
// runs on disk, a pipe as input, and failures that must keep the earlier output.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/midi_generator.h"
#include "sorter/table_sort.h"
#include "table_order/memory_sort.h"
#include "tests/support/child_process.h"
#include "tests/support/midi_builder.h"
#include "tests/support/work_folder.h"

namespace veltrano::test {
namespace {

constexpr char kFolderName[] = "out";

struct Outcome {
    int exit_code = -1;
    std::string error;  // standard error
};

// Starts `argv` with `input_fd` as standard input; standard error is collected.
Outcome run_program(std::vector<std::string> argv, int input_fd,
                    const std::function<void()>& while_running = {}) {
    int err_pipe[2];
    if (pipe2(err_pipe, O_CLOEXEC) != 0) return {};
    ChildIo io;
    io.error_fd = err_pipe[1];
    io.input_fd = input_fd;
    // Only the reference sort is looked up on PATH, and only it needs the C locale.
    io.env = {"LC_ALL=C", "PATH=/usr/bin:/bin"};
    pid_t pid = 0;
    const int spawned = spawn_child(std::move(argv), io, pid);
    close(err_pipe[1]);
    Outcome outcome;
    if (spawned != 0) {
        close(err_pipe[0]);
        outcome.error = std::strerror(spawned);
        return outcome;
    }
    std::thread feeder;
    if (while_running) feeder = std::thread(while_running);
    char buffer[4096];
    ssize_t got;
    while ((got = read(err_pipe[0], buffer, sizeof buffer)) > 0)
        outcome.error.append(buffer, static_cast<std::size_t>(got));
    close(err_pipe[0]);
    if (feeder.joinable()) feeder.join();
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

Outcome run_on_file(std::vector<std::string> argv, const std::string& input_path) {
    const int fd = open(input_path.c_str(), O_RDONLY | O_CLOEXEC);
    Outcome outcome = run_program(std::move(argv), fd);
    close(fd);
    return outcome;
}

// What the reference makes of `input`, or the reason it could not run.
std::string gnu_sorted(const WorkFolder& scratch, const std::string& input) {
    const std::string in = scratch / "gnu.in", out = scratch / "gnu.out";
    write_file(in, input);
    const Outcome outcome = run_on_file({"sort", "-t", "\t", "-k1.6", "-o", out}, in);
    if (outcome.exit_code != 0) return "GNU sort failed: " + outcome.error;
    return read_file(out);
}

// The output folder's names other than `keep`: leftovers of a temporary file or run.
std::vector<std::string> leftovers(const std::string& folder, const std::string& keep) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != keep) names.push_back(name);
    }
    return names;
}

class SorterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        make_folder(scratch / kFolderName);
        output = scratch / (std::string(kFolderName) + "/mdl1.tra");
    }

    // Sorts `input` with veltrano-sort (stdin a file), the library with runs on disk
    // and many small reads forced, and the table order's sort in memory, whole and in
    // pieces; all must give GNU sort's bytes and leave only the output behind.
    void expect_gnu_order(const std::string& input) {
        const std::string want = gnu_sorted(scratch, input);
        const std::string in = scratch / "records.in";
        write_file(in, input);

        const Outcome outcome = run_on_file({VELTRANO_SORT, output}, in);
        EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
        EXPECT_EQ(outcome.error, "");
        const std::string by_program = read_file(output);
        EXPECT_TRUE(by_program == want) << "veltrano-sort differs from GNU sort";

        std::string in_memory;
        ASSERT_TRUE(table_order::sort_table_text(input, in_memory));
        EXPECT_TRUE(in_memory == by_program) << "the sort in memory differs from veltrano-sort";
        table_order::MemorySort pieces;
        std::minstd_rand cut(static_cast<unsigned>(input.size()));
        for (std::size_t at = 0; at < input.size();) {
            const std::size_t n = std::min<std::size_t>(input.size() - at, 1 + cut() % 97);
            ASSERT_TRUE(pieces.add(input.data() + at, n));
            at += n;
        }
        ASSERT_TRUE(pieces.write(in_memory));
        EXPECT_TRUE(in_memory == by_program) << "the sort in memory of pieces differs";

        TableSortOptions tiny;
        tiny.general_budget_bytes = 300;
        tiny.merge_fan_in = 3;
        tiny.read_block_bytes = 50;  // readers meet inside lines, windows end inside lines
        const int fd = open(in.c_str(), O_RDONLY | O_CLOEXEC);
        const TableSortResult result = sort_table(fd, output, tiny);
        close(fd);
        EXPECT_EQ(result.status_code, 0) << result.message;
        EXPECT_TRUE(read_file(output) == want) << "runs on disk differ from GNU sort";
        EXPECT_EQ(leftovers(scratch / kFolderName, "mdl1.tra"), std::vector<std::string>{});
    }

    WorkFolder scratch;
    std::string output;
};

TEST_F(SorterTest, RecordFilesOfTheExamplesAndOfGeneratedFiles) {
    std::vector<std::pair<std::string, std::string>> midi;  // name, path
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(VELTRANO_SOURCE_DIR) + "/examples")) {
        if (entry.path().extension() == ".mid") midi.emplace_back(entry.path(), entry.path());
    }
    ASSERT_GE(midi.size(), 2u);
    struct Shape {
        const char* name;
        bench::GeneratorOptions options;
    };
    // The benchmark's shapes, smaller; the last passes 999.99 s, so time fields wrap and
    // counts pile up.
    const Shape shapes[] = {
        {"format 1, 64 tracks", bench::sixty_four_tracks(400)},
        {"format 0, running status", bench::one_running_status_track(40000)},
        {"format 1 past 1,000,000 ms", bench::past_1000_seconds(2000)},
    };
    for (const Shape& shape : shapes) {
        const std::string path = scratch / (std::string(shape.name) + ".mid");
        write_file(path, bench::generate_midi_bytes(shape.options));
        midi.emplace_back(shape.name, path);
    }
    const std::string converted = scratch / "converted";
    make_folder(converted);
    for (const auto& [name, path] : midi) {
        SCOPED_TRACE(name);
        const Outcome outcome =
            run_on_file({VELTRANO_CLI, "--output-dir", converted, path}, "/dev/null");
        ASSERT_EQ(outcome.exit_code, 0) << outcome.error;
        const std::string records = read_file(converted + "/RES_FILE.TXT");
        ASSERT_GT(records.size(), 100u);
        expect_gnu_order(records);
    }
}

// Every shape of record, ties and duplicates in numbers that pass a byte counter,
// with the track line where the writer puts it.
TEST_F(SorterTest, RandomRecordsOfEveryShape) {
    std::mt19937 random(14);
    std::string records = "TRACK_n:\r\n";
    for (int i = 0; i < 20000; ++i) {
        records += record(random() % 2 == 0, static_cast<int>(random() % 100000),
                          static_cast<int>(random() % 128));
    }
    for (const int key : {0, 127}) {
        for (const int time : {0, 1, 99999})
            records += record(false, time, key) + record(true, time, key);
    }
    for (int i = 0; i < 700; ++i)
        records += record(i % 3 == 0, 500, 60) + record(false, 0, 0);
    records += record(false, 0, 0);
    std::string shuffled;
    {
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < records.size();) {
            const std::size_t end = records.find('\n', at) + 1;
            lines.push_back(records.substr(at, end - at));
            at = end;
        }
        std::shuffle(lines.begin(), lines.end(), random);
        for (const std::string& line : lines)
            shuffled += line;
    }
    expect_gnu_order(shuffled);
}

TEST_F(SorterTest, ForeignLinesAndLineEnds) {
    const std::string some = record(false, 123, 60) + record(true, 123, 60) +
                             record(false, 99999, 127) + record(true, 0, 0) + "TRACK_n:\r\n";
    struct Case {
        const char* name;
        std::string input;
    };
    const Case kCases[] = {
        {"empty file", ""},
        {"one line end", "\n"},
        {"track line alone, no line end", "TRACK_n:\r"},
        {"record without a final line end", some + "        LDATA WORD 00123 , BYTE 060\r"},
        {"foreign line without a final line end", some + "zzzzz\t\x01"},
        {"short and empty lines", some + "\n\nab\nabcde\nabcd\r\n" + some + "a\n"},
        {"tabs before, at and after column 6",
         some + "ab\tcdZZZ\nab\tcdAAA\nabcde\tb\nxxxxxB\tA\nxxxxxBA\n\t\t\t\t\t\t\n"},
        {"records without CR, with LF only or CR only",
         some + "        LDATA WORD 00123 , BYTE 060\n'        LDATA WORD 00001 , BYTE 001\n" +
             "        LDATA WORD 00123 , BYTE 060\r\r\n"},
        {"keys past 127 and odd fields",
         some + record(false, 123, 128) + record(true, 5, 999) +
             "        LDATA WORD 9990. , BYTE 060\r\n        LDATA WORD 9900 , BYTE 060\r\n" +
             "        LDATA WORD 00123 , BYTE 60\r\n        LDATA WORD 00123 , BYTE 0600\r\n"},
        {"the record's key behind other first columns",
         some + "xxxxx   LDATA WORD 00123 , BYTE 060\r\n" +
             "'''''    LDATA WORD 00123 , BYTE 060\r\n" +
             "\xff\xff\xff\xff\xff   LDATA WORD 99999 , BYTE 127\r\n" +
             "      LDATA WORD 00000\r\n" + "        LDATA WORD 00123 , BYTE 060 \r\n" +
             "''        LDATA WORD 00123 , BYTE 060\r\n"},
        {"high bytes and NUL bytes",
         some + std::string("xxxxx\xe9"
                            "a\nxxxxxz\0b\nyyyyyz\0a\nxxxxxz\n\x80\x80\x80\x80\x80\x80\n",
                            39)},
        {"duplicates of foreign lines", some + "abcdefg\nabcdefg\nabcdefg\n" + some},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        expect_gnu_order(c.input);
    }
}

// Foreign lines in great number, some long, mixed with records: many runs, merged in
// rounds, the long lines across the reader's windows.
TEST_F(SorterTest, ManyForeignLinesGoThroughRunsOnDisk) {
    std::mt19937 random(7);
    std::string input;
    for (int i = 0; i < 30000; ++i) {
        if (random() % 3 == 0) {
            input += record(random() % 2 == 0, static_cast<int>(random() % 300),
                            static_cast<int>(random() % 128));
            continue;
        }
        std::string line(random() % (i % 1000 == 0 ? 300000 : 50), ' ');
        for (char& c : line)
            c = static_cast<char>("  'LDATWOR0123456789,\t\r\xe9"[random() % 24]);
        input += line + "\n";
    }
    expect_gnu_order(input);
}

// Larger than a pipe's buffer, so the sorter meets short reads.
TEST_F(SorterTest, StandardInputMayBeAPipe) {
    std::mt19937 random(3);
    std::string input = "TRACK_n:\r\n";
    for (int i = 0; i < 100000; ++i) {
        input += i % 1000 == 7 ? "a foreign line\n"
                               : record(random() % 2 == 0, static_cast<int>(random() % 5000),
                                        static_cast<int>(random() % 128));
    }
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const Outcome outcome = run_program({VELTRANO_SORT, output}, fds[0], [&] {
        for (std::size_t at = 0; at < input.size(); at += 1000) {
            const std::size_t n = std::min<std::size_t>(1000, input.size() - at);
            if (write(fds[1], input.data() + at, n) != static_cast<ssize_t>(n)) break;
        }
        close(fds[1]);
    });
    close(fds[0]);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
    EXPECT_TRUE(read_file(output) == gnu_sorted(scratch, input));
}

// A new table gets the mode any new file gets: 0666 under the umask.
TEST_F(SorterTest, OutputModeFollowsTheUmask) {
    const std::string in = scratch / "records.in";
    write_file(in, record(false, 1, 1));
    const mode_t old = umask(027);
    const Outcome outcome = run_on_file({VELTRANO_SORT, output}, in);
    umask(old);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.error;
    struct stat info {};
    ASSERT_EQ(stat(output.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Starts veltrano-sort with its address space limited to `limit_bytes`; a signal shows
// as 128 + its number.
Outcome run_limited(std::uint64_t limit_bytes, const std::string& output, int input_fd) {
    int err_pipe[2];
    if (pipe2(err_pipe, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{limit_bytes, limit_bytes};
        if (dup2(input_fd, STDIN_FILENO) < 0 || dup2(err_pipe[1], STDERR_FILENO) < 0 ||
            setrlimit(RLIMIT_AS, &limit) != 0) {
            _exit(120);
        }
        execl(VELTRANO_SORT, VELTRANO_SORT, output.c_str(), static_cast<char*>(nullptr));
        _exit(121);
    }
    close(err_pipe[1]);
    Outcome outcome;
    char buffer[4096];
    ssize_t got;
    while ((got = read(err_pipe[0], buffer, sizeof buffer)) > 0)
        outcome.error.append(buffer, static_cast<std::size_t>(got));
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

// Out of memory anywhere (the note table, the foreign lines, a reader thread or its
// start) ends the sort with status 11 and keeps the earlier table; enough memory
// gives the table. Never an abort.
TEST_F(SorterTest, AnAddressSpaceLimitFailsTheSortOnlyBelowTheLeastItNeeds) {
#ifdef VELTRANO_SANITIZED
    GTEST_SKIP() << "a sanitized sorter needs more address space than any limit here";
#endif
    std::string input = "TRACK_n:\r\n";
    std::mt19937 random(7);
    // Over 20 MB: several reader threads, a note table and foreign lines to hold.
    for (int i = 0; i < 600000; ++i) {
        input += record(random() % 3 == 0, static_cast<int>(random() % 100000),
                        static_cast<int>(random() % 128));
        if (i % 50 == 0) input += "foreign line " + std::to_string(i) + "\r\n";
    }
    const std::string want = gnu_sorted(scratch, input);
    const std::string in = scratch / "records.in";
    write_file(in, input);
    const std::string earlier = "an earlier table\r\n";
    const std::string folder = scratch / kFolderName;
    const std::string enomem_line =
        "Cannot write file: " + output + " (" + std::strerror(ENOMEM) + ")\n";
    int finished = 0;
    // Limits in rising order: once the sort fits under one, it fits under every larger
    // one, whatever its threads and buffers would have taken of it.
    for (const int limit_mib :
         {6, 12, 24, 32, 40, 48, 56, 64, 72, 96, 116, 128, 160, 192, 256, 1024}) {
        SCOPED_TRACE(std::to_string(limit_mib) + " MiB");
        write_file(output, earlier);
        const int fd = open(in.c_str(), O_RDONLY | O_CLOEXEC);
        const Outcome outcome = run_limited(std::uint64_t(limit_mib) << 20, output, fd);
        close(fd);
        std::printf("address space %4d MiB: exit %d %s", limit_mib, outcome.exit_code,
                    outcome.error.empty() ? "\n" : outcome.error.c_str());
        if (outcome.exit_code == 0) {
            ++finished;
            EXPECT_EQ(outcome.error, "");
            EXPECT_TRUE(read_file(output) == want) << "the table differs from GNU sort's";
        } else {
            EXPECT_EQ(finished, 0) << "failed under a larger limit than one it finished under";
            EXPECT_EQ(outcome.exit_code, 11);
            EXPECT_EQ(outcome.error, enomem_line);
            EXPECT_EQ(read_file(output), earlier);
        }
        EXPECT_EQ(leftovers(folder, "mdl1.tra"), std::vector<std::string>{});
    }
    // The largest limit leaves room to spare: the table itself must not be what fails.
    EXPECT_GE(finished, 1);
}

class FailingSorter : public SorterTest {
  protected:
    void SetUp() override {
        SorterTest::SetUp();
        input = scratch / "records.in";
        std::string records;
        for (int i = 0; i < 20000; ++i)
            records += record(i % 2 == 0, i % 3000, i % 128) + (i % 10 == 0 ? "foreign\n" : "");
        write_file(input, records);
    }

    // What a failed sort must leave: exit 11, the one line, the earlier table whole and
    // nothing else in the folder.
    std::string failed_sort(const std::string& folder, const std::string& target,
                            const std::string& earlier, const std::string& reason,
                            bool reading = false) {
        std::string problems;
        const Outcome outcome = run_on_file({VELTRANO_SORT, target}, reading ? folder : input);
        const std::string line = reading
                                     ? "Cannot read input file: (standard input) (" + reason + ")\n"
                                     : "Cannot write file: " + target + " (" + reason + ")\n";
        if (outcome.exit_code != 11) problems += "exit " + std::to_string(outcome.exit_code) + "; ";
        if (outcome.error != line) problems += "stderr \"" + outcome.error + "\"; ";
        if (read_file(target) != earlier) problems += "earlier table changed; ";
        // The library with runs on disk forced fails the same way.
        TableSortOptions tiny;
        tiny.general_budget_bytes = 200;
        const int fd = open(reading ? folder.c_str() : input.c_str(), O_RDONLY | O_CLOEXEC);
        const TableSortResult result = sort_table(fd, target, tiny);
        close(fd);
        if (result.status_code != 11 || result.message + "\n" != line) {
            problems += "library: " + result.message + "; ";
        }
        if (read_file(target) != earlier) problems += "earlier table changed by the library; ";
        for (const std::string& name : leftovers(folder, "mdl1.tra"))
            problems += "left behind: " + name + "; ";
        return problems;
    }

    std::string input;
};

// A tmpfs of 64 KiB holds the earlier table but not the new one, nor its runs.
TEST_F(FailingSorter, FullDiskKeepsTheEarlierTable) {
    const std::string folder = scratch / kFolderName;
    report(in_child([&] {
        const std::string skip = private_tmpfs(folder, "64k");
        if (!skip.empty()) return skip;
        const std::string earlier = "an earlier table\r\n";
        write_file(output, earlier);
        return failed_sort(folder, output, earlier, std::strerror(ENOSPC));
    }));
}

TEST_F(FailingSorter, ReadOnlyFolderKeepsTheEarlierTable) {
    const std::string folder = scratch / kFolderName;
    const std::string earlier = "an earlier table\r\n";
    write_file(output, earlier, 0666);
    chmod(folder.c_str(), 0555);
    report(in_child([&] {
        const std::string skip = become_unprivileged();
        if (!skip.empty()) return skip;
        return failed_sort(folder, output, earlier, std::strerror(EACCES));
    }));
}

TEST_F(FailingSorter, UnreadableInputKeepsTheEarlierTable) {
    const std::string earlier = "an earlier table\r\n";
    write_file(output, earlier);
    EXPECT_EQ(failed_sort(scratch / kFolderName, output, earlier, std::strerror(EISDIR), true), "");
}

TEST_F(FailingSorter, MissingFolderNamesTheOutput) {
    const std::string target = scratch / "missing/mdl1.tra";
    const Outcome outcome = run_on_file({VELTRANO_SORT, target}, input);
    EXPECT_EQ(outcome.exit_code, 11);
    EXPECT_EQ(outcome.error, "Cannot write file: " + target + " (" + std::strerror(ENOENT) + ")\n");
}

}  // namespace
}  // namespace veltrano::test
