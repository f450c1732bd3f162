#include "run_job.h"

namespace veltrano {
namespace {

// The end of a successful run: mdl.bat, then the sort.
SortJob start_sort_step(const RunContext& context, RecordFile&& records, RunResult& result) {
    // Look for sort before writing anything, so a missing sort leaves mdl.bat as it was.
    const std::string sort_path = find_on_path("sort");
    if (sort_path.empty()) {
        result.fail(Status::cannot_start_sort,
                    std::string(kMsgCannotStartSort) + "no executable sort on PATH");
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
    return SortJob::start(byte_order_sort(sort_path, context.sorted_file_path), std::move(records),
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
        if (result.ok()) job.sort = start_sort_step(context, std::move(records), result);
    }
    if (!records.close() && result.ok()) {
        result.fail(Status::cannot_write_file,
                    cannot_write_message(context.record_file_path, records.reason()));
    }
    observer.run_finished();
    return job;
}

}  // namespace veltrano
