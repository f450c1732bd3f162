// A conversion run on the disk it runs on, with the real sorter: the three work files
// byte for byte, the lock that keeps a second run out, a missing sorter, an input that
// cannot be read, and names outside ASCII. Nothing of POSIX is used, so that the same
// suite runs on Windows, where mdl.bat names the files with backslashes.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "job/listing_job.h"
#include "job/run_job.h"
#include "platform/system_file.h"
#include "platform/system_process.h"
#include "tests/support/midi_builder.h"
#include "tests/support/scratch_folder.h"

namespace veltrano::test {
namespace {

namespace fs = std::filesystem;

// Key 62 ends first, at 250 ms; key 60 then ends with an earlier start and is written
// commented.
Bytes overlapping_notes() {
    return smf(0, 96,
               {track(note_on(0, 60) + note_on(48, 62) + note_off(24, 62) + note_off(24, 60) +
                      end_of_track())});
}

class RunJob : public ScratchFolder {
  protected:
    RunJob() : ScratchFolder("veltrano-job-") {}
    // A folder under the scratch folder, by its canonical name, as the command line has it.
    std::string folder(const std::string& name) {
        fs::create_directories(folder_ / fs::u8path(name));
        return platform::canonical_path((folder_ / fs::u8path(name)).u8string());
    }
    static RunContext context_for(const std::string& work_folder, const std::string& input) {
        RunContext context;
        set_work_folder(context, work_folder);
        context.input_path = input;
        return context;
    }

    SilentObserver silent_;
};

TEST_F(RunJob, WritesTheThreeWorkFilesAndTheSortedTable) {
    const std::string work = folder("work");
    const RunContext context = context_for(work, work + platform::kPathSeparator + "tune.mid");
    write(context.input_path, overlapping_notes());
    JobResult job = run_conversion(context, silent_);
    ASSERT_TRUE(job.result.ok()) << job.result.message;
    const RunResult sorted = job.sort.wait();
    ASSERT_TRUE(sorted.ok()) << sorted.message;

    const std::string plain = record("00025", 62);
    const std::string commented = record("00000", 60, true);
    EXPECT_EQ(read(context.record_file_path), kTrackLineCrLf + plain + commented + kClosingCrLf);
    EXPECT_EQ(read(context.sorted_file_path), commented + kClosingCrLf + plain + kTrackLineCrLf);
    const std::string sep(1, platform::kPathSeparator);
    EXPECT_EQ(read(context.batch_path),
              "sort /+6 < \"" + work + sep + "RES_FILE.TXT\" > \"" + work + sep + "mdl1.tra\"\r\n");

    // The ended sort has given the lock up: the next run takes it without waiting.
    RunOptions no_wait;
    no_wait.lock_wait = std::chrono::milliseconds(0);
    JobResult next = run_conversion(context, silent_, no_wait);
    EXPECT_TRUE(next.result.ok()) << next.result.message;
    EXPECT_TRUE(next.sort.wait().ok());
}

// A second run waits for the lock at most its wait, then stops with the record file's
// path, leaving mdl.bat as it was.
TEST_F(RunJob, ARecordFileLockedElsewhereStopsTheRun) {
    const std::string work = folder("work");
    const RunContext context = context_for(work, work + platform::kPathSeparator + "tune.mid");
    write(context.input_path, overlapping_notes());
    write(context.batch_path, "rem earlier\r\n");
    platform::File holder = platform::open_for_writing(context.record_file_path, true);
    platform::FileLock lock;
    ASSERT_EQ(lock.take(holder, context.record_file_path, std::chrono::milliseconds(0)),
              platform::File::Lock::taken);

    RunOptions options;
    options.lock_wait = std::chrono::milliseconds(200);
    JobResult job = run_conversion(context, silent_, options);
    EXPECT_EQ(job.result.status_code(), 11);
    EXPECT_NE(job.result.message.find(context.record_file_path), std::string::npos);
    EXPECT_NE(job.result.message.find(RecordFile::kStillLocked), std::string::npos);
    EXPECT_FALSE(job.sort.started());
    EXPECT_EQ(read(context.batch_path), "rem earlier\r\n");

    lock.release();
    holder.close();
    JobResult after = run_conversion(context, silent_, options);
    EXPECT_TRUE(after.result.ok()) << after.result.message;
    EXPECT_TRUE(after.sort.wait().ok());
}

TEST_F(RunJob, AMissingSorterOrInputStopsBeforeTheBatchIsWritten) {
    const std::string work = folder("work");
    RunContext context = context_for(work, work + platform::kPathSeparator + "tune.mid");
    write(context.input_path, overlapping_notes());
    write(context.batch_path, "rem earlier\r\n");

    RunOptions options;
    options.sorter_path =
        work + platform::kPathSeparator + "no-sorter" + platform::kExecutableSuffix;
    JobResult job = run_conversion(context, silent_, options);
    EXPECT_EQ(job.result.status_code(), 12);
    EXPECT_NE(job.result.message.find(options.sorter_path), std::string::npos);

    context.input_path = work + platform::kPathSeparator + "missing.mid";
    job = run_conversion(context, silent_);
    EXPECT_EQ(job.result.status_code(), 10);
    EXPECT_NE(job.result.message.find(platform::error_text(ENOENT)), std::string::npos)
        << job.result.message;
    EXPECT_EQ(read(context.batch_path), "rem earlier\r\n");
}

TEST_F(RunJob, NamesOutsideAsciiConvertAndList) {
    const std::string work = folder("Ordner ß");
    const RunContext context =
        context_for(work, work + platform::kPathSeparator + "Für Elise – ü.mid");
    write(context.input_path, overlapping_notes());
    JobResult job = run_conversion(context, silent_);
    ASSERT_TRUE(job.result.ok()) << job.result.message;
    ASSERT_TRUE(job.sort.wait().ok());
    EXPECT_EQ(read(context.sorted_file_path),
              record("00000", 60, true) + kClosingCrLf + record("00025", 62) + kTrackLineCrLf);
    const RunResult listed = run_listing(context, silent_);
    EXPECT_TRUE(listed.ok()) << listed.message;
    EXPECT_NE(read(context.listing_path), "");
}

}  // namespace
}  // namespace veltrano::test
