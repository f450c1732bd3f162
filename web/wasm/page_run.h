// The page's conversion: the record file, the sorted table and the roll's notes, all in
// memory. The page's core runs it in the browser; the benchmark runs the same natively.
#pragma once

#include <string>
#include <string_view>

#include "app/core/note_roll.h"
#include "converter/note_choice.h"
#include "converter/run_observer.h"
#include "converter/run_result.h"
#include "web/wasm/page_text.h"

namespace veltrano {

struct PageRun {
    RunResult result;
    PageText records;  // RES_FILE.TXT as the command line leaves it
    PageText table;    // mdl1.tra; empty after a failed run, which leaves none
};

// `name` stands for the file in messages; `roll` gets every note, finished. When memory
// runs out for the records or the table, the run fails as a full disk would fail it.
PageRun run_page_conversion(std::string_view bytes, const std::string& name,
                            const NoteChoice& choice, RollNotes& roll, RunObserver& observer);

}  // namespace veltrano
