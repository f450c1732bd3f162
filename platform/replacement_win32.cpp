#include <cerrno>

#include "platform/system_file.h"

namespace veltrano::platform {

// Windows has no unnamed files and its links are rare: a replacement has a hidden name
// from the start, and a file another process keeps open cannot be removed anyway.
std::string replacement_target(const std::string& path) {
    return path;
}

File create_replacement(const std::string& target, bool, std::string& temp) {
    return create_beside(target, "new", temp);
}

bool commit_replacement(File& file, std::string& temp, const std::string& target) {
    if (const SystemError error = file.close()) {
        set_last_error(error);
        return false;
    }
    if (!rename_over(temp, target)) return false;
    temp.clear();
    return true;
}

void remove_abandoned_beside(const std::string&) {}

File::Lock lock_folder(const std::string&, std::chrono::milliseconds, File&) {
    return File::Lock::taken;
}

}  // namespace veltrano::platform
