#include "job/run_job.h"

#include "platform/output_file.h"
#include "platform/system_file.h"

namespace veltrano {
namespace {

// The sorter by the options' path or beside the program; "" with `failure` set when
// there is none to start.
std::string sorter_to_start(const RunOptions& options, std::string& failure) {
    if (!options.sorter_path.empty()) {
        if (platform::may_execute(options.sorter_path)) return options.sorter_path;
        failure = cannot_start_sort_message(options.sorter_path,
                                            platform::error_text(platform::last_error()));
        return {};
    }
    std::string looked_in;
    std::string sorter = find_sorter(looked_in);
    if (sorter.empty())
        failure = cannot_start_sort_message(kSorterName, "not found in " + looked_in);
    return sorter;
}

// The end of a successful run: mdl.bat, then the sort is let go. Every file it writes
// is checked before any of them changes, and a sort that could not start leaves
// mdl.bat as it was.
void finish_sort_step(const RunContext& context, const std::string& sort_failure, SortJob& sort,
                      RecordFile&& records, RunResult& result) {
    if (!sort.started()) {
        result.fail(Status::cannot_start_sort, sort_failure);
        return;
    }
    std::string reason;
    if (!check_sorted_output(context.sorted_file_path, reason)) {
        result.fail(Status::cannot_write_file,
                    cannot_write_message(context.sorted_file_path, reason));
        return;
    }
    if (!platform::write_text_file(
            context.batch_path,
            batch_line(context.record_file_path, context.sorted_file_path) + "\r\n", reason)) {
        result.fail(Status::cannot_write_file, cannot_write_message(context.batch_path, reason));
        return;
    }
    sort.let_go(std::move(records), result);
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
    } else if (!records.open(context.record_file_path, options.lock_wait,
                             [&observer] { return observer.cancel_requested(); })) {
        if (observer.cancel_requested()) {
            result.fail(Status::cancelled, kMsgCancelled);
        } else {
            result.fail(Status::cannot_write_file,
                        cannot_write_message(context.record_file_path, records.reason()));
        }
    } else {
        // Started now, the sort's start-up runs beside the conversion; it waits, reading
        // nothing, until the run lets it go.
        std::string sort_failure;
        const std::string sorter = sorter_to_start(options, sort_failure);
        SortJob sort;
        if (!sorter.empty()) {
            sort = SortJob::start(table_sort(sorter, context.sorted_file_path), records,
                                  context.sorted_file_path, sort_failure);
        }
        input.read_ahead(InputFile::kReadAheadBlock);
        result =
            convert(input, input.length(), context.input_path, records, context.record_file_path,
                    observer, options.decode, options.notes, options.choice);
        input.close();
        // A cancel that comes after the last load of the input still counts.
        if (result.ok() && observer.cancel_requested())
            result.fail(Status::cancelled, kMsgCancelled);
        if (result.ok()) finish_sort_step(context, sort_failure, sort, std::move(records), result);
        if (result.ok() && observer.cancel_requested()) {
            sort.cancel();
            const RunResult sorted = sort.wait();
            if (!sorted.ok()) result.fail(sorted.status, sorted.message);
        }
        if (result.ok()) {
            job.sort = std::move(sort);
        } else {
            // Not let go, it ends at once without writing; a failed run leaves nothing
            // running behind it.
            sort.wait();
        }
    }
    if (!records.close() && result.ok()) {
        result.fail(Status::cannot_write_file,
                    cannot_write_message(context.record_file_path, records.reason()));
    }
    observer.run_finished();
    return job;
}

}  // namespace veltrano
