// veltrano-convert's command line, parsed into one struct without running anything, so
// that it can be tested alone and shared by every way the program runs.
#pragma once

#include <string>
#include <vector>

#include "converter/note_choice.h"

namespace veltrano::cli {

inline constexpr int kExitUsage = 64;

enum class Mode { convert, list, info, help, version };

struct Options {
    Mode mode = Mode::convert;
    std::string output_dir = ".";
    bool has_output_dir = false;
    std::vector<std::string> inputs;  // files, and with `recursive` folders, as named
    bool wait = true;                 // for the sort to finish mdl1.tra
    NoteChoice choice;
    // A batch: two or more inputs, or folders walked.
    bool recursive = false;
    int jobs = 0;             // files at once; 0: the number of cores
    std::string report_path;  // "" for none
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

// "0,2-4": numbers and ranges, each from `lowest` to `highest`, appended to `numbers`;
// false for anything else.
bool parse_number_list(const std::string& text, int lowest, int highest, std::vector<int>& numbers);

}  // namespace veltrano::cli
