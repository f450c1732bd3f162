// veltrano-sort [--sync] [--go-fd N] OUTPUT_PATH: sorts the record file on standard
// input into OUTPUT_PATH in table order (see table_sort.h). Exit 0, or 11 with one line
// on standard error. --sync puts the table on the disk (fsync) before the rename.
// --go-fd N: started beside a run, it first waits for one byte 'y' on descriptor N;
// when N closes without it (the run failed, or ended), it ends at once, writing nothing.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interrupt.h"
#include "table_sort.h"

namespace {

constexpr int kExitUsage = 64;

bool told_to_go(int fd) {
    char byte = 0;
    ssize_t got;
    do {
        got = read(fd, &byte, 1);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    return got == 1 && byte == 'y';
}

}  // namespace

int main(int argc, char** argv) {
    veltrano::TableSortOptions options;
    int go_fd = -1;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sync") {
            options.sync_output = true;
        } else if (arg == "--go-fd" && i + 1 < argc) {
            char* end = nullptr;
            const long fd = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || fd < 0 || fd > 1024) {
                output = nullptr;
                break;
            }
            go_fd = static_cast<int>(fd);
        } else if (output == nullptr && !arg.empty() && arg[0] != '-') {
            output = argv[i];
        } else {
            output = nullptr;
            break;
        }
    }
    if (output == nullptr) {
        std::fprintf(stderr, "usage: veltrano-sort [--sync] [--go-fd N] OUTPUT_PATH\n");
        return kExitUsage;
    }
    // A run that is cancelled stops us with SIGTERM: the old table stays, and so that
    // nothing is left behind the new one goes.
    static veltrano::UnfinishedTable unfinished;
    options.unfinished = &unfinished;
    veltrano::platform::end_on_interrupt([] {
        unfinished.mutex.lock();  // held until the end: no new file and no rename after this
        if (!unfinished.path.empty()) ::unlink(unfinished.path.c_str());
    });
    if (go_fd >= 0 && !told_to_go(go_fd)) return 0;
    // A file size limit then fails the write with its reason instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
    const veltrano::TableSortResult result = veltrano::sort_table(STDIN_FILENO, output, options);
    if (result.status_code != 0) std::fprintf(stderr, "%s\n", result.message.c_str());
    return result.status_code;
}
