// The event listing on disk: the MIDI file in, ##mdl.lst out. Used by the window and
// the command line alike; it writes none of the conversion's work files.
#pragma once

#include "converter/note_choice.h"
#include "converter/run_observer.h"
#include "converter/run_result.h"
#include "job/run_context.h"

namespace veltrano {

// Lists `context.input_path` into `context.path(Output::listing)`, by the conversion's rules and
// with its status codes and messages. A failed run leaves what it had written, its
// status line last; an input that cannot be opened gets a listing of its path and status.
// Notes that `choice` leaves out are listed so.
RunResult run_listing(const RunContext& context, RunObserver& observer,
                      const NoteChoice& choice = {});

}  // namespace veltrano
