// A run's work outputs: the files a run on disk writes into its work folder, and the
// works that write them. The run context, the batch, the command line's modes and the
// window take both from here; a new output is one writer and one entry.
#pragma once

#include <cstdint>
#include <string>

namespace veltrano {

struct JobResult;
struct RunContext;
struct RunOptions;
class RunObserver;

enum class Output : std::uint8_t { records, batch, table, listing };

// Each output's file name in the work folder, in the order of Output.
inline constexpr const char* kOutputFileNames[] = {"RES_FILE.TXT", "mdl.bat", "mdl1.tra",
                                                   "##mdl.lst"};

inline const char* output_file_name(Output output) {
    return kOutputFileNames[static_cast<int>(output)];
}

// What a run on disk makes of its input.
enum class Work : std::uint8_t { conversion, listing };

struct WorkSpec {
    Work work;
    const char* option;   // on the command line; "" for the work done without one
    std::uint8_t writes;  // a bit 1 << Output for each output it writes
    // Its warning is told beside success; a work whose output states it says all.
    bool tells_warning;
    // Runs it; a work that writes the table starts the sort, which runs on.
    JobResult (*run)(const RunContext& context, RunObserver& observer, const RunOptions& options);

    bool writes_output(Output output) const {
        return (writes >> static_cast<int>(output) & 1) != 0;
    }
};

const WorkSpec& work_spec(Work work);

// The work that `option` asks for, or null.
const WorkSpec* work_of_option(const std::string& option);

// Every work, the default one first.
const WorkSpec* works_begin();
const WorkSpec* works_end();

}  // namespace veltrano
