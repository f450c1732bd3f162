// What `lblSummary` says of the run on display, and its tooltip.
#pragma once

#include <string>

#include "converter/run_result.h"

namespace veltrano {

struct RunSummary {
    std::string counts;        // notes written, how many commented
    std::string left_out;      // how many notes the choice left out, when it chooses
    std::string length;        // m:ss.cc of the last start
    std::string input;         // the file the run read, its full path
    std::string folder;        // where the work files went; "" before a "Convert"
    std::string warning;       // the run's warnings in full, when there are any
    std::string warning_line;  // the same, short enough for the summary
    std::string failure;       // why the file could not be read to its end, on one line
};

// The summary of `run` of `input`; `folder` "" when no work file was written, and the
// notes left out counted when `chooses`.
RunSummary run_summary(const RunResult& run, const std::string& input, const std::string& folder,
                       bool chooses);

// The whole summary, one part a line, as its tooltip gives it.
std::string summary_tip(const RunSummary& summary);

}  // namespace veltrano
