// The converter's entry points: one conversion run on a file (work files and sort
// step included) or on bytes in memory (nothing touches the disk).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "run_context.h"
#include "run_observer.h"

namespace veltrano {

// Runs the conversion of `context.input_path` into the work files of `context`
// and sets its status. On success the sort has been started and its process id
// is returned; the caller reaps it (wait_for_sort or reap_sort_later). Else 0.
pid_t run_conversion(RunContext& context, RunObserver& observer);

struct MemoryRun {
    std::int16_t status_code = 0;
    std::string status_message;
    std::string warning;
    std::string records;  // what RES_FILE.TXT would hold, CR LF line ends
};

MemoryRun convert_in_memory(std::string_view midi_bytes, RunObserver* observer = nullptr);

}  // namespace veltrano
