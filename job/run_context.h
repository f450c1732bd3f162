// The `mdlmods` run context: what a front end and a run on disk share. Where the work
// files go and which MIDI file to read; how a run ended comes back as its RunResult.
#pragma once

#include <string>

namespace veltrano {

struct RunContext {
    std::string work_folder;  // ends in '/' ('\\' on Windows)
    std::string record_file_path;
    std::string sorted_file_path;
    std::string batch_path;
    std::string listing_path;
    std::string input_path;
};

// Fills the work-file paths from `folder`, adding the system's separator if missing.
void set_work_folder(RunContext& context, const std::string& folder);

}  // namespace veltrano
