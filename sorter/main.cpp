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
#include <new>
#include <string>

#include "status.h"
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

// The sort's failure line built without allocating; no output means the input failed.
void say_failure(const char* output, int error) {
    if (output == nullptr) {
        std::fprintf(stderr, "%s(standard input) (%s)\n", veltrano::kMsgCannotRead,
                     std::strerror(error));
    } else {
        std::fprintf(stderr, "%s%s (%s)\n", veltrano::kMsgCannotWrite, output,
                     std::strerror(error));
    }
}

// The last argument, the output path of every valid command line.
const char* output_argument(int argc, char** argv) {
    return argc > 1 ? argv[argc - 1] : "(no output)";
}

int sort_main(int argc, char** argv) {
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
    if (go_fd >= 0 && !told_to_go(go_fd)) return 0;
    // A file size limit then fails the write with its reason instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
    const veltrano::TableSortResult result = veltrano::sort_table(STDIN_FILENO, output, options);
    if (result.status_code != 0 && !result.message.empty()) {
        std::fprintf(stderr, "%s\n", result.message.c_str());
    } else if (result.status_code != 0) {
        say_failure(result.reading ? nullptr : output, result.error);
    }
    return result.status_code;
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever runs out of memory ends the sort with its status, never with an abort.
    try {
        return sort_main(argc, argv);
    } catch (const std::bad_alloc&) {
        say_failure(output_argument(argc, argv), ENOMEM);
        return static_cast<int>(veltrano::Status::cannot_write_file);
    }
}
