// veltrano-sort [--sync] [--go-fd N] OUTPUT_PATH: sorts the record file on standard
// input into OUTPUT_PATH in table order (see table_sort.h). Exit 0, or 11 with one line
// on standard error. --sync puts the table on the disk (fsync) before the rename.
// --go-fd N: started beside a run, it first waits for one byte 'y' on descriptor N;
// when N closes without it (the run failed, or ended), it ends at once, writing nothing.
// On Windows, --answer-fd M: once told to go it takes the record file's lock of its own,
// held until it ends, and says so with one byte on M.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "converter/status.h"
#include "platform/interrupt.h"
#include "platform/system_file.h"
#include "platform/system_process.h"
#include "sorter/table_sort.h"

namespace {

constexpr int kExitUsage = 64;

bool told_to_go(veltrano::platform::NativeHandle handle) {
    const veltrano::platform::File go(handle);
    char byte = 0;
    std::size_t got = 0;
    return go.read(&byte, 1, got) && got == 1 && byte == 'y';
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
    namespace platform = veltrano::platform;
    const std::vector<std::string> args = platform::program_arguments(argc, argv);
    veltrano::TableSortOptions options;
    platform::NativeHandle go = platform::kNoHandle;
#ifdef _WIN32
    platform::NativeHandle answer = platform::kNoHandle;
#endif
    const char* output = nullptr;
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
#ifdef _WIN32
        } else if (arg == "--answer-fd" && i + 1 < args.size()) {
            answer = platform::handle_from_number(args[++i]);
            if (answer == platform::kNoHandle) {
                output = nullptr;
                break;
            }
#endif
        } else if (output == nullptr && !arg.empty() && arg[0] != '-') {
            output = args[i].c_str();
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
    // nothing is left behind, the new one goes.
    static veltrano::UnfinishedTable unfinished;
    options.unfinished = &unfinished;
    platform::end_on_interrupt([] {
        unfinished.mutex.lock();  // held to the end: no new file and no rename after this
        if (!unfinished.path.empty()) platform::remove_file(unfinished.path);
    });
    if (go != platform::kNoHandle && !told_to_go(go)) return 0;
#ifdef _WIN32
    // A Windows lock ends with the process that took it, and the run may end before
    // this sort (--no-wait): the sort holds a lock of its own until it ends, and says so.
    platform::FileLock lock;
    if (answer != platform::kNoHandle) {
        const platform::File answering(answer);
        const platform::File::Lock taken = lock.take_sort(
            platform::standard_handle(platform::StandardStream::input), std::chrono::seconds(10));
        if (taken != platform::File::Lock::taken) {
            say_failure(nullptr,
                        taken == platform::File::Lock::busy ? EAGAIN : platform::last_error());
            return static_cast<int>(veltrano::Status::cannot_write_file);
        }
        platform::send_byte(answering, 'l');
    }
#endif
    platform::ignore_file_size_signal();
    const veltrano::TableSortResult result = veltrano::sort_table(
        platform::standard_handle(platform::StandardStream::input), output, options);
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
