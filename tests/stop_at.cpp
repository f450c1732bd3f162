// Loaded with LD_PRELOAD into a program under test: the program stops itself (SIGSTOP),
// once, at a point the test names, so that the test can signal it there however late it
// is scheduled itself. VELTRANO_STOP_NAME and VELTRANO_STOP_AT: right after a write that
// takes the file whose path ends in that name to at least that many bytes.
// VELTRANO_STOP_INPUT: at the first read of standard input, before it is read.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> stopped{false};

void stop_once() {
    if (!stopped.exchange(true)) raise(SIGSTOP);
}

bool names_the_file(int fd, const char* name) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t size = readlink(link, path, sizeof path - 1);
    if (size <= 0) return false;
    path[size] = '\0';
    const std::size_t n = std::strlen(name);
    return static_cast<std::size_t>(size) >= n && std::strcmp(path + size - n, name) == 0;
}

void after_write(int fd) {
    const char* name = std::getenv("VELTRANO_STOP_NAME");
    const char* at = std::getenv("VELTRANO_STOP_AT");
    if (name == nullptr || at == nullptr || stopped.load()) return;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= std::atoll(at) &&
        names_the_file(fd, name))
        stop_once();
}

void before_read(int fd) {
    if (fd == STDIN_FILENO && std::getenv("VELTRANO_STOP_INPUT") != nullptr) stop_once();
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    using Write = ssize_t (*)(int, const void*, size_t);
    static const Write real = next<Write>("write");
    const ssize_t result = real(fd, data, size);
    const int error = errno;
    if (result > 0) after_write(fd);
    errno = error;
    return result;
}

extern "C" ssize_t read(int fd, void* data, size_t size) {
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read real = next<Read>("read");
    before_read(fd);
    return real(fd, data, size);
}

extern "C" ssize_t pread(int fd, void* data, size_t size, off_t offset) {
    using Pread = ssize_t (*)(int, void*, size_t, off_t);
    static const Pread real = next<Pread>("pread");
    before_read(fd);
    return real(fd, data, size, offset);
}

extern "C" ssize_t pread64(int fd, void* data, size_t size, off_t offset) {
    using Pread = ssize_t (*)(int, void*, size_t, off_t);
    static const Pread real = next<Pread>("pread64");
    before_read(fd);
    return real(fd, data, size, offset);
}
