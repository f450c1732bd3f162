// A run in memory that writes no file, for the roll of the picked file with its choice.
#pragma once

#include <cstdint>
#include <string>

#include "app/core/note_roll.h"
#include "converter/note_choice.h"
#include "converter/run_observer.h"
#include "converter/run_result.h"
#include "converter/track_info.h"

namespace veltrano {

struct PreviewRequest {
    std::int64_t serial = 0;
    std::string input_path;
    NoteChoice choice;
    bool read_info = false;  // the file's tracks too, for the dialog: once a pick
    bool read_notes = true;  // false: the tracks alone, the roll as it is
};

struct PreviewOutcome {
    std::int64_t serial = 0;
    RunResult result;
    RollNotes notes;  // finished
    bool has_info = false;
    FileInfo info;
};

// Runs `request` on the calling thread; any thread will do. `observer` may cancel the
// run (a newer request overtook it), which then ends with status 13 and no notes. Its
// progress runs from 0 to kPreviewProgressMaximum over all of the request's reading.
PreviewOutcome run_preview_request(const PreviewRequest& request, RunObserver& observer);
inline constexpr float kPreviewProgressMaximum = 1000;

// What the roll says once a preview that took `seconds` is over: "Read in 4.5 s", or
// "" when it was too quick to need saying.
std::string preview_done_note(double seconds);

}  // namespace veltrano
