// veltrano-sort OUTPUT_PATH: sorts the record file on standard input into
// OUTPUT_PATH in table order (see table_sort.h). Exit 0, or 11 with one line on
// standard error.
#include <unistd.h>
#include <csignal>
#include <cstdio>

#include "table_sort.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: veltrano-sort OUTPUT_PATH\n");
        return 64;
    }
    // A file size limit then fails the write with its reason instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
    const veltrano::TableSortResult result = veltrano::sort_table(STDIN_FILENO, argv[1]);
    if (result.status_code != 0) std::fprintf(stderr, "%s\n", result.message.c_str());
    return result.status_code;
}
