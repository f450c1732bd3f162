// The folder that a batch gives each input, named after the file, and the rules by
// which file systems take two names as one: no two inputs may share a folder, and no
// folder may land outside the output folder or be a name that mdl.bat cannot hold.
#pragma once

#include <string>

#include "platform/folder_path.h"

namespace veltrano {

// `name` as file systems that ignore case compare it: Unicode's simple case folding,
// letter by letter. Bytes that are not UTF-8 stay as they are.
std::string folded_name(const std::string& name);

// A name that Windows takes as a device wherever it stands: "con", "NUL.txt",
// "com1 .mid", "lpt²"...
bool is_device_name(const std::string& name);

// The folder of a file named `file_name`: the name without its last extension and
// without the dots and blanks at its end, which Windows drops; a device name gets a
// "_" after its stem ("con" gives "con_"). A name that is all extension stays whole.
std::string folder_name(const std::string& file_name);

// Why `folder` (from folder_name) cannot be a batch's folder, or "" when it can: none
// of it is left, or it holds a character that mdl.bat cannot name safely.
std::string folder_name_problem(const std::string& folder);

// Why a walk over folders leaves out the entry `name` (a file when not `is_folder`),
// or "" when it takes it: a hidden name, one that `system` forbids or keeps for a
// device, or a file whose folder name folder_name_problem refuses.
std::string walk_skip_reason(const std::string& name, bool is_folder, platform::PathStyle system);

// `text` on one line: CR and LF written as \r and \n.
std::string on_one_line(const std::string& text);

}  // namespace veltrano
