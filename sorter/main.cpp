// veltrano-sort [--sync] [--go-fd N] OUTPUT_PATH: sorts the record file on standard
// input into OUTPUT_PATH in table order (see table_sort.h). Exit 0, or 11 with one line
// on standard error. --sync puts the table on the disk (fsync) before the rename.
// --go-fd N: started beside a run, it first waits for one byte 'y' on descriptor N;
// when N closes without it (the run failed, or ended), it ends at once, writing nothing.
// On Windows, --answer-fd M: once told to go it takes the record file's lock of its own,
// held until it ends, and says so with one byte on M.
// --cells-fd C: shared memory in which the run lists every record's cell; a go of 'c'
// instead of 'y' says the list describes the record file whole, and the table is
// written from it unless the file disagrees with it.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "converter/status.h"
#include "platform/interrupt.h"
#include "platform/lock_handover.h"
#include "platform/shared_memory.h"
#include "platform/system_file.h"
#include "platform/system_process.h"
#include "sorter/cell_counter.h"
#include "sorter/table_sort.h"

namespace {

constexpr int kExitUsage = 64;

// The go: 'y' (or 'c': the list of cells is whole), then optionally a file's hidden name and
// its target, each ended by a zero byte, read until the run closes the pipe. Anything
// else, or nothing, is no go.
bool told_to_go(veltrano::platform::NativeHandle handle, veltrano::PlacedWithTable& batch,
                bool& counted) {
    const veltrano::platform::File go(handle);
    std::string said;
    char buffer[512];
    std::size_t got = 0;
    while (go.read(buffer, sizeof buffer, got) && got > 0) {
        said.append(buffer, got);
        if (said.size() > 65536) return false;
    }
    if (said.empty() || (said[0] != 'y' && said[0] != 'c')) return false;
    counted = said[0] == 'c';
    if (said.size() == 1) return true;
    const std::size_t end_of_temp = said.find('\0', 1);
    if (end_of_temp == std::string::npos || end_of_temp == 1 || said.back() != '\0' ||
        said.find('\0', end_of_temp + 1) != said.size() - 1 || said.size() == end_of_temp + 2)
        return false;
    batch.temp = said.substr(1, end_of_temp - 1);
    batch.target = said.substr(end_of_temp + 1, said.size() - end_of_temp - 2);
    return true;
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
    platform::NativeHandle cells_handle = platform::kNoHandle;
    platform::SortLockHold lock;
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
        } else if (arg == "--cells-fd" && i + 1 < args.size()) {
            cells_handle = platform::handle_from_number(args[++i]);
            if (cells_handle == platform::kNoHandle) {
                output = nullptr;
                break;
            }
        } else if (platform::SortLockHold::is_option(arg) && i + 1 < args.size()) {
            if (!lock.take_option(args[++i])) {
                output = nullptr;
                break;
            }
        } else if (output == nullptr && !arg.empty() && arg[0] != '-') {
            output = args[i].c_str();
        } else {
            output = nullptr;
            break;
        }
    }
    if (output == nullptr) {
        std::fprintf(stderr,
                     "usage: veltrano-sort [--sync] [--go-fd N [--cells-fd C]] OUTPUT_PATH\n");
        return kExitUsage;
    }
    // Counted while the run goes on; cells that cannot be had cost only speed.
    platform::SharedMemory cells;
    std::unique_ptr<veltrano::table_sort::CellCounter> counter;
    if (cells_handle != platform::kNoHandle && cells.open(cells_handle))
        counter = std::make_unique<veltrano::table_sort::CellCounter>(cells);
    veltrano::CountedRecords counted_records;
    // The readers' stacks are small and share one heap, so that what a memory limit
    // leaves goes to the table.
    platform::keep_threads_small(std::size_t{512} << 10);
    // A run that is cancelled stops us with SIGTERM: the old table stays, and so that
    // nothing is left behind, the new one goes.
    static veltrano::UnfinishedTable unfinished;
    options.unfinished = &unfinished;
    platform::end_on_interrupt([] {
        unfinished.mutex.lock();  // held to the end: no new file and no rename after this
        if (!unfinished.path.empty()) platform::remove_file(unfinished.path);
        if (!unfinished.batch_path.empty()) platform::remove_file(unfinished.batch_path);
    });
    if (go != platform::kNoHandle) {
        bool counted = false;
        if (!told_to_go(go, options.batch, counted)) return 0;
        if (counted && counter != nullptr && counter->finish(counted_records))
            options.counted = &counted_records;
        // Ours from now on: put in place with the table, or removed.
        const std::lock_guard<std::mutex> hold(unfinished.mutex);
        unfinished.batch_path = options.batch.temp;
    }
    // Where the run may end before this sort (--no-wait), the sort holds a lock of its
    // own until it ends.
    const platform::File::Lock taken = lock.hold(platform::kLockWait);
    if (taken != platform::File::Lock::taken) {
        say_failure(nullptr, taken == platform::File::Lock::busy ? EAGAIN : platform::last_error());
        return static_cast<int>(veltrano::Status::cannot_write_file);
    }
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
