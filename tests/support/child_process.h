// Steps of a test that must run as another user or with another mount table: a child
// process runs them and hands back what it found as text, "" when all is well. A text
// that starts with kSkip says why the step could not run here.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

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

inline void report(const std::string& result) {
    if (result.rfind(kSkip, 0) == 0) GTEST_SKIP() << result.substr(sizeof kSkip - 1);
    EXPECT_EQ(result, "");
}

}  // namespace veltrano::test
