// The values a front end and a conversion run share (the `mdlmods` run context):
// where the work files go, which MIDI file to read, and how the last run ended.
#pragma once

#include <cstdint>
#include <string>

namespace veltrano {

struct RunContext {
    std::string program_folder;  // ends in '/'
    std::string record_file_path;
    std::string sorted_file_path;
    std::string batch_path;
    std::string input_path;
    std::int16_t status_code = 0;
    std::string status_message;
    // Set beside status 0 when the output is complete but not what a user expects.
    std::string warning;
};

// Fills the three work-file paths from `folder`, adding the trailing '/' if missing.
void set_program_folder(RunContext& context, const std::string& folder);

}  // namespace veltrano
