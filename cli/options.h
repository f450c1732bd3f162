// veltrano-convert's command line, parsed into one struct without running anything, so
// that it can be tested alone and shared by every way the program runs.
#pragma once

#include <string>
#include <vector>

#include "cli/batch_command.h"

namespace veltrano::cli {

inline constexpr int kExitUsage = 64;

// The work itself (a conversion, or --list) is the job's Work, in `command`.
enum class Mode { run, info, help, version };

struct Options {
    Mode mode = Mode::run;
    // What the run, or the batch, takes: the inputs as named (with `recursive`, folders),
    // the work, the output folder ("." when not given), the wait for the sort, the
    // choice, and a batch's pool and report.
    BatchCommand command;
};

struct Parsed {
    Options options;
    // Empty when the arguments were good; else the line to print (without the program's
    // name), and the program ends with kExitUsage.
    std::string error;
    bool ok() const { return error.empty(); }
};

Parsed parse_options(const std::vector<std::string>& arguments);

// The --help text.
extern const char kUsage[];
// The line after a usage error.
inline constexpr const char* kTryHelp = "Try 'veltrano-convert --help'";

// "0,2-4": numbers and ranges, each from `lowest` to `highest`, joined with those
// already in `numbers`, which end in order without repeats; false for anything else,
// with `numbers` unchanged.
bool parse_number_list(const std::string& text, int lowest, int highest, std::vector<int>& numbers);

}  // namespace veltrano::cli
