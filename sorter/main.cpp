// veltrano-sort [--sync] OUTPUT_PATH: sorts the record file on standard input into
// OUTPUT_PATH in table order (see table_sort.h). Exit 0, or 11 with one line on
// standard error. --sync puts the table on the disk (fsync) before the rename.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "table_sort.h"

int main(int argc, char** argv) {
    veltrano::TableSortOptions options;
    int first = 1;
    if (argc == 3 && std::strcmp(argv[1], "--sync") == 0) {
        options.sync_output = true;
        first = 2;
    }
    if (argc != first + 1) {
        std::fprintf(stderr, "usage: veltrano-sort [--sync] OUTPUT_PATH\n");
        return 64;
    }
    // A file size limit then fails the write with its reason instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
    const veltrano::TableSortResult result =
        veltrano::sort_table(STDIN_FILENO, argv[first], options);
    if (result.status_code != 0) std::fprintf(stderr, "%s\n", result.message.c_str());
    return result.status_code;
}
