// How the record file's lock passes from a run to the sort it starts. On POSIX the sort
// inherits the open file and the lock with it, so every step here does nothing. A
// Windows lock ends with the process that took it, and the run may end before its sort
// (--no-wait): the lock is two bytes, and the sort takes its own byte on a handle of
// its own once the run lets it, and says so on a pipe ("--answer-fd M").
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/system_file.h"
#include "platform/system_process.h"

namespace veltrano::platform {

// The run's side.
class LockHandover {
  public:
    // The sort's arguments for it, the last one filled in by prepare(); none on POSIX.
    static std::vector<std::string> sort_arguments();
    // Before the sort starts: the answer pipe, named in `arguments[slot]` (when the
    // slot is there) and handed in `files`. False sets last_error().
    bool prepare(std::vector<std::string>& arguments, std::size_t slot, ChildFiles& files);
    // The sort has started: only its copy of the answer's write end stays open, so
    // that its end ends the waiting.
    void started();
    // Before the go: the sort may take its byte of `lock`.
    void let_sort_take(FileLock& lock);
    // After the go (`went`: the sort was told to go): this process's lock may end with
    // it at once, but not before the sort holds its own, or has ended.
    void await_sort_lock(bool went);

  private:
#ifdef _WIN32
    File answer_read_;
    File answer_write_;
#endif
};

// The sort's side.
class SortLockHold {
  public:
    // True for the option that names the answer pipe; never on POSIX.
    static bool is_option(const std::string& argument);
    // The option's value; false when it names no handle.
    bool take_option(const std::string& number);
    // Told to go: takes the sort's own byte of the record file on standard input,
    // waiting at most `wait`, held until the process ends, and says so.
    File::Lock hold(std::chrono::milliseconds wait);

  private:
#ifdef _WIN32
    NativeHandle answer_ = kNoHandle;
    FileLock lock_;
#endif
};

}  // namespace veltrano::platform
