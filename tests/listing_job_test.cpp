// The event listing on disk and from the command line: ##mdl.lst and nothing else, the
// bundled examples listed as the in-memory run lists them, failures with their status.
#include "job/listing_job.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "converter/event_listing.h"
#include "converter/status.h"
#include "tests/support/cli_run.h"
#include "tests/support/examples.h"
#include "tests/support/midi_builder.h"
#include "tests/support/recording_observer.h"
#include "tests/support/work_folder.h"

namespace veltrano {
namespace {

using namespace veltrano::test;

// The listing without its first line, which names the file.
std::string after_path_line(const std::string& listing) {
    // The path line is cut because a run in memory has no input path to match the one on disk. The
    // listing must contain a CR LF; the 2 skips that pair.
    return listing.substr(listing.find("\r\n") + 2);
}

RunContext context_for(const WorkFolder& folder, const std::string& input) {
    RunContext context;
    set_work_folder(context, folder.path());
    context.input_path = input;
    return context;
}

TEST(ListingJob, WritesOnlyTheListingAsTheRunInMemoryDoes) {
    WorkFolder folder;
    const RunContext context = context_for(folder, example("tune_format1.mid"));
    RecordingObserver observer;
    const RunResult result = run_listing(context, observer);
    ASSERT_EQ(result.status_code(), 0) << result.message;
    // One load of the 291 bytes, between the start and the finish.
    EXPECT_EQ(observer.calls, "started max value finished ");

    const std::string listing = read_file(folder / "##mdl.lst");
    EXPECT_EQ(listing.substr(0, listing.find("\r\n")), "# file: " + context.input_path);
    // The listing made in memory serves as the expected text, so a change to the line format needs
    // no change here, but a difference between the two ways of running shows.
    EXPECT_EQ(after_path_line(listing),
              after_path_line(list_events_in_memory(read_file(context.input_path)).listing));
    // These files must not appear in the work folder when a run only lists events.
    for (const char* work_file : {"RES_FILE.TXT", "mdl.bat", "mdl1.tra"})
        EXPECT_NE(access((folder / work_file).c_str(), F_OK), 0) << work_file;
}

TEST(ListingJob, FailuresKeepWhatWasWrittenAndEndWithTheStatus) {
    WorkFolder folder;
    // Cut inside the second note: the first one's line is written, then the status.
    const Bytes whole = smf(0, 480, {track(note_on(0, 60) + note_off(480, 60) + note_on(0, 62))});
    // Dropping the last byte removes the second note's velocity. The first note-on takes bytes 22
    // to 25 and its note-off, with a two-byte delta time for 480, bytes 26 to 30. The next delta
    // time is at 31 and the status byte at 32, which is the hex 20 in the message.
    write_file(folder / "cut.mid", whole.substr(0, whole.size() - 1));
    RecordingObserver observer;
    RunResult result = run_listing(context_for(folder, folder / "cut.mid"), observer);
    EXPECT_EQ(result.status_code(), 1);
    std::string listing = read_file(folder / "##mdl.lst");
    EXPECT_NE(listing.find(" -> "), std::string::npos);
    // Searching from the back and comparing through to the end also proves that nothing follows
    // the status line.
    EXPECT_EQ(listing.substr(listing.rfind("# status")),
              "# status 1: *** Midifile corrupt, unexpected EOF.     Events processed until loc "
              "hex: 20\r\n");

    // An input that cannot be opened: its path and the status, the old listing gone.
    result = run_listing(context_for(folder, folder / "absent.mid"), observer);
    EXPECT_EQ(result.status_code(), 10);
    EXPECT_EQ(result.message, "Cannot read input file: " + (folder / "absent.mid") +
                                  " (No such file or directory)");
    // The whole file is compared, because the same work folder still held the listing of the cut
    // file and none of its lines may remain.
    EXPECT_EQ(read_file(folder / "##mdl.lst"),
              "# file: " + (folder / "absent.mid") + "\r\n# status 10: " + result.message + "\r\n");

    // The input is readable here, so the status 11 can come only from the output side: the folder
    // for the listing does not exist.
    RunContext elsewhere = context_for(folder, example("tune_format1.mid"));
    set_work_folder(elsewhere, folder / "no-such-folder");
    result = run_listing(elsewhere, observer);
    EXPECT_EQ(result.status_code(), 11);
    EXPECT_EQ(result.message, "Cannot write file: " + (folder / "no-such-folder") +
                                  "/##mdl.lst (No such file or directory)");

    // A full disk shows when the buffered lines go out.
    make_folder(folder / "disk");
    // Opening /dev/full succeeds and writing to it fails with "No space left on device", so this
    // reaches the failure after the open. It depends on the job writing through the link;
    // replacing the link with a new file would succeed and miss the case.
    ASSERT_EQ(symlink("/dev/full", (folder / "disk/##mdl.lst").c_str()), 0);
    RunContext full = context_for(folder, example("tune_format1.mid"));
    set_work_folder(full, folder / "disk");
    result = run_listing(full, observer);
    EXPECT_EQ(result.status_code(), 11);
    EXPECT_EQ(result.message,
              "Cannot write file: " + (folder / "disk") + "/##mdl.lst (No space left on device)");
}

TEST(CommandLine, ListWritesTheListingOfEachExampleAndExitsWithTheStatus) {
    WorkFolder folder;
    const std::string out = "--list --output-dir '" + folder.path() + "' ";
    // Both runs write the same ##mdl.lst, so each listing has to be read before the next run
    // replaces it.
    for (const char* name : {"tune_format1.mid", "running_status_format0.mid"}) {
        SCOPED_TRACE(name);
        const CliResult result = run_cli(folder, out + "'" + example(name) + "'");
        EXPECT_EQ(result.exit_code, 0);
        // Joining the two streams checks in one comparison that a successful run prints nothing on
        // either.
        EXPECT_EQ(result.out + result.err, "");
        EXPECT_EQ(after_path_line(read_file(folder / "##mdl.lst")),
                  after_path_line(list_events_in_memory(read_file(example(name))).listing));
    }
    EXPECT_NE(access((folder / "RES_FILE.TXT").c_str(), F_OK), 0);

    write_file(folder / "text.mid", "just some text");
    const CliResult result = run_cli(folder, out + "'" + (folder / "text.mid") + "'");
    EXPECT_EQ(result.exit_code, 5);
    // The same message goes out twice: on standard error with a bare line feed, and in the
    // listing's status line with CR LF. The status number is also the exit code.
    EXPECT_EQ(result.err, std::string(kMsgNoHeader) + "\n");
    const std::string listing = read_file(folder / "##mdl.lst");
    EXPECT_EQ(listing.substr(listing.rfind("# status")),
              "# status " + std::to_string(5) + ": " + kMsgNoHeader + "\r\n");

    EXPECT_NE(run_cli(folder, "--help").out.find("--list"), std::string::npos);
}

}  // namespace
}  // namespace veltrano
