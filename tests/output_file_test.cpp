// The work files as a run replaces them: a symbolic link keeps pointing where it did
// while its target gets the new content whole, a link that leads nowhere stops the run
// with the path, a killed sorter leaves no file behind, and listings written at once
// into one folder each end whole, never mixed, also for a reader in between.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "job/listing_job.h"
#include "job/run_context.h"
#include "job/sort_job.h"
#include "sorter/table_sort.h"
#include "tests/support/child_process.h"
#include "tests/support/disk_run.h"
#include "tests/support/midi_builder.h"
#include "tests/support/work_folder.h"

namespace veltrano::test {
namespace {

Bytes tune(int notes, int division = 96) {
    Bytes body;
    for (int i = 0; i < notes; ++i)
        body += note_on(i == 0 ? 0 : 1, 40 + i % 60) + note_off(1, 40 + i % 60);
    return smf(0, division, {track(body + end_of_track())});
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string link_text(const std::string& path) {
    char text[4096];
    const ssize_t n = readlink(path.c_str(), text, sizeof text);
    return n < 0 ? std::string("(not a link: ") + std::strerror(errno) + ")"
                 : std::string(text, static_cast<std::size_t>(n));
}

struct Outputs {
    std::string sorted, batch, listing;
};

// Which of the run's outputs a case puts a link at, and how to run what writes it.
struct OutputCase {
    const char* name;
    Output output;
};

const OutputCase kOutputs[] = {
    {"mdl1.tra", Output::table}, {"mdl.bat", Output::batch}, {"##mdl.lst", Output::listing}};

// A conversion (waited for with its sort) or a listing, as `output` needs.
RunResult run_for(Output output, const RunContext& context) {
    SilentObserver silent;
    if (output == Output::listing) return run_listing(context, silent);
    JobResult job = run_conversion(context, silent);
    if (!job.result.ok()) return std::move(job.result);
    return job.sort.wait();
}

class OutputLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        make_folder(root / "work");
        make_folder(root / "elsewhere");
        make_folder(root / "reference");
        input = root / "song.mid";
        write_file(input, tune(40));
        set_work_folder(context, root / "work");
        context.input_path = input;
        // What the same run writes where no link is.
        RunContext plain = context;
        set_work_folder(plain, root / "reference");
        plain.input_path = input;
        EXPECT_TRUE(run_for(Output::table, plain).ok());
        EXPECT_TRUE(run_for(Output::listing, plain).ok());
        want.sorted = read_file(plain.path(Output::table));
        want.listing = read_file(plain.path(Output::listing));
        want.batch =
            batch_line(context.path(Output::records), context.path(Output::table)) + "\r\n";
        ASSERT_FALSE(want.sorted.empty());
        ASSERT_FALSE(want.listing.empty());
    }

    std::string path_of(Output output) const { return context.path(output); }
    const std::string& wanted(Output output) const {
        return output == Output::table   ? want.sorted
               : output == Output::batch ? want.batch
                                         : want.listing;
    }

    WorkFolder root;
    std::string input;
    RunContext context;
    Outputs want;
};

// A link to a file in another folder, given by its full path or relative to the link:
// the target gets the new content, the link stays, and neither folder keeps anything
// else.
TEST_F(OutputLinks, ALinkKeepsPointingAndItsTargetGetsTheNewContent) {
    for (const OutputCase& out : kOutputs) {
        for (const bool relative : {false, true}) {
            SCOPED_TRACE(std::string(out.name) + (relative ? ", relative link" : ", full path"));
            const std::string link = path_of(out.output);
            const std::string target = root / ("elsewhere/" + std::string(out.name));
            const std::string text = relative ? "../elsewhere/" + std::string(out.name) : target;
            std::filesystem::remove(link);
            write_file(target, "an earlier file\r\n", 0640);
            ASSERT_EQ(symlink(text.c_str(), link.c_str()), 0);
            const RunResult result = run_for(out.output, context);
            EXPECT_TRUE(result.ok()) << result.message;
            EXPECT_EQ(link_text(link), text);
            EXPECT_TRUE(read_file(target) == wanted(out.output)) << read_file(target).substr(0, 80);
            struct stat info {};
            ASSERT_EQ(stat(target.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0640u) << "the target keeps its mode";
            EXPECT_EQ(names_in(root / "elsewhere"), std::vector<std::string>{out.name});
            // A plain file again, for the next case's run.
            std::filesystem::remove(link);
            std::filesystem::rename(target, link);
        }
    }
    EXPECT_EQ(names_in(root / "work"),
              (std::vector<std::string>{"##mdl.lst", "RES_FILE.TXT", "mdl.bat", "mdl1.tra"}));
}

// A link that dangles or loops: status 11 with the link's path, the link as it was,
// nothing made where it points, and the other outputs as the earlier run left them.
TEST_F(OutputLinks, ALinkThatLeadsNowhereStopsWithItsPath) {
    ASSERT_TRUE(run_for(Output::table, context).ok());
    ASSERT_TRUE(run_for(Output::listing, context).ok());
    struct Way {
        const char* name;
        int error;
    };
    for (const OutputCase& out : kOutputs) {
        for (const Way way : {Way{"dangling", ENOENT}, Way{"loop", ELOOP}}) {
            SCOPED_TRACE(std::string(out.name) + ", " + way.name);
            const std::string link = path_of(out.output);
            const std::string before_sorted = read_file(context.path(Output::table));
            const std::string before_batch = read_file(context.path(Output::batch));
            const std::string kept = read_file(link);
            std::filesystem::remove(link);
            const std::string text = way.error == ENOENT ? root / "elsewhere/gone" : link + ".2";
            ASSERT_EQ(symlink(text.c_str(), link.c_str()), 0);
            if (way.error == ELOOP) {
                ASSERT_EQ(symlink(link.c_str(), (link + ".2").c_str()), 0);
            }

            const RunResult result = run_for(out.output, context);
            EXPECT_EQ(result.status_code(), 11);
            EXPECT_EQ(result.message,
                      "Cannot write file: " + link + " (" + std::strerror(way.error) + ")");
            EXPECT_EQ(link_text(link), text);
            EXPECT_EQ(names_in(root / "elsewhere"), std::vector<std::string>{});
            if (out.output != Output::table) {
                EXPECT_EQ(read_file(context.path(Output::table)), before_sorted);
            }
            if (out.output != Output::batch) {
                EXPECT_EQ(read_file(context.path(Output::batch)), before_batch);
            }
            std::filesystem::remove(link);
            std::filesystem::remove(link + ".2");
            write_file(link, kept);
        }
    }
    EXPECT_EQ(names_in(root / "work"),
              (std::vector<std::string>{"##mdl.lst", "RES_FILE.TXT", "mdl.bat", "mdl1.tra"}));
}

// The check before a run writes anything looks at mdl1.tra; it never makes it.
TEST(SortedOutputCheck, NeverCreatesTheFileItChecks) {
    WorkFolder folder;
    std::string reason;
    EXPECT_TRUE(check_sorted_output(folder / "mdl1.tra", reason)) << reason;
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{});
    EXPECT_FALSE(check_sorted_output(folder / "missing/mdl1.tra", reason));
    EXPECT_EQ(reason, std::strerror(ENOENT));
}

// Waits at most a minute, a hang guard, for `ready`.
template <typename Ready>
bool wait_for(Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string some_records() {
    std::string records = "TRACK_n:\r\n";
    for (int i = 0; i < 2000; ++i)
        records += record(("00" + std::to_string(100 + i % 900)).c_str(), i % 128);
    return records;
}

// The size of the file in `folder` that process `pid` holds open, or -1 when none.
long long held_size(pid_t pid, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        struct stat info {};
        if (link_text(entry.path()).rfind(folder + "/", 0) == 0 &&
            stat(entry.path().c_str(), &info) == 0)
            return info.st_size;
    }
    return -1;
}

// Whether child `pid` has ended; it is left to be reaped.
bool has_ended(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

enum class Phase { reading, writing };

// veltrano-sort into `output`, killed while it reads (its input, a pipe, stays open)
// or once it has begun to write the sorted table. What the folder then holds, or what
// went wrong.
std::string kill_sorter_midway(const std::string& output, Phase phase, const std::string& records) {
    const std::string folder = output.substr(0, output.rfind('/'));
    signal(SIGPIPE, SIG_IGN);  // only ever called in a child process of the test's
    for (int attempt = 0; attempt < 5; ++attempt) {
        int input[2];
        if (pipe2(input, O_CLOEXEC) != 0) return "pipe failed";
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(input[0], STDIN_FILENO);
            execl(VELTRANO_SORT, VELTRANO_SORT, output.c_str(), static_cast<char*>(nullptr));
            _exit(121);
        }
        close(input[0]);
        std::thread feeder([&] {
            // A sorter killed meanwhile fails the write (EPIPE: SIGPIPE is ignored).
            for (std::size_t done = 0; done < records.size();) {
                const ssize_t n = write(input[1], records.data() + done, records.size() - done);
                if (n < 0) break;
                done += static_cast<std::size_t>(n);
            }
            if (phase == Phase::writing) close(input[1]);
        });
        bool reached = false;
        wait_for([&] {
            const long long size = held_size(pid, folder);
            reached = phase == Phase::reading ? size >= 0 : size > 0;
            return reached || has_ended(pid);
        });
        kill(pid, SIGKILL);
        feeder.join();
        if (phase == Phase::reading) close(input[1]);
        int status = 0;
        waitpid(pid, &status, 0);
        // Done before it could be caught writing: try again.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
        if (!reached) return "the sorter never held its new table open";
        std::string names;
        for (const std::string& name : names_in(folder))
            names += name + " ";
        return names;
    }
    return "the sorter always finished before it was killed";
}

// Twenty megabytes of records: the sorted table takes many writes.
std::string many_records() {
    std::string records = "TRACK_n:\r\n";
    for (int i = 0; i < 600000; ++i) {
        char time[6];
        std::snprintf(time, sizeof time, "%05d", static_cast<int>(i * 7919LL % 100000));
        records += record(time, i % 128, i % 3 == 0);
    }
    return records;
}

// A killed sorter, reading or writing, leaves nothing but the earlier table, on tmpfs
// and on ext4.
TEST(KilledSorter, LeavesNoFileBehind) {
    const std::string earlier = "an earlier table\r\n";
    const std::string small = some_records(), big = many_records();
    const auto kill_both_ways = [&](const std::string& folder) -> std::string {
        std::string problems;
        write_file(folder + "/mdl1.tra", earlier);
        for (const Phase phase : {Phase::reading, Phase::writing}) {
            const char* when = phase == Phase::reading ? "reading" : "writing";
            std::string left = kill_sorter_midway(folder + "/mdl1.tra", phase,
                                                  phase == Phase::reading ? small : big);
            if (left.rfind("lost+found ", 0) == 0) left.erase(0, 11);
            if (left != "mdl1.tra ") problems += std::string(when) + ": left " + left + "; ";
            if (read_file(folder + "/mdl1.tra") != earlier)
                problems += std::string(when) + ": earlier table changed; ";
        }
        return problems;
    };
    WorkFolder tmpfs;
    report(in_child([&]() -> std::string {
        const std::string skip = private_tmpfs(tmpfs.path(), "64m");
        if (!skip.empty()) return skip;
        const std::string problems = kill_both_ways(tmpfs.path());
        return problems.empty() ? "" : "tmpfs: " + problems;
    }));

    WorkFolder ext4;
    report(in_child([&]() -> std::string {
        struct statfs info {};
        constexpr long kExt4 = 0xEF53;
        std::string folder = ext4.path();
        if (statfs(folder.c_str(), &info) != 0 || info.f_type != kExt4) {
            // An ext4 image of our own, mounted where only this process sees it.
            const std::string image = ext4 / "ext4.img";
            folder = ext4 / "mnt";
            make_folder(folder);
            const std::string skip = private_tmpfs(folder, "1m");
            if (!skip.empty()) return skip;
            if (umount(folder.c_str()) != 0 ||
                std::system(("truncate -s 64M '" + image + "' && mkfs.ext4 -q '" + image +
                             "' && mount -o loop '" + image + "' '" + folder + "' 2>/dev/null")
                                .c_str()) != 0) {
                return std::string(kSkip) + "no ext4 here, and no loop device to make one";
            }
        }
        const std::string problems = kill_both_ways(folder);
        return problems.empty() ? "" : "ext4: " + problems;
    }));
}

// Where the new table must have a name from the start, a killed sorter leaves its
// hidden file; the next sort removes it, but not the file of a sorter still at work.
TEST(KilledSorter, TheNextSortRemovesWhatAKilledSorterLeft) {
    WorkFolder folder;
    const std::string output = folder / "mdl1.tra";
    write_file(output, "an earlier table\r\n");
    // A sorter of the library with named temporary files, fed by a pipe kept open.
    struct Sorter {
        pid_t pid = -1;
        int feed = -1;
    };
    const auto start_named = [&] {
        Sorter sorter;
        int input[2];
        if (pipe2(input, O_CLOEXEC) != 0) return sorter;
        sorter.pid = fork();
        if (sorter.pid == 0) {
            close(input[1]);
            TableSortOptions options;
            options.unnamed_temp = false;
            _exit(sort_table(input[0], output, options).status_code);
        }
        close(input[0]);
        sorter.feed = input[1];
        return sorter;
    };
    const auto hidden = [&] {
        std::vector<std::string> names;
        for (const std::string& name : names_in(folder.path())) {
            if (name != "mdl1.tra") names.push_back(name);
        }
        return names;
    };

    // The first lives on, fed nothing yet; the second is killed while it writes.
    Sorter living = start_named();
    ASSERT_GT(living.pid, 0);
    ASSERT_TRUE(wait_for([&] { return hidden().size() == 1; }));
    const std::string living_file = hidden()[0];
    Sorter killed = start_named();
    ASSERT_GT(killed.pid, 0);
    ASSERT_TRUE(wait_for([&] { return hidden().size() == 2; }));
    kill(killed.pid, SIGKILL);
    waitpid(killed.pid, nullptr, 0);
    close(killed.feed);
    ASSERT_EQ(hidden().size(), 2u);

    const std::string records = some_records();
    write_file(folder / "records.in", records);
    const int in = open((folder / "records.in").c_str(), O_RDONLY | O_CLOEXEC);
    const TableSortResult result = sort_table(in, output);
    close(in);
    EXPECT_EQ(result.status_code, 0) << result.message;
    std::filesystem::remove(folder / "records.in");
    EXPECT_EQ(hidden(), std::vector<std::string>{living_file});

    // The living sorter finishes its own table and takes its file with it.
    EXPECT_EQ(write(living.feed, records.data(), records.size()),
              static_cast<ssize_t>(records.size()));
    close(living.feed);
    int status = 0;
    waitpid(living.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(hidden(), std::vector<std::string>{});
}

// Two listings of different files into one folder at once each end whole, and a reader
// meanwhile sees one listing whole, never a mix or a cut one.
TEST(ListingsAtOnce, EachEndsWholeAndAReaderSeesOneWhole) {
    WorkFolder root;
    make_folder(root / "out");
    make_folder(root / "reference");
    const std::string inputs[] = {root / "a.mid", root / "b.mid"};
    write_file(inputs[0], tune(20000));
    write_file(inputs[1], tune(15000, 480));
    std::string wanted[2];
    RunContext contexts[2];
    SilentObserver silent;
    for (int i = 0; i < 2; ++i) {
        set_work_folder(contexts[i], root / "reference");
        contexts[i].input_path = inputs[i];
        ASSERT_TRUE(run_listing(contexts[i], silent).ok());
        wanted[i] = read_file(contexts[i].path(Output::listing));
        set_work_folder(contexts[i], root / "out");
    }
    ASSERT_NE(wanted[0], wanted[1]);
    const std::string listing = contexts[0].path(Output::listing);
    write_file(listing, wanted[0]);

    std::atomic<bool> done{false};
    int reads = 0, mixed = 0;
    std::thread reader([&] {
        while (!done) {
            const std::string seen = read_file(listing);
            ++reads;
            if (seen != wanted[0] && seen != wanted[1]) ++mixed;
        }
    });
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        RunResult results[2];
        std::thread second([&] {
            SilentObserver quiet;
            results[1] = run_listing(contexts[1], quiet);
        });
        results[0] = run_listing(contexts[0], silent);
        second.join();
        EXPECT_TRUE(results[0].ok()) << results[0].message;
        EXPECT_TRUE(results[1].ok()) << results[1].message;
        const std::string last = read_file(listing);
        EXPECT_TRUE(last == wanted[0] || last == wanted[1]) << "the listing is a mix";
    }
    done = true;
    reader.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
    EXPECT_EQ(names_in(root / "out"), std::vector<std::string>{"##mdl.lst"});
}

}  // namespace
}  // namespace veltrano::test
