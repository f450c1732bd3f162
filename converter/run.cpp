/*
 * Runs a conversion from a file or from bytes in memory; both hand Conversion a source, a sink and
 * an observer and turn its Outcome into a status, a message and a warning. The file run goes on to
 * the batch file and the sort only after a successful conversion. A failing step stores its status
 * in the context and skips the steps that depend on it, but the files are still closed and the
 * normal pointer shown.
 */
#include "run.h"

#include "conversion.h"
#include "run_files.h"
#include "sort_step.h"

namespace veltrano {
namespace {

void set_status(RunContext& context, Status status, std::string message) {
    context.status_message = std::move(message);
    context.status_code = static_cast<std::int16_t>(status);
}

// The end of a successful run: mdl.bat, then the sort. Returns the sort's pid or 0.
pid_t start_sort_step(RunContext& context, RecordFile& records) {
    // Look for sort before writing anything, so a missing sort leaves mdl.bat as it was.
    const std::string sort_path = find_on_path("sort");
    if (sort_path.empty()) {
        set_status(context, Status::cannot_start_sort,
                   std::string(kMsgCannotStartSort) + "no executable sort on PATH");
        return 0;
    }
    // Every file the sort step writes is checked before any of them changes.
    std::string reason;
    if (!check_sorted_output(context.sorted_file_path, reason)) {
        set_status(context, Status::cannot_write_file,
                   kMsgCannotWrite + context.sorted_file_path + " (" + reason + ")");
        return 0;
    }
    if (!write_text_file(context.batch_path,
                         batch_line(context.record_file_path, context.sorted_file_path) + "\r\n",
                         reason)) {
        set_status(context, Status::cannot_write_file,
                   kMsgCannotWrite + context.batch_path + " (" + reason + ")");
        return 0;
    }
    // The sort gets the open descriptor, not the path, and the conversion has left its position at
    // the end, so it must go back to the start first.
    if (!records.rewind()) {
        set_status(context, Status::cannot_write_file,
                   kMsgCannotWrite + context.record_file_path + " (" + records.reason() + ")");
        return 0;
    }
    const SortStart sort = start_sort(sort_path, records.fd(), context.sorted_file_path);
    if (sort.pid == 0) {
        set_status(context, Status::cannot_start_sort,
                   kMsgCannotStartSort + sort_path + " (" + sort.reason + ")");
    }
    // Still 0 when the start failed, with the status already set; otherwise the sort may still be
    // running.
    return sort.pid;
}

}  // namespace

pid_t run_conversion(RunContext& context, RunObserver& observer) {
    context.status_code = 0;
    context.status_message.clear();
    context.warning.clear();
    observer.show_busy_pointer();

    pid_t sort_pid = 0;
    InputFile input;
    RecordFile records;
    // The input is opened first, so an unreadable one leaves the record file of an earlier run
    // alone.
    if (!input.open(context.input_path)) {
        set_status(context, Status::cannot_read_input,
                   kMsgCannotRead + context.input_path + " (" + input.reason() + ")");
    } else if (!records.open(context.record_file_path)) {
        set_status(context, Status::cannot_write_file,
                   kMsgCannotWrite + context.record_file_path + " (" + records.reason() + ")");
    } else {
        input.read_ahead(InputFile::kReadAheadBlock);
        Conversion conversion(input, input.length(), context.input_path, records,
                              context.record_file_path, observer);
        Outcome outcome = conversion.run();
        input.close();
        if (outcome.status != Status::ok) {
            set_status(context, outcome.status, std::move(outcome.message));
        } else {
            if (outcome.time_wrapped) context.warning = kWarnTimeWrap;
            sort_pid = start_sort_step(context, records);
        }
    }
    // The sort keeps its own copy of the record file, and with it the lock.
    if (!records.close() && context.status_code == 0) {
        // close runs whatever the status, but its failure is reported only when no earlier error
        // holds the status. A sort already started keeps its pid in sort_pid, so the caller can
        // still reap it beside this error.
        set_status(context, Status::cannot_write_file,
                   kMsgCannotWrite + context.record_file_path + " (" + records.reason() + ")");
    }
    // Needed when the record file could not be opened and the input still is; after a conversion
    // this is a second close.
    input.close();
    observer.show_normal_pointer();
    return sort_pid;
}

MemoryRun convert_in_memory(std::string_view midi_bytes, RunObserver* observer) {
    // Declared before the conversion, which may use it until run returns.
    SilentObserver silent;
    MemorySource input(midi_bytes);
    StringSink records;
    Conversion conversion(input, static_cast<std::int64_t>(midi_bytes.size()), "(memory)", records,
                          "(memory)", observer != nullptr ? *observer : silent);
    Outcome outcome = conversion.run();
    MemoryRun run;
    run.status_code = static_cast<std::int16_t>(outcome.status);
    run.status_message = std::move(outcome.message);
    if (outcome.status == Status::ok && outcome.time_wrapped) run.warning = kWarnTimeWrap;
    // Handed over after a failure too, so records may then hold only part of the output;
    // status_code tells the two apart.
    run.records = std::move(records.text);
    return run;
}

}  // namespace veltrano
