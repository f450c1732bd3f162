// The sort step at the end of a run: the batch line and the sort process that
// turns RES_FILE.TXT into mdl1.tra in byte order.
#pragma once

#include <sys/types.h>

#include <string>

namespace veltrano {

// The one line of mdl.bat, without its line end.
std::string batch_line(const std::string& record_file_path, const std::string& sorted_file_path);

// Full path of the first executable `name` on PATH, or "" when there is none.
std::string find_on_path(const std::string& name);

// Waits for a sort started by a run; true when it exited with status 0.
bool wait_for_sort(pid_t pid);

// Reaps the sort when it ends, without blocking the caller.
void reap_sort_later(pid_t pid);

}  // namespace veltrano

namespace veltrano {

struct SortStart {
    pid_t pid = 0;
    std::string reason;  // why the start failed
};

// False with `reason` set when `sorted_file_path` cannot be opened for writing. Its
// content is left as it is.
bool check_sorted_output(const std::string& sorted_file_path, std::string& reason);

// Starts `sort_path` with the record file as its standard input, in byte order and
// without a shell. The sort itself replaces `sorted_file_path`, once it has read all
// of its input, so a start that fails leaves the old file whole.
SortStart start_sort(const std::string& sort_path, int record_fd,
                     const std::string& sorted_file_path);

}  // namespace veltrano
