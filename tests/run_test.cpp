// Whole runs on disk: the bundled examples into RES_FILE.TXT, mdl.bat and the sorted
// mdl1.tra byte for byte, the files a failing run leaves alone, and the command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "converter/conversion.h"
#include "converter/status.h"
#include "tests/support/cli_run.h"
#include "tests/support/disk_run.h"
#include "tests/support/examples.h"
#include "tests/support/midi_builder.h"
#include "tests/support/recording_observer.h"
#include "tests/support/table.h"
#include "tests/support/work_folder.h"

namespace veltrano {
namespace {

using namespace veltrano::test;

// Each line brings its own CR LF, so nothing is put between them; a separator added here would
// break the byte-for-byte comparisons.
std::string lines(const std::vector<std::string>& all) {
    std::string out;
    for (const std::string& line : all)
        out += line;
    return out;
}

// Tests read mdl1.tra as soon as this returns, so run_into has to have waited for the sort by
// then. The observer belongs to the caller, which lets one observer collect the calls of several
// runs.
DiskRun convert(const std::string& input, const WorkFolder& folder, RecordingObserver& observer) {
    return run_into(folder.path(), input, observer);
}

TEST(DiskRun, Format0ExampleGivesItsThreeWorkFiles) {
    WorkFolder folder;
    RecordingObserver observer;
    const DiskRun run = convert(example("running_status_format0.mid"), folder, observer);
    // An ASSERT, not an EXPECT: after a failed run the file comparisons below would only add noise
    // to the message printed here.
    ASSERT_EQ(run.result.status_code(), 0) << run.result.message;

    // 96 ticks per quarter at 600,000 us, then 300,000 us from tick 768: a scale up in
    // quarters, then down in eighths at twice the speed.
    const std::vector<std::string> records = {
        record("00000", 60), record("00060", 62), record("00120", 64), record("00180", 65),
        record("00240", 67), record("00300", 69), record("00360", 71), record("00420", 72),
        record("00480", 72), record("00495", 71), record("00510", 69), record("00525", 67),
        record("00540", 65), record("00555", 64), record("00570", 62), record("00585", 60)};
    // Times are in units of 10 ms. A quarter at 600,000 us is 600 ms, hence steps of 60; tick 768
    // is 8 quarters, 4,800 ms, hence 00480. From there an eighth of 48 ticks at 300,000 us is 150
    // ms, hence steps of 15.
    EXPECT_EQ(read_file(folder / "RES_FILE.TXT"), table(records));
    // The sort compares from the sixth character of a line on. Both paths stand in quotes, so that
    // a blank in the folder's name does not split them.
    EXPECT_EQ(read_file(folder / "mdl.bat"), "sort /+6 < \"" + (folder / "RES_FILE.TXT") +
                                                 "\" > \"" + (folder / "mdl1.tra") + "\"\r\n");
    // This tune's records already rise in time, so sorting leaves them in order and just swaps the
    // two outer lines: the closing line comes to the top and the track line to the end.
    EXPECT_EQ(read_file(folder / "mdl1.tra"), kClosingCrLf + lines(records) + kTrackLineCrLf);
    // The observer's calls are one string of names, each followed by a blank: "started " is 8
    // characters, "finished " is 9.
    EXPECT_EQ(observer.calls.substr(0, 8), "started ");
    EXPECT_EQ(observer.calls.substr(observer.calls.size() - 9), "finished ");
}

// The record file keeps the order of the tracks, melody before chords, while the table merges both
// by time. The chords follow the tempo changes too: the second one falls on tick 1920, after 4
// quarters of 500 ms, and so at 00200; 4 more of 400 ms put the third at 00360.
TEST(DiskRun, Format1ExampleSortsCommentedRecordsFirstAndTheTrackLineLast) {
    WorkFolder folder;
    RecordingObserver observer;
    const DiskRun run = convert(example("tune_format1.mid"), folder, observer);
    ASSERT_EQ(run.result.status_code(), 0) << run.result.message;

    // The melody's tempos are 500,000, 400,000 from tick 1920 and 600,000 from tick 3840;
    // the chords start together, so all but the first of each are commented.
    EXPECT_EQ(
        read_file(folder / "RES_FILE.TXT"),
        table({record("00000", 72),       record("00050", 74),       record("00100", 76),
               record("00150", 77),       record("00200", 79),       record("00240", 77),
               record("00280", 76),       record("00320", 74),       record("00360", 72),
               record("00420", 71),       record("00480", 72),       record("00540", 74),
               record("00000", 48, true), record("00000", 52),       record("00000", 55),
               record("00200", 53),       record("00200", 57, true), record("00200", 60, true),
               record("00360", 55),       record("00360", 59, true), record("00360", 62, true)}));
    // The five commented records rise above the closing line and are in order of time among
    // themselves. Records of equal time don't keep their order from the record file: at 00000 key
    // 72 was written first, yet it follows 52 and 55 here.
    EXPECT_EQ(read_file(folder / "mdl1.tra"), lines({record("00000", 48, true),
                                                     record("00200", 57, true),
                                                     record("00200", 60, true),
                                                     record("00360", 59, true),
                                                     record("00360", 62, true),
                                                     kClosingCrLf,
                                                     record("00000", 52),
                                                     record("00000", 55),
                                                     record("00000", 72),
                                                     record("00050", 74),
                                                     record("00100", 76),
                                                     record("00150", 77),
                                                     record("00200", 53),
                                                     record("00200", 79),
                                                     record("00240", 77),
                                                     record("00280", 76),
                                                     record("00320", 74),
                                                     record("00360", 55),
                                                     record("00360", 72),
                                                     record("00420", 71),
                                                     record("00480", 72),
                                                     record("00540", 74),
                                                     kTrackLineCrLf}));
}

// Keeps the bundled files and the program that makes them in step: a change to one without the
// other fails here, before the expected records of the tests above stop matching their input.
TEST(DiskRun, TheExamplesAreWhatTheirGeneratorWrites) {
    WorkFolder folder;
    ASSERT_EQ(std::system((std::string(VELTRANO_MAKE_EXAMPLES) + " " + folder.path()).c_str()), 0);
    for (const char* name : {"tune_format1.mid", "running_status_format0.mid"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_file(folder / name), read_file(example(name)));
    }
}

// A failing run ends with its status and leaves what an earlier run sorted as it was.
class AfterAnEarlierRun : public testing::Test {
  protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test compares against
    // copies that were never read. The copies are taken now because the test's own run uses the
    // same folder.
    void SetUp() override {
        RecordingObserver observer;
        ASSERT_EQ(convert(example("tune_format1.mid"), folder_, observer).result.status_code(), 0);
        sorted_ = read_file(folder_ / "mdl1.tra");
        batch_ = read_file(folder_ / "mdl.bat");
    }
    // RES_FILE.TXT is left out on purpose: a failing run may already have written its own records
    // over it. The last check holds the run to reporting its end to the observer even when it
    // fails.
    void expect_earlier_files_kept(const RecordingObserver& observer) {
        EXPECT_EQ(read_file(folder_ / "mdl1.tra"), sorted_);
        EXPECT_EQ(read_file(folder_ / "mdl.bat"), batch_);
        EXPECT_EQ(observer.calls.substr(observer.calls.size() - 9), "finished ");
    }

    WorkFolder folder_;
    std::string sorted_;
    std::string batch_;
};

// The offset in the message, worked out: the file header takes 14 bytes and the track header 8, so
// events begin at 0x16. The note-on with its delta takes 4 bytes, and the delta 480 needs 2, at
// 0x1A and 0x1B, which puts the note-off's status byte at 0x1C.
TEST_F(AfterAnEarlierRun, ABrokenFileKeepsItsRecordsButSortsNothing) {
    // No End of Track: the file ends where the next delta time is due, after the
    // note-off whose status byte is at offset 0x1C.
    write_file(folder_ / "broken.mid", smf(0, 480, {track(note_on(0, 60) + note_off(480, 60))}));
    RecordingObserver observer;
    const DiskRun run = convert(folder_ / "broken.mid", folder_, observer);
    EXPECT_EQ(run.result.status_code(), 1);
    EXPECT_EQ(run.result.message,
              std::string(kMsgUnexpectedEof) + "\r\n    Events processed until loc hex: 1C");
    // The finished note is on disk but the closing line is not: its absence marks a record file
    // whose conversion broke off.
    EXPECT_EQ(read_file(folder_ / "RES_FILE.TXT"), kTrackLineCrLf + record("00000", 60));
    expect_earlier_files_kept(observer);
}

// The records are written over the earlier ones: nothing of those may stay behind them.
TEST_F(AfterAnEarlierRun, AShorterRunLeavesOnlyItsOwnRecords) {
    // One note against the 21 records of the earlier run, so a file that was not cut to its new
    // length would still show old lines at its end.
    write_file(folder_ / "one.mid",
               smf(0, 480, {track(note_on(0, 60) + note_off(480, 60) + end_of_track())}));
    RecordingObserver observer;
    const DiskRun run = convert(folder_ / "one.mid", folder_, observer);
    ASSERT_EQ(run.result.status_code(), 0) << run.result.message;
    const std::string records = read_file(folder_ / "RES_FILE.TXT");
    // The same input converted in memory has no earlier file to inherit from, which makes it the
    // measure for the one on disk.
    EXPECT_EQ(records, convert_in_memory(read_file(folder_ / "one.mid")).records);
    EXPECT_EQ(read_file(folder_ / "mdl1.tra"), sorted_records(records));
}

// The sorter is found beside the program, never on PATH: an empty PATH changes nothing.
TEST(DiskRun, TheSorterIsNotLookedForOnPath) {
    WorkFolder folder;
    // PATH has to be changed before the run starts, as the run is what looks for the sorter.
    const PathGuard path(folder.path());
    RecordingObserver observer;
    const DiskRun run = convert(example("running_status_format0.mid"), folder, observer);
    ASSERT_EQ(run.result.status_code(), 0) << run.result.message;
    EXPECT_EQ(read_file(folder / "mdl1.tra"), sorted_records(read_file(folder / "RES_FILE.TXT")));
}

// A program copied away from its sorter says where it looked, and writes no mdl.bat.
TEST(CommandLine, WithoutItsSorterNothingIsSorted) {
    WorkFolder folder;
    const std::string copy = folder / "veltrano-convert";
    // The mode matters: without the execute bits the shell would end with 126 and the program
    // would never get to look for its sorter.
    write_file(copy, read_file(VELTRANO_CLI), 0755);
    const std::string command = "'" + copy + "' --output-dir '" + folder.path() + "' '" +
                                example("tune_format1.mid") + "' 2>'" + (folder / "err") + "'";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code; WEXITSTATUS means something only once
    // WIFEXITED holds.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 12);
    // Two places are tried, the program's own folder and then libexec beside that folder's parent.
    // The second path is printed as it was put together, with its ".." left in.
    EXPECT_EQ(read_file(folder / "err"), "Cannot start sort: veltrano-sort (not found in " +
                                             (folder / "veltrano-sort") + " or " + folder.path() +
                                             "/../libexec/veltrano/veltrano-sort)\n");
    EXPECT_FALSE(std::ifstream(folder / "mdl.bat").good());
}

TEST(DiskRun, MissingFilesAndFoldersGiveTheirStatusWithPathAndReason) {
    WorkFolder folder;
    RecordingObserver observer;
    DiskRun run = convert(folder / "absent.mid", folder, observer);
    EXPECT_EQ(run.result.status_code(), 10);
    EXPECT_EQ(run.result.message, "Cannot read input file: " + (folder / "absent.mid") +
                                      " (No such file or directory)");

    // Calls run_conversion itself, because the job it returns can tell whether a sort was started
    // at all.
    RunContext elsewhere;
    set_work_folder(elsewhere, folder / "no-such-folder");
    elsewhere.input_path = example("tune_format1.mid");
    JobResult job = run_conversion(elsewhere, observer);
    EXPECT_FALSE(job.sort.started());
    EXPECT_EQ(job.result.status_code(), 11);
    EXPECT_EQ(job.result.message, "Cannot write file: " + (folder / "no-such-folder") +
                                      "/RES_FILE.TXT (No such file or directory)");
    // Both runs share the observer, so its calls add up: each failing run reports its start and
    // its end, and nothing in between.
    EXPECT_EQ(observer.calls, "started finished started finished ");
}

TEST(CommandLine, ExitCodeIsTheRunsStatus) {
    WorkFolder folder;
    const std::string out = "--output-dir '" + folder.path() + "' ";

    CliResult result = run_cli(folder, out + "'" + example("tune_format1.mid") + "'");
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string sorted = read_file(folder / "mdl1.tra");
    // Sorting moves lines without changing them, so the table has exactly as many bytes as the
    // record file.
    EXPECT_EQ(sorted.size(), read_file(folder / "RES_FILE.TXT").size());
    EXPECT_EQ(sorted.substr(sorted.size() - kTrackLineCrLf.size()), kTrackLineCrLf);

    write_file(folder / "text.mid", "just some text");
    result = run_cli(folder, out + "'" + (folder / "text.mid") + "'");
    EXPECT_EQ(result.exit_code, 5);
    EXPECT_EQ(result.err, std::string(kMsgNoHeader) + "\n");

    // A missing input is status 10 from the conversion itself, but the command line answers 66
    // with a message of its own. 64 and 66 are the usual sysexits values for wrong usage and for
    // an input that cannot be opened.
    result = run_cli(folder, out + "'" + (folder / "absent.mid") + "'");
    EXPECT_EQ(result.exit_code, 66);
    EXPECT_EQ(result.err, folder / "absent.mid" + ": Input file does not exist\n");

    EXPECT_EQ(run_cli(folder, "").exit_code, 64);
    EXPECT_EQ(run_cli(folder, "--frobnicate x.mid").exit_code, 64);
    result = run_cli(folder, "--help");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.out.find("usage: veltrano-convert"), std::string::npos);
}

// A file named on the command line is the user's own choice, hidden or reached by a
// link; only what is not a regular file is refused.
TEST(CommandLine, TakesAnyRegularFileButNotAFolder) {
    WorkFolder folder;
    const std::string out = "--output-dir '" + folder.path() + "' ";
    write_file(folder / ".song.mid", read_file(example("tune_format1.mid")));
    ASSERT_EQ(symlink((folder / ".song.mid").c_str(), (folder / "link.mid").c_str()), 0);
    // Both names lead to the same bytes, so both runs must write the same records, the second over
    // those of the first.
    for (const char* name : {".song.mid", "link.mid"}) {
        SCOPED_TRACE(name);
        const CliResult result = run_cli(folder, out + "'" + (folder / name) + "'");
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(read_file(folder / "RES_FILE.TXT"),
                  convert_in_memory(read_file(example("tune_format1.mid"))).records);
    }
    const CliResult result = run_cli(folder, out + "'" + folder.path() + "'");
    EXPECT_EQ(result.exit_code, 66);
    EXPECT_EQ(result.err, folder.path() + ": Input file does not exist\n");
}

// The record file's lock held elsewhere: the run gives up after ten seconds.
TEST(CommandLine, RecordFileLockedElsewhereEndsWithStatus11) {
    WorkFolder folder;
    // O_CREAT because no run has made the file yet. O_CLOEXEC keeps the descriptor out of the
    // command line started below: an flock lock lasts as long as any copy of its descriptor is
    // open.
    const int holder =
        ::open((folder / "RES_FILE.TXT").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    // run_cli returns once the command has ended, so the lock is held for the whole of the run's
    // wait and given up only afterwards.
    const CliResult result = run_cli(
        folder, "--output-dir '" + folder.path() + "' '" + example("tune_format1.mid") + "'");
    ::close(holder);
    EXPECT_EQ(result.exit_code, 11);
    EXPECT_EQ(result.err, "Cannot write file: " + (folder / "RES_FILE.TXT") +
                              " (still locked by an earlier run's sort)\n");
    EXPECT_FALSE(std::ifstream(folder / "mdl.bat").good());
}

// Closed standard descriptors must not become the work files.
TEST(CommandLine, ClosedStandardInputAndOutputLeaveTheWorkFilesApart) {
    WorkFolder folder;
    // "<&-" and ">&-" start the program with descriptors 0 and 1 closed. An open takes the lowest
    // free number, so a work file could land on one of them and be mistaken for standard input or
    // output. Standard error stays open.
    const std::string command = std::string(VELTRANO_CLI) + " --output-dir '" + folder.path() +
                                "' '" + example("running_status_format0.mid") + "' <&- >&-";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Text that strayed into the record file would show at its start or end, or as a difference in
    // size between the two files.
    const std::string records = read_file(folder / "RES_FILE.TXT");
    EXPECT_EQ(records.substr(0, kTrackLineCrLf.size()), kTrackLineCrLf);
    EXPECT_EQ(records.substr(records.size() - kClosingCrLf.size()), kClosingCrLf);
    const std::string sorted = read_file(folder / "mdl1.tra");
    EXPECT_EQ(sorted.size(), records.size());
    EXPECT_EQ(sorted.substr(0, kClosingCrLf.size()), kClosingCrLf);
}

TEST(CommandLine, TheTimeWrapWarningGoesToStandardError) {
    WorkFolder folder;
    // Tick 960,000 at 480 ticks per quarter and 500,000 us: 1,000,000 ms.
    write_file(folder / "long.mid",
               smf(0, 480, {track(note_on(960000, 60) + note_off(1, 60) + end_of_track())}));
    const CliResult result =
        run_cli(folder, "--output-dir '" + folder.path() + "' '" + (folder / "long.mid") + "'");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, std::string(kWarnTimeWrap) + "\n");
    // 1,000,000 ms is 100,000 units of 10 ms, one digit more than the five of the time field, so
    // it wraps to 00000. The run still succeeds with status 0, and the warning is the one sign of
    // it.
    EXPECT_EQ(read_file(folder / "RES_FILE.TXT"), table({record("00000", 60)}));
}

}  // namespace
}  // namespace veltrano
