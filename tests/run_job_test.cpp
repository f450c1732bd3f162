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
#include "job/outputs.h"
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
    EXPECT_EQ(read(context.path(Output::records)),
              kTrackLineCrLf + plain + commented + kClosingCrLf);
    EXPECT_EQ(read(context.path(Output::table)), commented + kClosingCrLf + plain + kTrackLineCrLf);
    const std::string sep(1, platform::kPathSeparator);
    EXPECT_EQ(read(context.path(Output::batch)),
              "sort /+6 < \"" + work + sep + "RES_FILE.TXT\" > \"" + work + sep + "mdl1.tra\"\r\n");

    // The ended sort has given the lock up: the next run takes it without waiting.
    RunOptions no_wait;
    no_wait.lock_wait = std::chrono::milliseconds(0);
    JobResult next = run_conversion(context, silent_, no_wait);
    EXPECT_TRUE(next.result.ok()) << next.result.message;
    EXPECT_TRUE(next.sort.wait().ok());
}

// Each work writes the outputs its entry names and no other file; the command line's
// option of each finds it.
TEST_F(RunJob, EachWorkWritesTheOutputsItsEntryNames) {
    const Output all[] = {Output::records, Output::batch, Output::table, Output::listing};
    int index = 0;
    for (const WorkSpec* work = works_begin(); work != works_end(); ++work, ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(&work_spec(work->work), work);
        EXPECT_EQ(work_of_option(work->option), *work->option != 0 ? work : nullptr);
        const std::string folder_path = folder("work" + std::to_string(index));
        const RunContext context =
            context_for(folder_path, folder_path + platform::kPathSeparator + "tune.mid");
        write(context.input_path, overlapping_notes());
        JobResult job = work->run(context, silent_, RunOptions{});
        ASSERT_TRUE(job.result.ok()) << job.result.message;
        EXPECT_EQ(job.sort.started(), work->writes_output(Output::table));
        ASSERT_TRUE(job.sort.wait().ok());
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(fs::u8path(folder_path)))
            files += entry.path().filename() != "tune.mid";
        std::size_t written = 0;
        for (const Output output : all) {
            const bool exists = fs::exists(fs::u8path(context.path(output)));
            EXPECT_EQ(exists, work->writes_output(output)) << output_file_name(output);
            written += exists;
        }
        EXPECT_EQ(files, written);
    }
    EXPECT_EQ(work_of_option("--list"), &work_spec(Work::listing));
    EXPECT_EQ(work_of_option(""), nullptr);
}

// A second run waits for the lock at most its wait, then stops with the record file's
// path, leaving mdl.bat as it was.
TEST_F(RunJob, ARecordFileLockedElsewhereStopsTheRun) {
    const std::string work = folder("work");
    const RunContext context = context_for(work, work + platform::kPathSeparator + "tune.mid");
    write(context.input_path, overlapping_notes());
    write(context.path(Output::batch), "rem earlier\r\n");
    platform::File holder = platform::open_for_writing(context.path(Output::records), true);
    platform::FileLock lock;
    ASSERT_EQ(lock.take(holder, context.path(Output::records), std::chrono::milliseconds(0)),
              platform::File::Lock::taken);

    RunOptions options;
    options.lock_wait = std::chrono::milliseconds(200);
    JobResult job = run_conversion(context, silent_, options);
    EXPECT_EQ(job.result.status_code(), 11);
    EXPECT_NE(job.result.message.find(context.path(Output::records)), std::string::npos);
    EXPECT_NE(job.result.message.find(RecordFile::kStillLocked), std::string::npos);
    EXPECT_FALSE(job.sort.started());
    EXPECT_EQ(read(context.path(Output::batch)), "rem earlier\r\n");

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
    write(context.path(Output::batch), "rem earlier\r\n");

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
    EXPECT_EQ(read(context.path(Output::batch)), "rem earlier\r\n");
}

// cmd.exe expands %NAME% even between quotes: mdl.bat doubles every %. A path with a
// quote or a line break cannot be named there at all, and the run stops before it
// touches any work file.
TEST_F(RunJob, MdlBatDoublesPercentAndRefusesAFolderItCannotName) {
    const std::string work = folder("100% a%PATH%b");
    const std::string doubled = work.substr(0, work.size() - 13) + "100%% a%%PATH%%b";
    const RunContext context = context_for(work, work + platform::kPathSeparator + "tune.mid");
    write(context.input_path, overlapping_notes());
    JobResult job = run_conversion(context, silent_);
    ASSERT_TRUE(job.result.ok()) << job.result.message;
    ASSERT_TRUE(job.sort.wait().ok());
    const std::string sep(1, platform::kPathSeparator);
    EXPECT_EQ(
        read(context.path(Output::batch)),
        "sort /+6 < \"" + doubled + sep + "RES_FILE.TXT\" > \"" + doubled + sep + "mdl1.tra\"\r\n");

#ifndef _WIN32
    for (const char* name : {"say \"hi\"", "two\nlines", "cr\rhere"}) {
        SCOPED_TRACE(name);
        RunContext odd = context_for(folder(name), context.input_path);
        const Output outputs[] = {Output::records, Output::batch, Output::table};
        for (const Output output : outputs)
            write(odd.path(output), "earlier\r\n");
        job = run_conversion(odd, silent_);
        EXPECT_EQ(job.result.status_code(), 11);
        EXPECT_FALSE(job.sort.started());
        std::string one_line = odd.path(Output::batch);
        for (std::size_t at = 0; (at = one_line.find_first_of("\r\n", at)) != std::string::npos;)
            one_line.replace(at, 1, one_line[at] == '\r' ? "\\r" : "\\n");
        EXPECT_EQ(job.result.message,
                  "Cannot write file: " + one_line +
                      " (its folder's path holds \", CR or LF, which mdl.bat cannot name safely)");
        for (const Output output : outputs)
            EXPECT_EQ(read(odd.path(output)), "earlier\r\n");
    }
#endif
}

TEST_F(RunJob, NamesOutsideAsciiConvertAndList) {
    const std::string work = folder("Ordner ß");
    const RunContext context =
        context_for(work, work + platform::kPathSeparator + "Für Elise – ü.mid");
    write(context.input_path, overlapping_notes());
    JobResult job = run_conversion(context, silent_);
    ASSERT_TRUE(job.result.ok()) << job.result.message;
    ASSERT_TRUE(job.sort.wait().ok());
    EXPECT_EQ(read(context.path(Output::table)),
              record("00000", 60, true) + kClosingCrLf + record("00025", 62) + kTrackLineCrLf);
    const RunResult listed = run_listing(context, silent_);
    EXPECT_TRUE(listed.ok()) << listed.message;
    EXPECT_NE(read(context.path(Output::listing)), "");
}

}  // namespace
}  // namespace veltrano::test
