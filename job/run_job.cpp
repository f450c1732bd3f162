#include "job/run_job.h"

#include "job/folder_names.h"
#include "platform/output_file.h"
#include "platform/system_file.h"
#include "sorter/table_sort.h"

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

// The files the sort step writes beside the table: every one is checked before any
// of them changes, then mdl.bat is written.
bool write_sort_step(const RunContext& context, RunResult& result) {
    std::string reason;
    if (!check_sorted_output(context.path(Output::table), reason)) {
        result.fail(Status::cannot_write_file,
                    cannot_write_message(context.path(Output::table), reason));
        return false;
    }
    if (!platform::write_text_file(
            context.path(Output::batch),
            batch_line(context.path(Output::records), context.path(Output::table)) + "\r\n",
            reason)) {
        result.fail(Status::cannot_write_file,
                    cannot_write_message(context.path(Output::batch), reason));
        return false;
    }
    return true;
}

// The end of a successful run: mdl.bat, then the sort is let go. A sort that could
// not start leaves mdl.bat as it was.
void finish_sort_step(const RunContext& context, const std::string& sort_failure, SortJob& sort,
                      RecordFile&& records, RunResult& result) {
    if (!sort.started()) {
        result.fail(Status::cannot_start_sort, sort_failure);
        return;
    }
    if (write_sort_step(context, result)) sort.let_go(std::move(records), result);
}

// The end of a successful run that sorts here: mdl.bat, then the table from the record
// file, read from its start through the same open file as a sort process would.
void sort_step_here(const RunContext& context, RunObserver& observer, RecordFile& records,
                    RunResult& result) {
    if (!write_sort_step(context, result)) return;
    if (!records.rewind()) {
        result.fail(Status::cannot_write_file,
                    cannot_write_message(records.path(), records.reason()));
        return;
    }
    TableSortOptions options;
    options.cancel_requested = [&observer] { return observer.cancel_requested(); };
    const TableSortResult sorted =
        sort_table(records.file().get(), context.path(Output::table), options);
    if (sorted.status_code == static_cast<int>(Status::cancelled)) {
        result.fail(Status::cancelled, kMsgCancelled);
    } else if (sorted.status_code != 0) {
        // A message that found no memory is built from the reason alone, as the sort
        // program says it.
        const std::string reason = platform::error_text(sorted.error);
        result.fail(Status::cannot_write_file,
                    !sorted.message.empty() ? sorted.message
                    : sorted.reading        ? cannot_read_message("(standard input)", reason)
                                     : cannot_write_message(context.path(Output::table), reason));
    }
}

}  // namespace

JobResult run_conversion(const RunContext& context, RunObserver& observer,
                         const RunOptions& options) {
    observer.run_started();
    JobResult job;
    RunResult& result = job.result;
    InputFile input;
    RecordFile records;
    if (!batch_line_can_name(context.path(Output::records)) ||
        !batch_line_can_name(context.path(Output::table))) {
        result.fail(Status::cannot_write_file,
                    cannot_write_message(on_one_line(context.path(Output::batch)),
                                         "its folder's path holds \", CR or LF, which mdl.bat "
                                         "cannot name safely"));
    } else if (!input.open(context.input_path)) {
        result.fail(Status::cannot_read_input,
                    cannot_read_message(context.input_path, input.reason()));
    } else if (!records.open(context.path(Output::records), options.lock_wait,
                             [&observer] { return observer.cancel_requested(); })) {
        if (observer.cancel_requested()) {
            result.fail(Status::cancelled, kMsgCancelled);
        } else {
            result.fail(Status::cannot_write_file,
                        cannot_write_message(context.path(Output::records), records.reason()));
        }
    } else {
        // Started now, the sort's start-up runs beside the conversion; it waits, reading
        // nothing, until the run lets it go.
        std::string sort_failure;
        const std::string sorter =
            options.sort_here ? std::string() : sorter_to_start(options, sort_failure);
        SortJob sort;
        if (!sorter.empty()) {
            sort = SortJob::start(table_sort(sorter, context.path(Output::table)), records,
                                  context.path(Output::table), sort_failure);
        }
        input.read_ahead(InputFile::kReadAheadBlock);
        result = convert(input, input.length(), context.input_path, records,
                         context.path(Output::records), observer, options.decode, options.notes,
                         options.choice);
        input.close();
        // A cancel that comes after the last load of the input still counts.
        if (result.ok() && observer.cancel_requested())
            result.fail(Status::cancelled, kMsgCancelled);
        if (result.ok() && options.sort_here) {
            sort_step_here(context, observer, records, result);
        } else if (result.ok()) {
            finish_sort_step(context, sort_failure, sort, std::move(records), result);
        }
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
                    cannot_write_message(context.path(Output::records), records.reason()));
    }
    observer.run_finished();
    return job;
}

}  // namespace veltrano
