// veltrano-sort [--sync] [--go-fd N] OUTPUT_PATH: sorts the record file on standard
// input into OUTPUT_PATH in table order (see table_sort.h). Exit 0, or 11 with one line
// on standard error. --sync puts the table on the disk (fsync) before the rename.
// --go-fd N: started beside a run, it first waits for one byte 'y' on descriptor N;
// when N closes without it (the run failed, or ended), it ends at once, writing nothing.
#include <cstdio>
#include <string>
#include <vector>

#include "system_file.h"
#include "system_process.h"
#include "table_sort.h"

namespace {

constexpr int kExitUsage = 64;

bool told_to_go(veltrano::platform::NativeHandle handle) {
    const veltrano::platform::File go(handle);
    char byte = 0;
    std::size_t got = 0;
    return go.read(&byte, 1, got) && got == 1 && byte == 'y';
}

}  // namespace

int main(int argc, char** argv) {
    namespace platform = veltrano::platform;
    const std::vector<std::string> args = platform::program_arguments(argc, argv);
    veltrano::TableSortOptions options;
    platform::NativeHandle go = platform::kNoHandle;
    const std::string* output = nullptr;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--sync") {
            options.sync_output = true;
        } else if (arg == "--go-fd" && i + 1 < args.size()) {
            go = platform::handle_from_number(args[++i]);
            if (go == platform::kNoHandle) {
                output = nullptr;
                break;
            }
        } else if (output == nullptr && !arg.empty() && arg[0] != '-') {
            output = &args[i];
        } else {
            output = nullptr;
            break;
        }
    }
    if (output == nullptr) {
        std::fprintf(stderr, "usage: veltrano-sort [--sync] [--go-fd N] OUTPUT_PATH\n");
        return kExitUsage;
    }
    if (go != platform::kNoHandle && !told_to_go(go)) return 0;
    platform::ignore_file_size_signal();
    const veltrano::TableSortResult result = veltrano::sort_table(
        platform::standard_handle(platform::StandardStream::input), *output, options);
    if (result.status_code != 0) std::fprintf(stderr, "%s\n", result.message.c_str());
    return result.status_code;
}
