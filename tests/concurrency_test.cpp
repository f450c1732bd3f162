// Runs into one folder at the same time. A sort made slow by a wrapper keeps
// reading RES_FILE.TXT after its run has returned; a later run must wait for it, and
// the work files must always hold one run's complete and matching results.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "converter/conversion.h"
#include "job/run_context.h"
#include "job/run_job.h"
#include "tests/support/child_process.h"
#include "tests/support/midi_builder.h"
#include "tests/support/work_folder.h"

namespace veltrano::test {
namespace {

// A tune whose note keys start at `first_key`, so two tunes give different tables.
Bytes tune(int notes, int first_key) {
    Bytes body;
    for (int i = 0; i < notes; ++i) {
        const int key = (first_key + i) % 128;
        body += note_on(1, key) + note_off(1, key);
    }
    return smf(0, 96, {track(body + end_of_track())});
}

// A sorter that sleeps before it runs the real one.
class SlowSort {
  public:
    explicit SlowSort(const char* seconds) {
        std::string looked_in;
        const std::string real = find_sorter(looked_in);
        EXPECT_NE(real, "") << looked_in;
        path = bin / "slow-sort";
        write_file(path,
                   "#!/bin/sh\nsleep " + std::string(seconds) + "\nexec " + real + " \"$@\"\n",
                   0755);
    }
    WorkFolder bin;
    std::string path;
};

TEST(ConcurrentRuns, SecondRunWaitsForTheFirstRunsSort) {
    const SlowSort slow("1");
    RunOptions options;
    options.sorter_path = slow.path;
    const WorkFolder inputs;
    const WorkFolder out;
    const Bytes first_tune = tune(300, 20);
    const Bytes second_tune = tune(200, 70);
    write_file(inputs / "first.mid", first_tune);
    write_file(inputs / "second.mid", second_tune);
    const std::string first_records = convert_in_memory(first_tune).records;
    const std::string second_records = convert_in_memory(second_tune).records;
    ASSERT_NE(first_records, second_records);

    RunContext first;
    set_work_folder(first, out.path());
    first.input_path = inputs / "first.mid";
    SilentObserver silent;
    JobResult first_job = run_conversion(first, silent, options);
    ASSERT_TRUE(first_job.result.ok()) << first_job.result.message;
    ASSERT_TRUE(first_job.sort.started());
    ASSERT_FALSE(first_job.sort.finished()) << "the sort was not slow enough to overlap";

    RunContext second = first;
    second.input_path = inputs / "second.mid";
    JobResult second_job = run_conversion(second, silent, options);
    ASSERT_TRUE(second_job.result.ok()) << second_job.result.message;
    // The second run could only cut RES_FILE.TXT once the first sort had read it all
    // and written its output; its own sort has not yet replaced that output.
    EXPECT_EQ(read_file(first.path(Output::table)), sorted_records(first_records));
    EXPECT_EQ(read_file(first.path(Output::records)), second_records);

    EXPECT_TRUE(first_job.sort.wait().ok());
    EXPECT_TRUE(second_job.sort.wait().ok());
    EXPECT_EQ(read_file(first.path(Output::records)), second_records);
    EXPECT_EQ(read_file(first.path(Output::table)), sorted_records(second_records));
}

// Children of this process that have ended but were not reaped.
int zombie_children() {
    int zombies = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const std::size_t name_end = line.rfind(')');
        if (name_end == std::string::npos) continue;
        std::istringstream rest(line.substr(name_end + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        zombies += parent == getpid() && state == 'Z';
    }
    return zombies;
}

// A job nobody waits for is reaped all the same.
TEST(SortJob, ADroppedJobLeavesNoZombie) {
    const WorkFolder inputs;
    const WorkFolder out;
    write_file(inputs / "tune.mid", tune(300, 20));
    RunContext context;
    set_work_folder(context, out.path());
    context.input_path = inputs / "tune.mid";
    SilentObserver silent;
    {
        JobResult job = run_conversion(context, silent);
        ASSERT_TRUE(job.result.ok()) << job.result.message;
        ASSERT_TRUE(job.sort.started());
    }
    wait_for_sort_lock(context.path(Output::records));
    int zombies = zombie_children();
    // A hang guard of 30 s for the watching thread to reap it.
    for (int i = 0; i < 1500 && zombies != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        zombies = zombie_children();
    }
    EXPECT_EQ(zombies, 0);
    EXPECT_EQ(read_file(context.path(Output::table)),
              sorted_records(read_file(context.path(Output::records))));
}

pid_t start_cli(const std::string& folder, const std::string& input) {
    pid_t pid = 0;
    const int error = spawn_child({VELTRANO_CLI, "--output-dir", folder, input}, "/dev/null", pid);
    return error == 0 ? pid : 0;
}

int exit_code(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Both command lines wait for their own sort. Whichever got the folder last, its
// record file and its sorted file are there whole, never a mix of the two. The real
// sort is used: it starts reading while the other run may be writing.
TEST(ConcurrentRuns, TwoCommandLinesIntoOneFolderNeverInterleave) {
    const WorkFolder inputs;
    const WorkFolder out;
    const Bytes tunes[2] = {tune(100000, 0), tune(100000, 64)};
    std::string records[2];
    for (int i = 0; i < 2; ++i) {
        write_file(inputs / ("tune" + std::to_string(i) + ".mid"), tunes[i]);
        records[i] = convert_in_memory(tunes[i]).records;
    }
    ASSERT_NE(records[0], records[1]);

    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t a = start_cli(out.path(), inputs / "tune0.mid");
        const pid_t b = start_cli(out.path(), inputs / "tune1.mid");
        EXPECT_EQ(exit_code(a), 0);
        EXPECT_EQ(exit_code(b), 0);
        // Compared whole but reported short: the files are megabytes long.
        const std::string result = read_file(out / "RES_FILE.TXT");
        const int last = result == records[1] ? 1 : 0;
        EXPECT_TRUE(result == records[last])
            << "RES_FILE.TXT is neither run's table (" << result.size() << " bytes)";
        const std::string sorted = read_file(out / "mdl1.tra");
        EXPECT_TRUE(sorted == sorted_records(records[last]))
            << "mdl1.tra does not match RES_FILE.TXT (" << sorted.size() << " bytes)";
    }
}

}  // namespace
}  // namespace veltrano::test
