// Runs for the window's view of a file before anything is converted: the roll of a
// run that writes no file at all, and the track information.
#pragma once

#include <string>

#include "converter/conversion.h"
#include "converter/note_choice.h"
#include "converter/run_observer.h"
#include "converter/run_result.h"
#include "converter/track_info.h"

namespace veltrano {

// Reads `input_path` as a conversion with `choice` would, handing every finished note,
// left-out ones included, to `notes`; the records go nowhere.
RunResult run_preview(const std::string& input_path, RunObserver& observer, NoteObserver& notes,
                      const NoteChoice& choice = {});

// After `result`, a run of `input_path` with `choice` that wrote no note: adds to its
// warning why the choice keeps none, read from the file's tracks. Other runs stay as
// they are.
void warn_of_empty_choice(const std::string& input_path, const NoteChoice& choice,
                          RunResult& result);

// The tracks of `input_path`; a file that cannot be opened gives status 10 and none.
// `observer`, when given, may cancel the read; with `choice`, only the notes it keeps
// count.
FileInfo read_file_info(const std::string& input_path, RunObserver* observer = nullptr,
                        const NoteChoice* choice = nullptr);

}  // namespace veltrano
