// Many MIDI files in one call: which files, which folder each one's outputs go to, and
// a pool that gives each file the run a single file gets, a few files at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "job/folder_names.h"
#include "job/outputs.h"
#include "job/run_job.h"

namespace veltrano {

// The exit status of a run whose input names no regular file; it never ran.
inline constexpr int kExitNoInput = 66;

// What a batch takes from a folder, in any case.
inline constexpr const char* kBatchPattern = "*.mid;*.midi;*.kar";

// One input of a batch and the name of its folder under the output folder.
struct BatchItem {
    std::string input;
    std::string name;
};

// The folder name of `path`'s file (folder_name): "a/b.c.mid" gives "b.c".
std::string batch_name(const std::string& path);

// An entry that a walk left out, and why.
struct SkippedEntry {
    std::string path;
    std::string reason;
};

// The inputs in the order given. With `recursive`, a folder gives its files that match
// kBatchPattern, its own files before its subfolders', each sorted by name ignoring case;
// folders already walked (through links) are left out, and so are the entries that
// walk_skip_reason refuses for `system`, each added to `skipped`. Without it a folder
// stays one input, which fails as a single run on it does. False with `problem` set
// when a folder cannot be read.
bool find_batch_inputs(const std::vector<std::string>& arguments, bool recursive,
                       std::vector<BatchItem>& items, std::string& problem,
                       std::vector<SkippedEntry>* skipped = nullptr,
                       platform::PathStyle system = platform::kNativeStyle);

// "" when every input may have its folder, else a message that names the first that may
// not (folder_name_problem).
std::string folder_name_problem(const std::vector<BatchItem>& items);

// "" when no two inputs share a folder, else a message that names both. Names count as
// the same when a file system that ignores case takes them as one (folded_name).
std::string same_name_problem(const std::vector<BatchItem>& items, const std::string& output_dir);

struct BatchOptions {
    std::string output_dir;  // each input's folder is made inside it
    Work work = Work::conversion;
    // A single run waits for its sort unless told not to; a batch's workers sort each
    // table themselves, in this process (no process per file), so every table is whole
    // when the batch returns.
    bool wait = true;
    RunOptions run;
    int jobs = 0;  // files at once; 0: the number of cores
    // Asked from the pool's threads; once true no file starts any more, and the runs and
    // sorts under way end with status 13.
    bool (*cancel_requested)() = nullptr;
};

// How one file's run ended, with what the report shows of it.
struct FileOutcome {
    std::string input;
    std::string folder;   // ends in '/'
    int status = 0;       // the exit status a single run of the file gives
    std::string message;  // the failure; "" on success
    std::string warning;  // on success, what the run warned of, if anything
    std::int64_t notes_written = 0;
    std::int64_t commented = 0;
    std::int64_t left_out = 0;
    std::int64_t length_ms = 0;  // the latest note start
};

// The outcome of the run of `input` in `folder` (ending in '/'), from the run's result.
FileOutcome file_outcome(const std::string& input, const std::string& folder,
                         const RunResult& result);

// The run of one file of a batch: the input check, its folder made when missing, then
// the run and the sort of a single run, with their own lock and status; the table is
// sorted here.
FileOutcome run_batch_file(const BatchItem& item, const BatchOptions& options);

// Told of each file as it starts and ends, from the pool's threads but one call at a time.
class BatchObserver {
  public:
    virtual ~BatchObserver() = default;
    virtual void file_started(std::size_t /*index*/, const std::string& /*input*/) {}
    virtual void file_finished(std::size_t /*index*/, const FileOutcome& /*outcome*/) {}
};

// The number of files a batch runs at once by default.
int default_jobs();

// Runs every item, `options.jobs` at a time, and returns their outcomes in the order of
// `items`. Memory holds at most that many runs, whatever the number of items. Items that
// a cancel kept from starting have status 13 and were not told to the observer.
std::vector<FileOutcome> run_batch(const std::vector<BatchItem>& items, const BatchOptions& options,
                                   BatchObserver& observer);

// 0 when every file succeeded, else the status of the first one in `outcomes` that
// failed, whichever finished first.
int batch_exit_status(const std::vector<FileOutcome>& outcomes);

}  // namespace veltrano
