// The `mdlmods` module: the run context a front end owns, and the file services it
// asks of the system (the file-exists test, the program folder).
#pragma once

#include <string>

#include "run_context.h"

namespace veltrano::mdlmods {

// True for a regular file whose name does not start with a dot; folders, devices
// and hidden files count as absent.
bool file_exists(const std::string& path);

// The folder that holds the running program, ending in '/'.
std::string program_folder();

}  // namespace veltrano::mdlmods
