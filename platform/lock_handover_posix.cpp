// The sort inherits the record file's open description, and its lock with it.
#include "platform/lock_handover.h"

namespace veltrano::platform {

std::vector<std::string> LockHandover::sort_arguments() {
    return {};
}

bool LockHandover::prepare(std::vector<std::string>&, std::size_t, ChildFiles&) {
    return true;
}

void LockHandover::started() {}

void LockHandover::let_sort_take(FileLock&) {}

void LockHandover::await_sort_lock(bool) {}

bool SortLockHold::is_option(const std::string&) {
    return false;
}

bool SortLockHold::take_option(const std::string&) {
    return false;
}

File::Lock SortLockHold::hold(std::chrono::milliseconds) {
    return File::Lock::taken;
}

}  // namespace veltrano::platform
