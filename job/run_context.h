// The `mdlmods` run context: what a front end and a run on disk share. Where the work
// files go and which MIDI file to read; how a run ended comes back as its RunResult.
#pragma once

#include <string>

#include "job/outputs.h"

namespace veltrano {

struct RunContext {
    std::string work_folder;  // ends in '/' ('\\' on Windows)
    std::string input_path;

    std::string path(Output output) const { return work_folder + output_file_name(output); }
};

// Sets the work folder to `folder`, adding the system's separator if missing.
void set_work_folder(RunContext& context, const std::string& folder);

}  // namespace veltrano
