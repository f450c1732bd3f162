#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/work_location.h"
#include "platform/work_location_system.h"

namespace veltrano::platform {

namespace detail {

bool same_folder(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return !a.empty() && !b.empty() && stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A new file needs write and search permission on the folder; a read-only mount
// fails here too (EROFS).
bool may_create_files_in(const std::string& folder) {
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace detail

std::string per_user_work_folder() {
    // A relative XDG_DATA_HOME is invalid and ignored, as the desktop's rules say.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] == '/') return std::string(data_home) + "/Veltrano";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return "";
    return std::string(home) + "/.local/share/Veltrano";
}

}  // namespace veltrano::platform
