// A status that never lies and no limit or signal that ends a run by the system's
// default action: the sorter killed right after its rename, a cancel held inside it,
// Ctrl+C to the whole process group while the table is sorted, a second SIGTERM during
// the clean-up, file-size, memory and descriptor limits, and option values that would
// cost the run its memory or its folder. Status 0 means the new table is in place;
// every other status, the earlier mdl1.tra and mdl.bat.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "job/run_job.h"
#include "tests/support/child_process.h"
#include "tests/support/disk_run.h"
#include "tests/support/midi_builder.h"
#include "tests/support/work_folder.h"

extern char** environ;

namespace veltrano::test {
namespace {

constexpr char kOldTable[] = "the earlier table\r\n";
constexpr char kOldBatch[] = "the earlier batch line\r\n";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

Bytes tune(int notes) {
    Bytes body;
    for (int i = 0; i < notes; ++i)
        body += note_on(i == 0 ? 0 : 1, 40 + i % 60) + note_off(1, 40 + i % 60);
    return smf(0, 96, {track(body + end_of_track())});
}

using Clock = std::chrono::steady_clock;

// Waits up to 30 s for `ready`, looking every 200 us.
template <typename Ready>
bool await(Ready ready) {
    const auto give_up = Clock::now() + std::chrono::seconds(30);
    while (!ready()) {
        if (Clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

ino_t inode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The hold at the rename of mdl1.tra (rename_hold.cpp), for `ms` milliseconds.
std::vector<std::string> hold_at_rename(const char* when, int ms, const std::string& mark) {
    return {std::string("LD_PRELOAD=") + VELTRANO_RENAME_HOLD, std::string("VELTRANO_HOLD=") + when,
            "VELTRANO_HOLD_NAME=/mdl1.tra", "VELTRANO_HOLD_MS=" + std::to_string(ms),
            "VELTRANO_HOLD_MARK=" + mark};
}

// Sets the environment variables of `env` for as long as it lives, for the children of
// this process (the sort a job starts).
class EnvironmentGuard {
  public:
    explicit EnvironmentGuard(const std::vector<std::string>& entries) {
        for (const std::string& entry : entries) {
            const std::string name = entry.substr(0, entry.find('='));
            const char* old = std::getenv(name.c_str());
            saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
            setenv(name.c_str(), entry.substr(name.size() + 1).c_str(), 1);
        }
    }
    ~EnvironmentGuard() {
        for (const Saved& s : saved_) {
            if (s.had) {
                setenv(s.name.c_str(), s.value.c_str(), 1);
            } else {
                unsetenv(s.name.c_str());
            }
        }
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

  private:
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// How a started command line ended.
struct Ended {
    bool exited = false;
    int code = 0;  // exit code, or the signal that ended it
};

Ended reap(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return {};
    if (WIFSIGNALED(status)) return {false, WTERMSIG(status)};
    return {true, WEXITSTATUS(status)};
}

// veltrano-convert ARGS with standard error to `error_path`, in a process group of its
// own when `own_group`, under `limit` (resource, bytes or count) when given.
struct Start {
    std::vector<std::string> args;
    std::vector<std::string> env;  // the whole environment; empty: this one's
    bool own_group = false;
    int resource = -1;
    rlim_t limit = 0;
};

pid_t start_cli(const Start& s, const std::string& error_path) {
    std::vector<std::string> argv = {VELTRANO_CLI};
    argv.insert(argv.end(), s.args.begin(), s.args.end());
    const std::vector<std::string> env = s.env.empty() ? environment_with({}) : s.env;
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (s.own_group) setpgid(0, 0);
    if (s.resource >= 0) {
        const rlimit limit{s.limit, s.limit};
        if (setrlimit(s.resource, &limit) != 0) _exit(200);
    }
    const int err = ::open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(201);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(args[0], args.data(), envp.data());
    _exit(202);
}

// The sorter a command line started, once it was let go (its go pipe, descriptor 3,
// is then closed); 0 before.
pid_t sorting_child(pid_t cli) {
    const std::string children =
        read_file("/proc/" + std::to_string(cli) + "/task/" + std::to_string(cli) + "/children");
    const pid_t sorter = std::atoi(children.c_str());
    if (sorter <= 0) return 0;
    char target[64] = {};
    const std::string go = "/proc/" + std::to_string(sorter) + "/fd/3";
    const ssize_t got = readlink(go.c_str(), target, sizeof target - 1);
    return got < 0 || std::string(target).rfind("pipe:", 0) != 0 ? sorter : 0;
}

// A folder with an earlier run's table and batch in it, and the input of the next run.
class StatusTruth : public ::testing::Test {
  protected:
    void SetUp() override {
        input = inputs / "tune.mid";
        write_file(input, tune(3000));
        seed();
    }
    void seed() {
        write_file(out / "mdl1.tra", kOldTable);
        write_file(out / "mdl.bat", kOldBatch);
    }
    // What every status must agree with: 0 the new table and batch, else the earlier ones
    // and nothing else beside them.
    std::string files_against(int status) const {
        const std::string table = read_file(out / "mdl1.tra");
        const std::string batch = read_file(out / "mdl.bat");
        std::string problems;
        if (status == 0) {
            if (table != sorted_records(read_file(out / "RES_FILE.TXT")))
                problems += "status 0 without the new table; ";
            if (batch == kOldBatch) problems += "status 0 with the earlier batch; ";
        } else {
            if (table != kOldTable)
                problems += "status " + std::to_string(status) + " with a new table; ";
            if (batch != kOldBatch)
                problems += "status " + std::to_string(status) + " with a new batch; ";
        }
        for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
            const std::string name = entry.path().filename();
            if (name[0] == '.') problems += "left behind: " + name + "; ";
        }
        return problems;
    }

    WorkFolder inputs;
    WorkFolder out;
    std::string input;
};

// Killed right after its rename, the sorter has done its work: the run succeeded.
TEST_F(StatusTruth, ASorterKilledRightAfterItsRenameGivesSuccess) {
    const std::string mark = inputs / "held";
    RunContext context;
    set_work_folder(context, out.path());
    context.input_path = input;
    const ino_t before = inode_of(out / "mdl1.tra");
    const EnvironmentGuard held(environment_with(hold_at_rename("after", 10000, mark)));
    SilentObserver silent;
    JobResult job = run_conversion(context, silent);
    ASSERT_TRUE(job.result.ok()) << job.result.message;
    ASSERT_TRUE(
        await([&] { return inode_of(out / "mdl1.tra") != before && !read_file(mark).empty(); }));
    const pid_t sorter = std::atoi(read_file(mark).c_str());
    ASSERT_GT(sorter, 0);
    ASSERT_EQ(kill(sorter, SIGKILL), 0);
    const RunResult sorted = job.sort.wait();
    EXPECT_TRUE(sorted.ok()) << sorted.message;
    EXPECT_EQ(files_against(sorted.status_code()), "");
}

// A cancel, and a second SIGTERM during the clean-up, while the sorter is held inside its
// rename: the table is replaced, so the run succeeded and says so, and the second signal
// never ends the command line by its default action.
TEST_F(StatusTruth, ACancelDuringTheRenameGivesSuccessAndASecondSignalWaits) {
    struct Case {
        const char* name;
        std::vector<int> signals;  // sent 100 ms apart once the sorter is held
    };
    const Case kCases[] = {{"SIGTERM", {SIGTERM}},
                           {"SIGINT", {SIGINT}},
                           {"two SIGTERMs", {SIGTERM, SIGTERM}},
                           {"SIGINT, then SIGTERM", {SIGINT, SIGTERM}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        seed();
        const std::string mark = inputs / "held";
        std::remove(mark.c_str());
        Start start;
        start.args = {"--output-dir", out.path(), input};
        start.env = environment_with(hold_at_rename("before", 600, mark));
        const pid_t cli = start_cli(start, inputs / "cli.err");
        ASSERT_TRUE(await([&] { return !read_file(mark).empty(); }));
        for (const int signal : c.signals) {
            kill(cli, signal);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const Ended ended = reap(cli);
        ASSERT_TRUE(ended.exited) << "ended by signal " << ended.code;
        EXPECT_EQ(ended.code, 0) << read_file(inputs / "cli.err");
        EXPECT_EQ(files_against(ended.code), "");
    }
}

// Ctrl+C in a terminal reaches the command line and its sorter at once. The sorter that
// dies of it first must not turn the interrupt into a failure to write the table.
TEST_F(StatusTruth, SigintToTheProcessGroupWhileItSortsGives130) {
    write_file(input, tune(200000));
    int interrupted = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        seed();
        Start start;
        start.args = {"--output-dir", out.path(), input};
        start.own_group = true;
        const pid_t cli = start_cli(start, inputs / "cli.err");
        ASSERT_TRUE(await([&] { return sorting_child(cli) != 0; }));
        killpg(cli, SIGINT);
        const Ended ended = reap(cli);
        ASSERT_TRUE(ended.exited) << "ended by signal " << ended.code;
        if (ended.code != 0) {
            EXPECT_EQ(ended.code, 130) << read_file(inputs / "cli.err");
            ++interrupted;
        }
        EXPECT_EQ(files_against(ended.code), "");
    }
    // The table of 200,000 notes takes longer to sort than a signal to arrive.
    EXPECT_GT(interrupted, 0);
}

// The record file fits on a 4 MiB tmpfs but not the table beside it: the sort fails, and
// mdl.bat is as it was, also where there was none.
TEST_F(StatusTruth, ASortThatMeetsAFullDiskLeavesTheEarlierBatch) {
    write_file(input, tune(70000));
    for (const bool had_batch : {true, false}) {
        SCOPED_TRACE(had_batch ? "an earlier batch" : "no batch before");
        report(in_child([&] {
            const std::string skip = private_tmpfs(out.path(), "4m");
            if (!skip.empty()) return skip;
            seed();
            if (!had_batch) std::remove((out / "mdl.bat").c_str());
            SilentObserver silent;
            const DiskRun run = run_into(out.path(), input, silent);
            std::string problems;
            if (run.result.message != "Cannot write file: " + run.context.path(Output::table) +
                                          " (" + std::strerror(ENOSPC) + ")")
                problems += "status " + std::to_string(run.result.status_code()) + ": " +
                            run.result.message + "; ";
            if (had_batch) {
                problems += files_against(run.result.status_code());
            } else if (std::filesystem::exists(out / "mdl.bat")) {
                problems += "a batch where there was none; ";
            }
            return problems;
        }));
    }
}

bool catches_interrupts(pid_t pid) {
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("SigCgt:\t");
    if (at == std::string::npos) return false;
    const unsigned long long caught = std::stoull(status.substr(at + 8), nullptr, 16);
    return (caught >> (SIGINT - 1) & 1) != 0 && (caught >> (SIGTERM - 1) & 1) != 0;
}

// A batch catches interrupts before it looks at its inputs: one that comes while it
// walks them cancels the batch, never ends it by the default action.
TEST_F(StatusTruth, ABatchCatchesInterruptsBeforeItWalksItsInputs) {
    const std::string tree = inputs / "tree";
    make_folder(tree);
    for (int i = 0; i < 2000; ++i)
        write_file(tree + "/t" + std::to_string(i) + ".mid", tune(3));
    const std::string report = inputs / "report.csv";
    Start start;
    start.args = {"--recursive", "--report", report, "--output-dir", out.path(), tree};
    const pid_t cli = start_cli(start, inputs / "cli.err");
    ASSERT_TRUE(await([&] { return catches_interrupts(cli); }));
    // The report is written once the inputs are known.
    EXPECT_FALSE(std::filesystem::exists(report)) << "interrupts caught only after the walk";
    kill(cli, SIGTERM);
    const Ended ended = reap(cli);
    ASSERT_TRUE(ended.exited) << "ended by signal " << ended.code;
    EXPECT_EQ(ended.code, 143);
}

// A limit gives a status with the call's reason and leaves the earlier files.
TEST_F(StatusTruth, ALimitGivesAStatusNeverASignal) {
    struct Case {
        const char* name;
        int resource;
        rlim_t limit;
        int status;
        const char* says;
        // Near the least the program starts under, its own buffers may be what fails.
        bool or_no_memory = false;
    };
    const Case kCases[] = {
        {"RLIMIT_FSIZE 64 KiB", RLIMIT_FSIZE, 64 << 10, 11, "(File too large)"},
        {"RLIMIT_NOFILE 9", RLIMIT_NOFILE, 9, 12, "(Too many open files)"},
        {"RLIMIT_NOFILE 10", RLIMIT_NOFILE, 10, 12, "(Too many open files)"},
        {"RLIMIT_AS 8 MiB", RLIMIT_AS, 8 << 20, 12, "(Resource temporarily unavailable)", true},
        {"RLIMIT_AS 12 MiB", RLIMIT_AS, 12 << 20, 12, "(Resource temporarily unavailable)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The sanitizers' shadow memory alone passes any such limit.
        if (c.resource == RLIMIT_AS && kSanitized) continue;
        seed();
        Start start;
        start.args = {"--output-dir", out.path(), input};
        start.resource = c.resource;
        start.limit = c.limit;
        const pid_t cli = start_cli(start, inputs / "cli.err");
        const Ended ended = reap(cli);
        ASSERT_TRUE(ended.exited) << "ended by signal " << ended.code;
        const std::string said = read_file(inputs / "cli.err");
        const bool no_memory = c.or_no_memory && ended.code == 11 &&
                               said.find(std::strerror(ENOMEM)) != std::string::npos;
        if (!no_memory) {
            EXPECT_EQ(ended.code, c.status);
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
        }
        EXPECT_EQ(files_against(ended.code), "");
    }
}

// A list of ranges is kept as ranges: 128 KB of the widest range costs what one does.
// An empty folder name is refused as --output-dir= is, not taken as the root folder.
TEST_F(StatusTruth, BadOptionValuesCostNothing) {
    std::string wide = "0-65535";
    while (wide.size() + 8 < 128 * 1024 - 8)
        wide += ",0-65535";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Case kCases[] = {
        {"128 KB of --tracks", {"--tracks", wide, "--output-dir", out.path(), input}, 0, ""},
        {"--output-dir \"\"", {"--output-dir", "", input}, 64, "option --output-dir needs a value"},
        {"--report \"\"", {"--report", "", input}, 64, "option --report needs a value"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        seed();
        Start start;
        start.args = c.args;
        if (!kSanitized) {
            start.resource = RLIMIT_AS;
            start.limit = rlim_t{256} << 20;
        }
        const pid_t cli = start_cli(start, inputs / "cli.err");
        const Ended ended = reap(cli);
        ASSERT_TRUE(ended.exited) << "ended by signal " << ended.code;
        EXPECT_EQ(ended.code, c.status);
        EXPECT_NE(read_file(inputs / "cli.err").find(c.says), std::string::npos)
            << read_file(inputs / "cli.err");
        EXPECT_EQ(files_against(ended.code), "");
    }
}

}  // namespace
}  // namespace veltrano::test
