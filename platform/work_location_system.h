// Inside platform/ only: the two questions choose_work_folder asks of the system.
#pragma once

#include <string>

namespace veltrano::platform::detail {

// Whether a new file may be made in `folder` by this user now.
bool may_create_files_in(const std::string& folder);
// The same folder under any spelling; false when either is missing or empty.
bool same_folder(const std::string& a, const std::string& b);

}  // namespace veltrano::platform::detail
