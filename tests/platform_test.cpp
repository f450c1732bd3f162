// Runs on a failing platform: a read-only folder, a full disk, an input that cannot be
// read or that shrinks while it is read, and a sort that cannot be started. Each run
// must end with its status, the path and the reason in its message, its finish told,
// every file it opened closed, and mdl.bat and mdl1.tra of the earlier run
// as they were.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "converter/conversion.h"
#include "job/run_context.h"
#include "platform/system_process.h"
#include "tests/support/child_process.h"
#include "tests/support/disk_run.h"
#include "tests/support/midi_builder.h"
#include "tests/support/work_folder.h"

namespace veltrano::test {
namespace {

Bytes tune(int notes) {
    Bytes body;
    for (int i = 0; i < notes; ++i)
        body += note_on(i == 0 ? 0 : 1, 40 + i % 60) + note_off(1, 40 + i % 60);
    return smf(0, 96, {track(body + end_of_track())});
}

// Tells the start and finish calls apart and can act after a given load of the input window.
class PointerObserver final : public RunObserver {
  public:
    void set_progress_maximum(float) override {}
    void set_progress_value(float) override {
        if (++loads_ == act_after_load && action) action();
    }
    void run_started() override { calls += "started "; }
    void run_finished() override { calls += "finished "; }

    std::string calls;
    int act_after_load = 0;
    std::function<void()> action;

  private:
    int loads_ = 0;
};

struct Earlier {
    std::string batch;
    std::string sorted;
    std::string problem;  // why there is no earlier run; "" when there is
};

// A successful run into `folder`, waited for: what a failing run must leave alone.
Earlier earlier_run(const std::string& folder, const std::string& input) {
    SilentObserver silent;
    const DiskRun run = run_into(folder, input, silent);
    Earlier earlier;
    if (!run.result.ok()) earlier.problem = "earlier run failed: " + run.result.message;
    earlier.batch = read_file(run.context.path(Output::batch));
    earlier.sorted = read_file(run.context.path(Output::table));
    if (earlier.batch.empty() || earlier.sorted.empty()) earlier.problem += "; no work files";
    return earlier;
}

struct Expected {
    int status;
    std::string path;    // named in the message
    std::string reason;  // named in the message
};

// Runs the conversion and lists, as text, everything that is not as a clean failure
// leaves it; "" when all is well. Plain text so a child process can hand it back.
std::string failing_run(RunContext context, const Expected& want, const Earlier& earlier,
                        PointerObserver observer = {}, const RunOptions& options = {}) {
    const int descriptors = open_descriptors();
    JobResult job = run_conversion(context, observer, options);
    const RunResult& result = job.result;
    std::string problems;
    if (job.sort.started()) {
        job.sort.wait();
        problems += "a sort was started; ";
    }
    if (result.status_code() != want.status) {
        problems += "status " + std::to_string(result.status_code()) + " (" + result.message +
                    "), wanted " + std::to_string(want.status) + "; ";
    }
    if (result.message.find(want.path) == std::string::npos ||
        result.message.find(want.reason) == std::string::npos) {
        problems += "message \"" + result.message + "\" lacks \"" + want.path + "\" or \"" +
                    want.reason + "\"; ";
    }
    if (observer.calls != "started finished ") problems += "run calls: " + observer.calls + "; ";
    const int left_open = open_descriptors() - descriptors;
    if (left_open != 0) problems += std::to_string(left_open) + " descriptors left open; ";
    if (read_file(context.path(Output::batch)) != earlier.batch) problems += "mdl.bat changed; ";
    if (read_file(context.path(Output::table)) != earlier.sorted) problems += "mdl1.tra changed; ";
    return problems;
}

class FailingPlatform : public ::testing::Test {
  protected:
    void SetUp() override {
        input = inputs / "tune.mid";
        write_file(input, tune(3));
        set_work_folder(context, out.path());
        context.input_path = input;
        earlier = earlier_run(out.path(), input);
        ASSERT_EQ(earlier.problem, "");
    }

    WorkFolder inputs;
    WorkFolder out;
    std::string input;
    RunContext context;
    Earlier earlier;
};

TEST_F(FailingPlatform, ReadOnlyFolderStopsWithItsPath) {
    for (const char* name : {"RES_FILE.TXT", "mdl.bat", "mdl1.tra"})
        chmod((out / name).c_str(), 0444);
    chmod(out.path().c_str(), 0555);
    report(in_child([&] {
        const std::string skip = become_unprivileged();
        if (!skip.empty()) return skip;
        return failing_run(context, {11, context.path(Output::records), std::strerror(EACCES)},
                           earlier);
    }));
}

// The record file may be written but the sorted file not: the batch is not written
// either. Its earlier text differs from the line this run would write, to show that.
TEST_F(FailingPlatform, ReadOnlySortedFileStopsBeforeTheBatchIsWritten) {
    earlier.batch = "rem an earlier batch\r\n";
    write_file(context.path(Output::batch), earlier.batch, 0666);
    chmod(context.path(Output::records).c_str(), 0666);
    chmod(context.path(Output::table).c_str(), 0444);
    chmod(out.path().c_str(), 0555);
    report(in_child([&] {
        const std::string skip = become_unprivileged();
        if (!skip.empty()) return skip;
        return failing_run(context, {11, context.path(Output::table), std::strerror(EACCES)},
                           earlier);
    }));
}

TEST_F(FailingPlatform, FullDiskAtTheRecordFileStopsWithItsPath) {
    ASSERT_EQ(unlink(context.path(Output::records).c_str()), 0);
    ASSERT_EQ(symlink("/dev/full", context.path(Output::records).c_str()), 0);
    EXPECT_EQ(
        failing_run(context, {11, context.path(Output::records), std::strerror(ENOSPC)}, earlier),
        "");
}

// A named pipe nobody reads would fill and block the run; it is refused at once.
TEST_F(FailingPlatform, RecordFileThatIsAPipeStopsWithItsPath) {
    ASSERT_EQ(unlink(context.path(Output::records).c_str()), 0);
    ASSERT_EQ(mkfifo(context.path(Output::records).c_str(), 0666), 0);
    context.input_path = inputs / "long.mid";
    write_file(context.input_path, tune(3000));
    EXPECT_EQ(
        failing_run(context, {11, context.path(Output::records), std::strerror(ESPIPE)}, earlier),
        "");
}

// A named pipe where mdl.bat or mdl1.tra goes once held the run at its open for good:
// without a reader the open now fails at once, and the run with it.
TEST_F(FailingPlatform, BatchOrSortedFileThatIsAPipeStopsWithoutWaiting) {
    for (const std::string& pipe : {context.path(Output::batch), context.path(Output::table)}) {
        SCOPED_TRACE(pipe);
        const std::string before = read_file(pipe);
        ASSERT_EQ(unlink(pipe.c_str()), 0);
        ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
        SilentObserver silent;
        JobResult job = run_conversion(context, silent);
        EXPECT_FALSE(job.sort.started());
        EXPECT_EQ(job.result.status_code(), 11);
        EXPECT_NE(job.result.message.find(pipe), std::string::npos) << job.result.message;
        EXPECT_NE(job.result.message.find(std::strerror(ENXIO)), std::string::npos);
        ASSERT_EQ(unlink(pipe.c_str()), 0);
        write_file(pipe, before);
    }
}

// A tmpfs of 64 KiB holds the earlier run but not the record file of a long tune.
TEST_F(FailingPlatform, FullTmpfsStopsWithItsPath) {
    const std::string long_tune = inputs / "long.mid";
    write_file(long_tune, tune(3000));
    report(in_child([&] {
        const std::string skip = private_tmpfs(out.path(), "64k");
        if (!skip.empty()) return skip;
        const Earlier on_tmpfs = earlier_run(out.path(), input);
        if (!on_tmpfs.problem.empty()) return on_tmpfs.problem;
        RunContext run = context;
        run.input_path = long_tune;
        return failing_run(run, {11, run.path(Output::records), std::strerror(ENOSPC)}, on_tmpfs);
    }));
}

TEST_F(FailingPlatform, InputThatCannotBeReadStopsWithItsPath) {
    context.input_path = inputs / "missing.mid";
    EXPECT_EQ(failing_run(context, {10, context.input_path, std::strerror(ENOENT)}, earlier), "");

    context.input_path = inputs.path();
    EXPECT_EQ(failing_run(context, {10, context.input_path, std::strerror(EISDIR)}, earlier), "");

    const std::string locked = inputs / "locked.mid";
    write_file(locked, tune(3), 0000);
    context.input_path = locked;
    report(in_child([&] {
        const std::string skip = become_unprivileged();
        if (!skip.empty()) return skip;
        return failing_run(context, {10, locked, std::strerror(EACCES)}, earlier);
    }));
}

// The file, 160 KB, is cut to 500 bytes after the first load; the first load past the
// bytes already read ahead finds it short.
TEST_F(FailingPlatform, InputTruncatedWhileReadStopsWithItsPath) {
    const std::string shrinking = inputs / "shrinking.mid";
    write_file(shrinking, tune(20000));
    context.input_path = shrinking;
    PointerObserver observer;
    observer.act_after_load = 1;
    observer.action = [&] { ASSERT_EQ(truncate(shrinking.c_str(), 500), 0); };
    EXPECT_EQ(failing_run(context, {10, shrinking, "became shorter"}, earlier, observer), "");
}

// A hung sort of an earlier run, or another program, holding the record file's lock
// stops the run after the wait instead of freezing it.
TEST_F(FailingPlatform, RecordFileLockedTooLongStopsWithItsPath) {
    platform::File holder(::open(context.path(Output::records).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(flock(holder.get(), LOCK_EX), 0);
    RunOptions options;
    options.lock_wait = std::chrono::milliseconds(200);
    EXPECT_EQ(failing_run(context, {11, context.path(Output::records), RecordFile::kStillLocked},
                          earlier, {}, options),
              "");
}

TEST_F(FailingPlatform, MissingSortStopsBeforeTheBatchIsWritten) {
    earlier.batch = "rem an earlier batch\r\n";
    write_file(context.path(Output::batch), earlier.batch);
    const WorkFolder empty;
    RunOptions options;
    options.sorter_path = empty / "veltrano-sort";
    EXPECT_EQ(failing_run(context, {12, options.sorter_path, std::strerror(ENOENT)}, earlier, {},
                          options),
              "");
}

// A sorter that exists but cannot be executed is only found out by starting it.
TEST_F(FailingPlatform, SortThatCannotBeExecutedLeavesTheSortedFile) {
    const WorkFolder bin;
    RunOptions options;
    options.sorter_path = bin / "veltrano-sort";
    write_file(options.sorter_path, "this is not a program\n", 0755);
    EXPECT_EQ(failing_run(context, {12, options.sorter_path, std::strerror(ENOEXEC)}, earlier, {},
                          options),
              "");
}

// A sorter that ends before it is told to go must not take this program with it
// (SIGPIPE); waiting for it reports how it ended.
TEST_F(FailingPlatform, SortThatEndsBeforeItIsLetGoIsReportedByTheWait) {
    const WorkFolder bin;
    RunOptions options;
    options.sorter_path = bin / "veltrano-sort";
    write_file(options.sorter_path, "#!/bin/sh\nexit 3\n", 0755);
    SilentObserver silent;
    // Long enough that the sorter has surely ended before the run is over.
    context.input_path = inputs / "long.mid";
    write_file(context.input_path, tune(20000));
    JobResult job = run_conversion(context, silent, options);
    ASSERT_TRUE(job.result.ok()) << job.result.message;
    const RunResult sorted = job.sort.wait();
    EXPECT_EQ(sorted.status_code(), 11);
    EXPECT_EQ(sorted.message,
              "Cannot write file: " + context.path(Output::table) + " (sort ended with status 3)");
    EXPECT_EQ(read_file(context.path(Output::table)), earlier.sorted);
}

// The record file fits on a 160 KiB tmpfs but the sorted table beside it does not:
// the sort fails while it writes, the earlier mdl1.tra stays whole and the wait says why.
TEST_F(FailingPlatform, SortThatRunsOutOfSpaceKeepsTheEarlierTable) {
    const std::string long_tune = inputs / "long.mid";
    write_file(long_tune, tune(3000));
    report(in_child([&] {
        const std::string skip = private_tmpfs(out.path(), "160k");
        if (!skip.empty()) return skip;
        const Earlier on_tmpfs = earlier_run(out.path(), input);
        if (!on_tmpfs.problem.empty()) return on_tmpfs.problem;
        SilentObserver silent;
        const DiskRun run = run_into(out.path(), long_tune, silent);
        std::string problems;
        const std::string want = "Cannot write file: " + run.context.path(Output::table) + " (" +
                                 std::strerror(ENOSPC) + ")";
        if (run.result.status_code() != 11 || run.result.message != want)
            problems += "status " + std::to_string(run.result.status_code()) + ": " +
                        run.result.message + "; ";
        if (read_file(run.context.path(Output::table)) != on_tmpfs.sorted)
            problems += "mdl1.tra changed; ";
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
            (void)entry;
            ++files;
        }
        if (files != 3) problems += std::to_string(files) + " files in the folder; ";
        return problems;
    }));
}

// The sort starts with no signal blocked and the ending signals at their defaults,
// whatever the thread that starts it blocks or the program ignores: else a cancel's
// SIGTERM could not end it.
TEST(ChildStart, TheChildGetsNoBlockedOrIgnoredEndingSignal) {
    std::string said;
    std::thread starter([&] {
        sigset_t ending;
        sigemptyset(&ending);
        sigaddset(&ending, SIGTERM);
        sigaddset(&ending, SIGINT);
        pthread_sigmask(SIG_BLOCK, &ending, nullptr);
        struct sigaction ignore {};
        struct sigaction before {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGHUP, &ignore, &before);
        platform::File read_end, write_end, nothing(open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(platform::make_pipe(read_end, write_end));
        platform::ChildProcess child;
        const bool started =
            child.start("/bin/sh", {"sh", "-c", "grep -E '^Sig(Blk|Ign)' /proc/self/status >&2"},
                        {nothing.get(), write_end.get(), platform::kNoHandle});
        sigaction(SIGHUP, &before, nullptr);
        ASSERT_TRUE(started) << std::strerror(errno);
        write_end.close();
        char buffer[256];
        std::size_t got = 0;
        while (read_end.read(buffer, sizeof buffer, got) && got > 0)
            said.append(buffer, got);
        EXPECT_EQ(child.wait().code, 0);
    });
    starter.join();
    const auto mask = [&](const char* name) {
        const std::size_t at = said.find(name);
        return at == std::string::npos ? ~0ull : std::stoull(said.substr(at + 8), nullptr, 16);
    };
    const auto bit = [](int signal) { return 1ull << (signal - 1); };
    EXPECT_EQ(mask("SigBlk:\t"), 0u) << said;
    EXPECT_EQ(mask("SigIgn:\t") & (bit(SIGTERM) | bit(SIGINT) | bit(SIGHUP) | bit(SIGPIPE)), 0u)
        << said;
}

}  // namespace
}  // namespace veltrano::test
