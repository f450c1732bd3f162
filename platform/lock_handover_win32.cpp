/*
 * Passes the record file's lock to the sort through a one-byte answer on a pipe. The run calls
 * prepare(), started(), let_sort_take() and await_sort_lock() in that order, while the sort reads
 * the option and then calls hold().
 */
#include "platform/lock_handover.h"

namespace veltrano::platform {

std::vector<std::string> LockHandover::sort_arguments() {
    return {"--answer-fd", ""};
}

bool LockHandover::prepare(std::vector<std::string>& arguments, std::size_t slot,
                           ChildFiles& files) {
    if (!make_pipe(answer_read_, answer_write_)) return false;
    if (slot != 0 && slot < arguments.size()) {
        arguments[slot] = handed_number(answer_write_.get());
        files.answer = answer_write_.get();
    }
    return true;
}

void LockHandover::started() {
    answer_write_.close();
}

void LockHandover::let_sort_take(FileLock& lock) {
    lock.let_sort_take();
}

void LockHandover::await_sort_lock(bool went) {
    char held = 0;
    std::size_t got = 0;
    // The byte's value is not looked at: the read ends on it or on the pipe's end, which comes
    // only because started() closed this process's write end.
    if (went) answer_read_.read(&held, 1, got);
    answer_read_.close();
}

bool SortLockHold::is_option(const std::string& argument) {
    return argument == "--answer-fd";
}

bool SortLockHold::take_option(const std::string& number) {
    answer_ = handle_from_number(number);
    return answer_ != kNoHandle;
}

File::Lock SortLockHold::hold(std::chrono::milliseconds wait) {
    // No answer pipe was named, so nothing is locked or answered here.
    if (answer_ == kNoHandle) return File::Lock::taken;
    const File answering(answer_);
    const File::Lock taken = lock_.take_sort(standard_handle(StandardStream::input), wait);
    if (taken == File::Lock::taken) send_byte(answering, 'l');
    return taken;
}

}  // namespace veltrano::platform
