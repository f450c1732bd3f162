// veltrano-convert with many inputs: the checks made before anything runs, the pool,
// what it prints while it works, the report and the exit status.
#pragma once

#include <string>
#include <vector>

#include "job/batch.h"

namespace veltrano {

struct BatchCommand {
    std::vector<std::string> inputs;  // files, and with `recursive` folders, as given
    bool recursive = false;
    bool has_output_dir = false;
    std::string report_path;  // "" for none
    BatchOptions options;     // output_dir as given
};

// True when the inputs make a batch: more than one, or folders to walk.
inline bool is_batch(const BatchCommand& command) {
    return command.recursive || command.inputs.size() > 1;
}

// `line` and a line end on standard error, whole, in a way that a console shows every
// name of (platform::write_text).
void print_line(const std::string& line);

// Runs the batch and returns the exit status. With `show_progress` (a terminal) one
// line on standard error follows the work; every failure has a line of its own there.
int run_batch_command(const BatchCommand& command, bool show_progress);

}  // namespace veltrano
