// Loaded with LD_PRELOAD into a program under test: holds it at the rename whose new
// name ends in VELTRANO_HOLD_NAME for VELTRANO_HOLD_MS milliseconds, just before the
// rename (VELTRANO_HOLD=before) or just after it (after). While held it has written its
// process id to the file VELTRANO_HOLD_MARK, so that a test knows where it stands.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

bool ends_with(const char* text, const char* end) {
    const std::size_t t = std::strlen(text);
    const std::size_t e = std::strlen(end);
    return e <= t && std::strcmp(text + t - e, end) == 0;
}

void hold() {
    if (const char* mark = std::getenv("VELTRANO_HOLD_MARK")) {
        char pid[32];
        const int n = std::snprintf(pid, sizeof pid, "%d\n", static_cast<int>(getpid()));
        const int fd = open(mark, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (write(fd, pid, static_cast<std::size_t>(n)) < 0) {
            }
            close(fd);
        }
    }
    const char* ms = std::getenv("VELTRANO_HOLD_MS");
    const long wait_ms = ms != nullptr ? std::atol(ms) : 1000;
    timespec left{wait_ms / 1000, (wait_ms % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    const char* name = std::getenv("VELTRANO_HOLD_NAME");
    const char* when = std::getenv("VELTRANO_HOLD");
    if (name == nullptr || when == nullptr || !ends_with(to, name)) return real(from, to);
    if (std::strcmp(when, "before") == 0) hold();
    const int result = real(from, to);
    const int error = errno;
    if (std::strcmp(when, "after") == 0) hold();
    errno = error;
    return result;
}
