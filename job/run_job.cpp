#include "run_job.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace veltrano {
namespace {

// The end of a successful run: mdl.bat, then the sort.
SortJob start_sort_step(const RunContext& context, const RunOptions& options, RecordFile&& records,
                        RunResult& result) {
    // Look for the sorter before writing anything, so a missing one leaves mdl.bat as it was.
    std::string sorter = options.sorter_path;
    if (sorter.empty()) {
        std::string looked_in;
        sorter = find_sorter(looked_in);
        if (sorter.empty()) {
            result.fail(Status::cannot_start_sort,
                        cannot_start_sort_message(kSorterName, "not found in " + looked_in));
            return {};
        }
    } else if (access(sorter.c_str(), X_OK) != 0) {
        result.fail(Status::cannot_start_sort,
                    cannot_start_sort_message(sorter, std::strerror(errno)));
        return {};
    }
    // Every file the sort step writes is checked before any of them changes.
    std::string reason;
    if (!check_sorted_output(context.sorted_file_path, reason)) {
        result.fail(Status::cannot_write_file,
                    cannot_write_message(context.sorted_file_path, reason));
        return {};
    }
    if (!write_text_file(context.batch_path,
                         batch_line(context.record_file_path, context.sorted_file_path) + "\r\n",
                         reason)) {
        result.fail(Status::cannot_write_file, cannot_write_message(context.batch_path, reason));
        return {};
    }
    if (!records.rewind()) {
        result.fail(Status::cannot_write_file,
                    cannot_write_message(context.record_file_path, records.reason()));
        return {};
    }
    return SortJob::start(table_sort(sorter, context.sorted_file_path), std::move(records),
                          context.sorted_file_path, result);
}

}  // namespace

JobResult run_conversion(const RunContext& context, RunObserver& observer,
                         const RunOptions& options) {
    observer.run_started();
    JobResult job;
    RunResult& result = job.result;
    InputFile input;
    RecordFile records;
    if (!input.open(context.input_path)) {
        result.fail(Status::cannot_read_input,
                    cannot_read_message(context.input_path, input.reason()));
    } else if (!records.open(context.record_file_path, options.lock_wait)) {
        result.fail(Status::cannot_write_file,
                    cannot_write_message(context.record_file_path, records.reason()));
    } else {
        input.read_ahead(InputFile::kReadAheadBlock);
        result = convert(input, input.length(), context.input_path, records,
                         context.record_file_path, observer, options.decode, options.notes);
        input.close();
        if (result.ok()) job.sort = start_sort_step(context, options, std::move(records), result);
    }
    if (!records.close() && result.ok()) {
        result.fail(Status::cannot_write_file,
                    cannot_write_message(context.record_file_path, records.reason()));
    }
    observer.run_finished();
    return job;
}

}  // namespace veltrano
