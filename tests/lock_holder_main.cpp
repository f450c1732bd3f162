// veltrano-hold-lock PATH SECONDS: takes the record file's lock at PATH as a run does,
// says "held" on standard output and keeps the lock SECONDS seconds; exit 75 when
// another process holds it. Windows has no tool of its own that takes it, and the Wine
// step needs another process to hold it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/system_file.h"

int main(int argc, char** argv) {
    namespace platform = veltrano::platform;
    if (argc != 3) {
        std::fputs("usage: veltrano-hold-lock PATH SECONDS\n", stderr);
        return 64;
    }
    const platform::File file = platform::open_for_writing(argv[1], true);
    platform::FileLock lock;
    const platform::File::Lock taken = file.valid()
                                           ? lock.take(file, argv[1], std::chrono::milliseconds(0))
                                           : platform::File::Lock::failed;
    if (taken == platform::File::Lock::busy) {
        std::fputs("veltrano-hold-lock: held by another process\n", stderr);
        return 75;
    }
    if (taken != platform::File::Lock::taken) {
        std::fprintf(stderr, "veltrano-hold-lock: %s\n",
                     platform::error_text(platform::last_error()).c_str());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[2])));
    return 0;
}
