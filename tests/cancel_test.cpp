// Cancelled runs: the converter and the listing at any load of the input, the job
// before and after its sort is let go, and the command line on SIGINT and SIGTERM.
// Whenever it comes, a cancel leaves the earlier table, no sort and no temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/midi_generator.h"
#include "converter/conversion.h"
#include "converter/event_listing.h"
#include "converter/note_spill.h"
#include "converter/record_writer.h"
#include "job/run_job.h"
#include "tests/support/child_process.h"
#include "tests/support/work_folder.h"

namespace veltrano::test {
namespace {

// Neither text can come out of a real run here, so finding them again shows that the files were
// left alone.
constexpr char kOldTable[] = "the earlier table\r\n";
constexpr char kOldBatch[] = "the earlier batch line\r\n";

// Asks to cancel from its `at`-th question on (1 is the first load of the input).
class CancelAt final : public RunObserver {
  public:
    explicit CancelAt(long at) : at_(at) {}
    // Counts first and then compares, so CancelAt(1) says yes to the first question. It goes on
    // saying yes, and the count shows whether the run asked again after it was told to stop.
    bool cancel_requested() override { return ++asked >= at_; }
    long asked = 0;

  private:
    long at_;
};

bench::GeneratorOptions shape(int tracks, std::int64_t notes_per_track) {
    bench::GeneratorOptions o;
    o.tracks = tracks;
    o.notes_per_track = notes_per_track;
    o.chords = 4;
    o.running_status = true;
    o.channels = 2;
    return o;
}

// Drops one closing CR LF and returns what follows the last '\n': "a\r\nb\r\n" gives "b". Text
// without a line break comes back whole, and a line cut off in the middle is returned as it
// stands.
std::string last_line(const std::string& text) {
    std::string body = text;
    if (body.size() >= 2 && body.compare(body.size() - 2, 2, "\r\n") == 0)
        body.resize(body.size() - 2);
    return body.substr(body.rfind('\n') == std::string::npos ? 0 : body.rfind('\n') + 1);
}

// Processes started by this one that still run or wait to be reaped.
std::vector<std::string> child_processes() {
    std::vector<std::string> children;
    // The kernel lists a child under the thread that started it, so the lists of all threads are
    // read and not just that of the main one.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string text = read_file(task.path() / "children");
        if (!text.empty()) children.push_back(text);
    }
    return children;
}

// What a cancelled run leaves behind that it should not: "" when nothing.
std::string leftovers(const std::string& folder) {
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        // The leading dot matters: the table itself, mdl1.tra, does not match.
        if (name.rfind(".mdl1.tra", 0) == 0) found += name + " ";
    }
    return found;
}

void seed_earlier_run(const WorkFolder& folder) {
    write_file(folder / "mdl1.tra", kOldTable);
    write_file(folder / "mdl.bat", kOldBatch);
}

TEST(CancelledConversion, EndsAtTheLoadItWasAskedAtWithoutTheClosingRecord) {
    const std::string midi = bench::generate_midi_bytes(shape(3, 2000));
    class Counting final : public RunObserver {
      public:
        // The comma operator counts the question and then answers no, so an uncancelled run tells
        // how many questions there are.
        bool cancel_requested() override { return ++asked, false; }
        long asked = 0;
    } counting;
    const MemoryConversion whole = convert_in_memory(midi, &counting);
    ASSERT_TRUE(whole.result.ok()) << whole.result.message;
    // Keeps the three points below apart: the first question, one in the middle and the last.
    ASSERT_GT(counting.asked, 10);
    for (const long at : {1L, counting.asked / 2, counting.asked}) {
        SCOPED_TRACE(at);
        CancelAt cancel(at);
        const MemoryConversion run = convert_in_memory(midi, &cancel);
        EXPECT_EQ(run.result.status, Status::cancelled);
        EXPECT_EQ(run.result.message, kMsgCancelled);
        EXPECT_EQ(cancel.asked, at) << "asked again after the cancel";
        // The records of the cancelled run must be a prefix of the whole run's; the next check
        // makes it a strictly shorter one.
        EXPECT_EQ(whole.records.compare(0, run.records.size(), run.records), 0)
            << "the records written are not those of the whole run";
        EXPECT_LT(run.records.size(), whole.records.size());
        EXPECT_NE(last_line(run.records), kClosingRecord);
    }
}

TEST(CancelledConversion, TopVoiceHearsACancelWhileItReadsAndWhileItWrites) {
    const std::string midi = bench::generate_midi_bytes(shape(3, 2000));
    NoteChoice choice;
    choice.top_voice = true;
    // Each track's chords alternate between two channels: one is left out.
    choice.channels = 1 << 1 | 1 << 3;
    class Counting final : public RunObserver {
      public:
        bool cancel_requested() override { return ++asked, false; }
        long asked = 0;
    } counting;
    ASSERT_TRUE(convert_in_memory(midi, &counting).result.ok());
    const long loads = counting.asked;
    ASSERT_GT(loads, 10);
    // Every note as the run that reads twice sees it, for the figures at a block's start.
    class Log final : public NoteObserver {
      public:
        void note(const FinishedNote& note) override { notes.push_back(note); }
        std::vector<FinishedNote> notes;
    } log;
    const MemoryConversion whole = convert_in_memory(midi, nullptr, {}, choice, &log);
    ASSERT_TRUE(whole.result.ok());
    constexpr long kBlock = 500;
    // Reading asks at each load, writing before each block of kept notes.
    for (const long at : {1L, loads / 2, loads, loads + 1, loads + 3}) {
        SCOPED_TRACE(at);
        CancelAt cancel(at);
        MemorySpill spill(kBlock);
        DecodeOptions options;
        options.spill = &spill;
        const MemoryConversion run = convert_in_memory(midi, &cancel, options, choice);
        EXPECT_EQ(run.result.status, Status::cancelled);
        EXPECT_EQ(run.result.message, kMsgCancelled);
        EXPECT_EQ(cancel.asked, at) << "asked again after the cancel";
        const long blocks = std::max(0L, at - loads - 1);
        std::string records = "TRACK_n:\r\n";
        std::size_t at_line = records.size();
        for (long i = 0; i < blocks * kBlock; ++i) {
            const std::size_t end = whole.records.find("\r\n", at_line) + 2;
            records += whole.records.substr(at_line, end - at_line);
            at_line = end;
        }
        EXPECT_EQ(run.records, records);
        EXPECT_EQ(run.result.notes_written, blocks * kBlock);
        EXPECT_EQ(run.result.commented_records, std::count(records.begin(), records.end(), '\''));
        // Cancelled while reading, the run ends as one cancelled before its first load.
        std::int64_t left_out = 0;
        double last_start_ms = 0;
        std::int64_t chosen = 0;
        for (const FinishedNote& note : log.notes) {
            if (at <= loads) break;
            if (note.left_out == LeftOut::no && chosen++ == blocks * kBlock) break;
            if (note.left_out != LeftOut::no)
                ++left_out;
            else
                last_start_ms = std::max(last_start_ms, note.start_ms);
        }
        EXPECT_EQ(run.result.notes_left_out, left_out);
        EXPECT_EQ(run.result.last_start_ms, last_start_ms);
    }
    // Read twice, for a view of the notes: each load is asked once in each reading.
    for (const long at : {1L, loads, loads + 2}) {
        SCOPED_TRACE(at);
        CancelAt cancel(at);
        Log seen;
        const MemoryConversion run = convert_in_memory(midi, &cancel, {}, choice, &seen);
        EXPECT_EQ(run.result.status, Status::cancelled);
        EXPECT_EQ(cancel.asked, at) << "asked again after the cancel";
        if (at <= loads) {
            EXPECT_EQ(run.records, "TRACK_n:\r\n") << "a record written before the table was whole";
        }
    }
}

TEST(CancelledListing, EndsInTheCancelledStatus) {
    const std::string midi = bench::generate_midi_bytes(shape(2, 500));
    CancelAt cancel(3);
    const MemoryListing listed = list_events_in_memory(midi, &cancel);
    EXPECT_EQ(listed.result.status, Status::cancelled);
    // The listing itself records the cancel in its last line, so a reader can tell that it is
    // incomplete.
    EXPECT_EQ(last_line(listed.listing), "# status 13: Conversion cancelled");
}

// The job on a file whose sort takes long enough to be caught at it.
class CancelledJob : public ::testing::Test {
  protected:
    // The input is costly to make, so the tests of a suite share one copy. The derived fixture
    // calls this again for its own suite.
    static void SetUpTestSuite() {
        input_ = new WorkFolder;
        // 20 tracks of 150000 notes each, three million in all.
        write_file(*input_ / "big.mid", bench::generate_midi_bytes(shape(20, 150000)));
    }
    static void TearDownTestSuite() {
        delete input_;
        input_ = nullptr;
    }
    static std::string input() { return *input_ / "big.mid"; }

    struct Outcome {
        JobResult job;
        std::string records;
    };
    Outcome run(RunObserver& observer) {
        // Seeds again before each run, so a test may run several times in the same folder without
        // seeing the table of the run before.
        seed_earlier_run(folder_);
        RunContext context;
        set_work_folder(context, folder_.path());
        context.input_path = input();
        Outcome out{run_conversion(context, observer), {}};
        // Read after the conversion returns, when the records can be compared with the status it
        // ended in.
        out.records = read_file(folder_ / "RES_FILE.TXT");
        return out;
    }
    // The batch file is checked just when the cancel came before the sort was let go; for a later
    // cancel its content is left open. The table, the temporary files and the child processes are
    // checked in both cases.
    void expect_earlier_run_kept(bool batch_kept) {
        EXPECT_EQ(read_file(folder_ / "mdl1.tra"), kOldTable);
        if (batch_kept) {
            EXPECT_EQ(read_file(folder_ / "mdl.bat"), kOldBatch);
        }
        EXPECT_EQ(leftovers(folder_.path()), "");
        EXPECT_EQ(child_processes(), std::vector<std::string>{});
    }

    static WorkFolder* input_;
    WorkFolder folder_;
};

WorkFolder* CancelledJob::input_ = nullptr;

TEST_F(CancelledJob, DuringTheConversionKeepsWhatWasWrittenAndNothingElse) {
    // The input is large enough for question 5000 to fall within the conversion: many records are
    // written, but the closing one is not.
    CancelAt cancel(5000);
    Outcome out = run(cancel);
    EXPECT_EQ(out.job.result.status, Status::cancelled);
    EXPECT_FALSE(out.job.sort.started());
    EXPECT_GT(out.records.size(), 1000u);
    EXPECT_NE(last_line(out.records), kClosingRecord);
    expect_earlier_run_kept(true);
}

// Past the last load the run still stops: before the sort is let go, and while it sorts.
TEST_F(CancelledJob, AfterTheLastLoadStopsTheSortAndKeepsTheEarlierTable) {
    class Counting final : public RunObserver {
      public:
        bool cancel_requested() override { return ++asked, false; }
        long asked = 0;
    } counting;
    Outcome whole = run(counting);
    ASSERT_TRUE(whole.job.result.ok());
    // The sort must end before the next run seeds the same folder, or it could still replace the
    // table put there.
    ASSERT_TRUE(whole.job.sort.wait().ok());
    // If the whole run asked 102 times, 100 questions were loads; 101 comes before the let-go and
    // 102 while the sort runs.
    const long loads = counting.asked - 2;  // two more questions: before and after the let-go
    struct Case {
        const char* name;
        long at;
        bool batch_kept;
    };
    for (const Case& c :
         {Case{"before the let-go", loads + 1, true}, Case{"while it sorts", loads + 2, false}}) {
        SCOPED_TRACE(c.name);
        CancelAt cancel(c.at);
        Outcome out = run(cancel);
        EXPECT_EQ(out.job.result.status, Status::cancelled);
        EXPECT_EQ(out.job.result.message, kMsgCancelled);
        // Even when the sort was already running, the caller gets no sort to wait for.
        EXPECT_FALSE(out.job.sort.started());
        // The conversion was complete before the cancel, so unlike an earlier cancel this one
        // leaves the closing record.
        EXPECT_EQ(last_line(out.records), kClosingRecord);
        expect_earlier_run_kept(c.batch_kept);
    }
}

// veltrano-convert, stopped by a signal at a point of its run. It stops itself there
// (stop_at.cpp, preloaded), so the signal comes at that point however late the test is
// scheduled.
class InterruptedCommandLine : public CancelledJob {
  protected:
    static void SetUpTestSuite() {
        // A static function here hides the one of the base fixture, so it has to be called by name
        // to create the input.
        CancelledJob::SetUpTestSuite();
        WorkFolder whole;
        const std::string command = std::string(VELTRANO_CLI) + " --output-dir " + whole.path() +
                                    " " + input() + " 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // The size of a complete record file is the measure by which the tests find their point in
        // a later run.
        whole_records_ = std::filesystem::file_size(whole / "RES_FILE.TXT");
    }

    // With `stop`, the variables that say where it stops itself.
    pid_t start(const std::vector<std::string>& stop, std::vector<std::string> inputs = {}) {
        if (inputs.empty()) inputs = {input()};
        std::vector<std::string> args = {VELTRANO_CLI, "--jobs", "1", "--output-dir",
                                         folder_.path()};
        args.insert(args.end(), inputs.begin(), inputs.end());
        std::vector<std::string> env = stop;
        env.push_back(std::string("LD_PRELOAD=") + VELTRANO_STOP_AT);
        ChildIo io;
        io.error_path = folder_ / "cli.err";
        io.env = environment_with(env);
        pid_t pid = 0;
        EXPECT_EQ(spawn_child(args, io, pid), 0);
        return pid;
    }

    // Right after the write that takes `records` to `percent` % of its whole size.
    static std::vector<std::string> writing_at(const std::string& records, int percent) {
        return {"VELTRANO_STOP_NAME=" + records,
                "VELTRANO_STOP_AT=" + std::to_string(whole_records_ * percent / 100)};
    }

    static std::uintmax_t written(const std::string& path) {
        // With an error code the call does not throw, and a file that does not exist yet counts as
        // empty, so polling can begin before the run has created it.
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        return error ? 0 : size;
    }

    // The state letters of a process's threads ("T" each once stopped); "" when gone.
    static std::string thread_states(pid_t pid) {
        std::string states;
        std::error_code error;
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            const std::string stat = read_file(task.path() / "stat");
            const std::size_t name_end = stat.rfind(')');
            if (name_end != std::string::npos && name_end + 2 < stat.size())
                states += stat[name_end + 2];
        }
        return states;
    }

    // Whether `signal` waits to be taken by process `pid`.
    static bool pending(pid_t pid, int signal) {
        const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
        for (const char* field : {"SigPnd:\t", "ShdPnd:\t"}) {
            const std::size_t at = status.find(field);
            if (at != std::string::npos &&
                (std::stoull(status.substr(at + 8), nullptr, 16) >> (signal - 1) & 1) != 0)
                return true;
        }
        return false;
    }

    // Waits up to a minute, a hang guard, for `ready`.
    template <typename Ready>
    static bool await(Ready ready) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ready()) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    static std::uintmax_t whole_records_;
};

std::uintmax_t InterruptedCommandLine::whole_records_ = 0;

TEST_F(InterruptedCommandLine, ExitsAsTheSignalSaysAndLeavesTheEarlierTable) {
    struct Case {
        int signal;
        int percent;  // of RES_FILE.TXT written; 0: in the sort
        int exit_code;
    };
    const Case kCases[] = {{SIGINT, 10, 130},  {SIGINT, 50, 130},  {SIGINT, 90, 130},
                           {SIGINT, 0, 130},   {SIGTERM, 10, 143}, {SIGTERM, 50, 143},
                           {SIGTERM, 90, 143}, {SIGTERM, 0, 143}};
    const std::string records = folder_ / "RES_FILE.TXT";
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " at " + std::to_string(c.percent) + " %");
        seed_earlier_run(folder_);
        std::remove(records.c_str());
        pid_t cli = 0;
        int status = 0;
        if (c.percent > 0) {
            cli = start(writing_at(records, c.percent));
            ASSERT_EQ(waitpid(cli, &status, WUNTRACED), cli);
            ASSERT_TRUE(WIFSTOPPED(status)) << "it ended before its point";
            EXPECT_LT(written(records), whole_records_);
            kill(cli, c.signal);
            kill(cli, SIGCONT);
        } else {
            // The sorter, let go, stops itself at its first read; the command line passes
            // the signal on to it, and only then does it go on.
            cli = start({"VELTRANO_STOP_INPUT=1"});
            pid_t sorter = 0;
            ASSERT_TRUE(await([&] {
                sorter = std::atoi(read_file("/proc/" + std::to_string(cli) + "/task/" +
                                             std::to_string(cli) + "/children")
                                       .c_str());
                const std::string states = sorter > 0 ? thread_states(sorter) : "";
                return !states.empty() && states.find_first_not_of('T') == std::string::npos;
            }));
            EXPECT_EQ(written(records), whole_records_);
            kill(cli, c.signal);
            EXPECT_TRUE(await([&] { return pending(sorter, SIGTERM); }))
                << "the command line did not stop its sorter";
            kill(sorter, SIGCONT);
        }
        ASSERT_EQ(waitpid(cli, &status, 0), cli);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
        EXPECT_EQ(read_file(folder_ / "cli.err"), std::string(kMsgCancelled) + "\n");
        const std::string text = read_file(records);
        if (c.percent > 0) {
            EXPECT_NE(last_line(text), kClosingRecord);
            EXPECT_LT(text.size(), whole_records_);
        } else {
            EXPECT_EQ(last_line(text), kClosingRecord);
        }
        expect_earlier_run_kept(c.percent > 0);
        // The sorter is not this process's child: look for it by the folder it sorts in.
        for (const auto& process : std::filesystem::directory_iterator("/proc")) {
            const std::string line = read_file(process.path() / "cmdline");
            EXPECT_EQ(line.find(folder_.path() + "/mdl1.tra"), std::string::npos) << line;
        }
    }
}

// A batch stops as a single run does: the file under way is cancelled, the others never
// begin, and the batch exits as the signal says.
TEST_F(InterruptedCommandLine, ABatchIsCancelledWholeAndExitsAsTheSignalSays) {
    WorkFolder inputs;
    std::vector<std::string> files;
    for (const char* name : {"first.mid", "second.mid", "third.mid"}) {
        files.push_back(inputs / name);
        write_file(files.back(), read_file(input()));
    }
    const std::string records = folder_ / "first/RES_FILE.TXT";
    const pid_t cli = start(writing_at(records, 50), files);
    int status = 0;
    ASSERT_EQ(waitpid(cli, &status, WUNTRACED), cli);
    ASSERT_TRUE(WIFSTOPPED(status)) << "it ended before its point";
    kill(cli, SIGTERM);
    kill(cli, SIGCONT);
    ASSERT_EQ(waitpid(cli, &status, 0), cli);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 143);
    EXPECT_NE(last_line(read_file(records)), kClosingRecord);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "first/mdl1.tra"));
    EXPECT_EQ(leftovers(folder_ / "first"), "");
    for (const char* later : {"second", "third"})
        EXPECT_FALSE(std::filesystem::exists(folder_ / (std::string(later) + "/RES_FILE.TXT")))
            << later;
}

}  // namespace
}  // namespace veltrano::test
