// Inside the Win32 side of the system layer only: UTF-8 names widened to the UTF-16
// that the wide calls take and back, and Windows errors as errno values.
#pragma once

#include <windows.h>

#include <string>

#include "platform/system_file.h"

namespace veltrano::platform {

std::wstring widen(const std::string& text);
std::string narrow(const std::wstring& text);
// A path for the wide file calls: as it is while its full form is short; past the old
// limit of MAX_PATH (248 for a folder) its full form with the \\?\ prefix, which every
// call takes at any length. Short paths keep Windows' own reading (device names, dots).
std::wstring wide_path(const std::string& path);
// errno for the usual errors, so that messages read as on POSIX; else the code itself.
SystemError from_windows_error(DWORD error);

}  // namespace veltrano::platform
