// Where the window writes its work files: beside the program when the user may write
// there (a build folder, a portable copy), else in a folder of the user's own.
#pragma once

#include <string>

namespace veltrano::platform {

// `program_folder` when the user may create files in it, else `per_user_folder`,
// created with its parents when missing. `installed_folder` is where a package puts
// the programs: it is never used, even by root, who may write there. When the
// per-user folder cannot be made either, the program folder stays, so that a run
// then names the path it cannot write. Folders are returned ending in a separator.
std::string choose_work_folder(const std::string& program_folder,
                               const std::string& per_user_folder,
                               const std::string& installed_folder = "");

// The user's own folder for the work files: $XDG_DATA_HOME/Veltrano, by default
// ~/.local/share/Veltrano; on Windows %LOCALAPPDATA%\Veltrano. Empty when the
// system names no such place.
std::string per_user_work_folder();

}  // namespace veltrano::platform
