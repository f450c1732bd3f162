/*
 * Matches names through fnmatch and lists the volumes from the kernel's mount table; when that
 * cannot be read, the list is empty.
 */
#include <fnmatch.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/file_services.h"

namespace veltrano::platform {

// Besides * and ?, fnmatch takes bracket sets such as [ab]*.mid.
bool glob_match(const std::string& pattern, const std::string& name) {
    return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

std::vector<std::string> mounted_volumes() {
    std::ifstream mounts("/proc/self/mounts");
    std::stringstream text;
    text << mounts.rdbuf();
    std::vector<std::string> volumes;
    for (const std::string& volume : real_volumes(text.str())) {
        if (is_folder(volume)) volumes.push_back(volume);
    }
    std::sort(volumes.begin(), volumes.end());
    return volumes;
}

}  // namespace veltrano::platform
