// Cancelled runs: the converter and the listing at any load of the input, the job
// before and after its sort is let go, and the command line on SIGINT and SIGTERM.
// Whenever it comes, a cancel leaves the earlier table, no sort and no temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/midi_generator.h"
#include "converter/conversion.h"
#include "converter/event_listing.h"
#include "converter/record_writer.h"
#include "job/run_job.h"
#include "tests/support/child_process.h"
#include "tests/support/work_folder.h"

namespace veltrano::test {
namespace {

constexpr char kOldTable[] = "the earlier table\r\n";
constexpr char kOldBatch[] = "the earlier batch line\r\n";

// Asks to cancel from its `at`-th question on (1 is the first load of the input).
class CancelAt final : public RunObserver {
  public:
    explicit CancelAt(long at) : at_(at) {}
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

std::string last_line(const std::string& text) {
    std::string body = text;
    if (body.size() >= 2 && body.compare(body.size() - 2, 2, "\r\n") == 0)
        body.resize(body.size() - 2);
    return body.substr(body.rfind('\n') == std::string::npos ? 0 : body.rfind('\n') + 1);
}

// Processes started by this one that still run or wait to be reaped.
std::vector<std::string> child_processes() {
    std::vector<std::string> children;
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
        bool cancel_requested() override { return ++asked, false; }
        long asked = 0;
    } counting;
    const MemoryConversion whole = convert_in_memory(midi, &counting);
    ASSERT_TRUE(whole.result.ok()) << whole.result.message;
    ASSERT_GT(counting.asked, 10);
    for (const long at : {1L, counting.asked / 2, counting.asked}) {
        SCOPED_TRACE(at);
        CancelAt cancel(at);
        const MemoryConversion run = convert_in_memory(midi, &cancel);
        EXPECT_EQ(run.result.status, Status::cancelled);
        EXPECT_EQ(run.result.message, kMsgCancelled);
        EXPECT_EQ(cancel.asked, at) << "asked again after the cancel";
        EXPECT_EQ(whole.records.compare(0, run.records.size(), run.records), 0)
            << "the records written are not those of the whole run";
        EXPECT_LT(run.records.size(), whole.records.size());
        EXPECT_NE(last_line(run.records), kClosingRecord);
    }
}

TEST(CancelledConversion, TopVoiceHearsACancelWhileItFillsItsTable) {
    const std::string midi = bench::generate_midi_bytes(shape(3, 2000));
    NoteChoice top_voice;
    top_voice.top_voice = true;
    class Counting final : public RunObserver {
      public:
        bool cancel_requested() override { return ++asked, false; }
        long asked = 0;
    } counting;
    ASSERT_TRUE(convert_in_memory(midi, &counting, {}, top_voice).result.ok());
    // Each load is asked once in each of the two passes.
    const long first_pass = counting.asked / 2;
    ASSERT_GT(first_pass, 10);
    for (const long at : {1L, first_pass / 2, first_pass, first_pass + 2}) {
        SCOPED_TRACE(at);
        CancelAt cancel(at);
        const MemoryConversion run = convert_in_memory(midi, &cancel, {}, top_voice);
        EXPECT_EQ(run.result.status, Status::cancelled);
        EXPECT_EQ(run.result.message, kMsgCancelled);
        EXPECT_EQ(cancel.asked, at) << "asked again after the cancel";
        if (at <= first_pass) {
            EXPECT_EQ(run.records, "TRACK_n:\r\n") << "a record written before the table was whole";
        }
    }
}

TEST(CancelledListing, EndsInTheCancelledStatus) {
    const std::string midi = bench::generate_midi_bytes(shape(2, 500));
    CancelAt cancel(3);
    const MemoryListing listed = list_events_in_memory(midi, &cancel);
    EXPECT_EQ(listed.result.status, Status::cancelled);
    EXPECT_EQ(last_line(listed.listing), "# status 13: Conversion cancelled");
}

// The job on a file whose sort takes long enough to be caught at it.
class CancelledJob : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        input_ = new WorkFolder;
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
        seed_earlier_run(folder_);
        RunContext context;
        set_work_folder(context, folder_.path());
        context.input_path = input();
        Outcome out{run_conversion(context, observer), {}};
        out.records = read_file(folder_ / "RES_FILE.TXT");
        return out;
    }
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
    ASSERT_TRUE(whole.job.sort.wait().ok());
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
        EXPECT_FALSE(out.job.sort.started());
        EXPECT_EQ(last_line(out.records), kClosingRecord);
        expect_earlier_run_kept(c.batch_kept);
    }
}

// veltrano-convert, stopped by a signal at a point of its run.
class InterruptedCommandLine : public CancelledJob {
  protected:
    static void SetUpTestSuite() {
        CancelledJob::SetUpTestSuite();
        WorkFolder whole;
        const std::string command = std::string(VELTRANO_CLI) + " --output-dir " + whole.path() +
                                    " " + input() + " 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        whole_records_ = std::filesystem::file_size(whole / "RES_FILE.TXT");
    }

    pid_t start(std::vector<std::string> inputs = {}) {
        const std::string cli = VELTRANO_CLI;
        const std::string out = folder_ / "cli.err";
        if (inputs.empty()) inputs = {input()};
        std::vector<std::string> args = {cli, "--jobs", "1", "--output-dir", folder_.path()};
        args.insert(args.end(), inputs.begin(), inputs.end());
        pid_t pid = 0;
        EXPECT_EQ(spawn_child(args, out, pid), 0);
        return pid;
    }

    // The sorter the command line started, once it was let go: it then closes the pipe
    // the go came on (and its next file may take the number). 0 while there is none.
    static pid_t sorting_child(pid_t cli) {
        const std::string children = read_file("/proc/" + std::to_string(cli) + "/task/" +
                                               std::to_string(cli) + "/children");
        const pid_t sorter = std::atoi(children.c_str());
        if (sorter <= 0) return 0;
        const std::string go = "/proc/" + std::to_string(sorter) + "/fd/3";
        char target[64] = {};
        const ssize_t got = readlink(go.c_str(), target, sizeof target - 1);
        return got < 0 || std::string(target).rfind("pipe:", 0) != 0 ? sorter : 0;
    }

    static std::uintmax_t written(const std::string& path) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        return error ? 0 : size;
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
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " at " + std::to_string(c.percent) + " %");
        seed_earlier_run(folder_);
        std::remove((folder_ / "RES_FILE.TXT").c_str());
        const pid_t cli = start();
        const std::string records = folder_ / "RES_FILE.TXT";
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool reached = false;
        while (!reached && std::chrono::steady_clock::now() < give_up) {
            reached = c.percent > 0 ? written(records) * 100 >= whole_records_ * c.percent
                                    : written(records) == whole_records_ && sorting_child(cli) != 0;
            if (!reached) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(reached);
        kill(cli, c.signal);
        int status = 0;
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
    const pid_t cli = start(files);
    const std::string records = folder_ / "first/RES_FILE.TXT";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (written(records) * 2 < whole_records_ && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    kill(cli, SIGTERM);
    int status = 0;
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
