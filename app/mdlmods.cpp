/*
 * Asks the system afresh on each call and keeps no state between calls.
 */
#include "mdlmods.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace veltrano::mdlmods {

bool file_exists(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name[0] == '.') return false;
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string program_folder() {
    char buffer[PATH_MAX];
    const ssize_t size = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (size <= 0) return "./";
    // readlink adds no terminating null, so its returned size sets the length.
    std::string path(buffer, static_cast<std::size_t>(size));
    return path.substr(0, path.find_last_of('/') + 1);
}

}  // namespace veltrano::mdlmods
