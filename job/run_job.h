// A conversion run on disk: the MIDI file in, RES_FILE.TXT, mdl.bat and the started
// sort out. Used by the window and the command line alike.
#pragma once

#include <chrono>

#include "converter/conversion.h"
#include "converter/note_choice.h"
#include "converter/run_observer.h"
#include "converter/run_result.h"
#include "job/run_context.h"
#include "job/run_files.h"
#include "job/sort_job.h"

namespace veltrano {

struct RunOptions {
    DecodeOptions decode;
    std::chrono::milliseconds lock_wait = platform::kLockWait;
    NoteObserver* notes = nullptr;  // sees every finished note, left-out ones too
    NoteChoice choice;              // which notes go into the table
    // The table sort to start; "" finds ours beside the program (find_sorter).
    std::string sorter_path;
    // The table is sorted in this thread, through the same sort as the sort program's,
    // instead of by a sort process: a batch's workers start no process per file. The
    // bytes, the replaced table and what a failure or a cancel leaves are the same; the
    // record file's lock lasts until the table is whole.
    bool sort_here = false;
};

struct JobResult {
    RunResult result;
    SortJob sort;  // started only on success
};

// Converts `context.input_path` into the work files of `context`. On success the sort
// has been started and runs on; the caller may wait for it or drop it. With
// `sort_here` the table is sorted before it returns, and no sort is started.
JobResult run_conversion(const RunContext& context, RunObserver& observer,
                         const RunOptions& options = {});

}  // namespace veltrano
