// Steps of a test that must run as another user or with another mount table: a child
// process runs them and hands back what it found as text, "" when all is well. A text
// that starts with kSkip says why the step could not run here. And programs started
// beside the test, with their standard error kept apart.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace veltrano::test {

inline constexpr char kSkip[] = "skip: ";

inline std::string in_child(const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        const std::string text = body();
        if (write(pipe_fds[1], text.data(), text.size()) < 0) _exit(2);
        _exit(0);
    }
    close(pipe_fds[1]);
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += " (child ended abnormally)";
    return text;
}

// Root ignores permission bits, so the child gives up root for "nobody" the way
// `setpriv --reuid=65534 --regid=65534 --clear-groups` does. Any other user is
// already subject to them.
inline std::string become_unprivileged() {
    if (geteuid() != 0) return "";
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
        setresuid(65534, 65534, 65534) != 0) {
        return std::string(kSkip) + "cannot give up root for uid 65534: " + std::strerror(errno);
    }
    // Changing the user hides /proc/self/fd, which checks of open files read.
    prctl(PR_SET_DUMPABLE, 1);
    return "";
}

// A tmpfs of `size` (mount's size= text) over `folder`, seen by this process only.
inline std::string private_tmpfs(const std::string& folder, const char* size) {
    const std::string options = std::string("size=") + size;
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        return std::string(kSkip) +
               "a private tmpfs needs CAP_SYS_ADMIN (unshare -m): " + std::strerror(errno);
    }
    return "";
}

// This environment with `more` added: the whole environment of a child, which may preload
// one of the tests' libraries.
inline std::vector<std::string> environment_with(const std::vector<std::string>& more) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("ASAN_OPTIONS=", 0) != 0) env.push_back(text);
    }
    // Such a library is not instrumented and comes first: a sanitized program must not mind.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan + std::string(":") : "") +
                  "verify_asan_link_order=0");
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

// Where a started program's standard streams and environment come from.
struct ChildIo {
    std::string error_path;        // standard error, created or emptied
    int error_fd = -1;             // or this descriptor, when error_path is empty
    int input_fd = -1;             // standard input, when not the test's own
    std::vector<std::string> env;  // the whole environment, when not the test's own
};

// Starts `argv` (argv[0] a path, or a name looked up on PATH) and sets `pid`; returns
// posix_spawnp's error, 0 when the program runs.
inline int spawn_child(std::vector<std::string> argv, const ChildIo& io, pid_t& pid) {
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<std::string> env = io.env;
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (io.input_fd >= 0) posix_spawn_file_actions_adddup2(&actions, io.input_fd, STDIN_FILENO);
    if (!io.error_path.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, io.error_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else if (io.error_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, io.error_fd, STDERR_FILENO);
    }
    pid = 0;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(),
                                   io.env.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

// The same with standard error written to the file at `error_path`.
inline int spawn_child(std::vector<std::string> argv, const std::string& error_path, pid_t& pid) {
    ChildIo io;
    io.error_path = error_path;
    return spawn_child(std::move(argv), io, pid);
}

inline void report(const std::string& result) {
    if (result.rfind(kSkip, 0) == 0) GTEST_SKIP() << result.substr(sizeof kSkip - 1);
    EXPECT_EQ(result, "");
}

}  // namespace veltrano::test
