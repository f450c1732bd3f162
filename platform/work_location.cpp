#include "platform/work_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace veltrano::platform {
namespace {

std::string with_slash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// The same folder under any spelling: /bin and /usr/bin on a merged /usr, say.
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

}  // namespace

std::string choose_work_folder(const std::string& program_folder,
                               const std::string& per_user_folder,
                               const std::string& installed_folder) {
    if (may_create_files_in(program_folder) && !same_folder(program_folder, installed_folder))
        return with_slash(program_folder);
    if (per_user_folder.empty()) return with_slash(program_folder);
    std::error_code error;
    std::filesystem::create_directories(per_user_folder, error);
    if (error || !may_create_files_in(per_user_folder)) return with_slash(program_folder);
    return with_slash(per_user_folder);
}

}  // namespace veltrano::platform
