#include "sort_step.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "run_files.h"

extern char** environ;

namespace veltrano {

std::string batch_line(const std::string& record_file_path, const std::string& sorted_file_path) {
    return "sort /+6 < \"" + record_file_path + "\" > \"" + sorted_file_path + "\"";
}

std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    const std::string dirs = path;
    std::size_t begin = 0;
    while (begin <= dirs.size()) {
        std::size_t end = dirs.find(':', begin);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry means the current directory.
        std::string candidate = end > begin ? dirs.substr(begin, end - begin) : ".";
        candidate += '/';
        candidate += name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        begin = end + 1;
    }
    return {};
}

bool check_sorted_output(const std::string& sorted_file_path, std::string& reason) {
    FileDescriptor output(::open(sorted_file_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!output.valid()) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

SortStart start_sort(const std::string& sort_path, int record_fd,
                     const std::string& sorted_file_path) {
    SortStart result;
    // The order of the sorted file holds only in byte order, whatever the user's locale.
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "LC_ALL=", 7) != 0) environment.emplace_back(*entry);
    }
    environment.emplace_back("LC_ALL=C");
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Lines never hold a tab, so the key is the text from column 6 to the line end.
    // With -o, sort cuts its output only after reading all input (unlike a redirection,
    // which the file actions would carry out even when the exec then fails).
    std::string output = sorted_file_path;
    char arg0[] = "sort", arg1[] = "-t", arg2[] = "\t", arg3[] = "-k1.6", arg4[] = "-o";
    char* argv[] = {arg0, arg1, arg2, arg3, arg4, output.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, record_fd, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, sort_path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        result.reason = std::strerror(error);
        return result;
    }
    result.pid = pid;
    return result;
}

bool wait_for_sort(pid_t pid) {
    if (pid <= 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void reap_sort_later(pid_t pid) {
    if (pid <= 0) return;
    std::thread([pid] { wait_for_sort(pid); }).detach();
}

}  // namespace veltrano
