#include "job/run_job.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "job/folder_names.h"
#include "platform/output_file.h"
#include "platform/shared_memory.h"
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

// mdl.bat is written beside the old one, for the sort to put in place right after the
// table. Every file is checked before any of them changes, and a run or sort that fails
// leaves mdl.bat as it was.
bool write_batch_unplaced(const RunContext& context, SortJob::WithTable& placed,
                          RunResult& result) {
    std::string reason;
    if (!check_sorted_output(context.path(Output::table), reason)) {
        result.fail(Status::cannot_write_file,
                    cannot_write_message(context.path(Output::table), reason));
        return false;
    }
    const std::string line =
        batch_line(context.path(Output::records), context.path(Output::table)) + "\r\n";
    platform::OutputFile batch;
    // Named from the start: another process renames it.
    batch.name_from_start();
    placed = {{}, platform::replacement_target(context.path(Output::batch))};
    bool written = batch.open(context.path(Output::batch), platform::OutputFile::Mode::replace) &&
                   batch.write(line.data(), line.size());
    // A device or pipe has no file to put in place: it is written now.
    if (written)
        written = batch.temp_path().empty() ? batch.commit() : batch.close_unplaced(placed.temp);
    if (!written) {
        result.fail(Status::cannot_write_file,
                    cannot_write_message(context.path(Output::batch), batch.reason()));
        return false;
    }
    return true;
}

// The run's cells into the shared list its sort counts while the run goes on: written
// through the system, then published as the list's length.
class SharedCells final : public CellSink {
  public:
    explicit SharedCells(const platform::SharedMemory& memory)
        : memory_(memory), capacity_((memory.size() - SharedCellList::kCellsAt) / 4) {}
    bool take(const std::uint32_t* cells, std::size_t count) override {
        if (count > capacity_ - listed_ ||
            !memory_.write_at(SharedCellList::kCellsAt + listed_ * 4, cells, count * 4))
            return false;
        listed_ += count;
        auto* published =
            reinterpret_cast<std::uint64_t*>(memory_.data() + SharedCellList::kPublishedAt);
        __atomic_store_n(published, std::uint64_t{listed_}, __ATOMIC_RELEASE);
        return true;
    }

  private:
    const platform::SharedMemory& memory_;
    std::size_t capacity_;
    std::size_t listed_ = 0;
};

// The end of a successful run: mdl.bat beside the old one, then the sort is let go and
// puts both in place, the table first.
void finish_sort_step(const RunContext& context, const std::string& sort_failure, SortJob& sort,
                      RecordFile&& records, bool counted, RunResult& result) {
    if (!sort.started()) {
        result.fail(Status::cannot_start_sort, sort_failure);
        return;
    }
    SortJob::WithTable placed;
    if (write_batch_unplaced(context, placed, result))
        sort.let_go(std::move(records), result, std::move(placed), counted);
}

// The end of a successful run that sorts here: as a sort process would, the table from
// the record file read from its start through the same open file, then mdl.bat.
void sort_step_here(const RunContext& context, RunObserver& observer, RecordFile& records,
                    RunResult& result) {
    SortJob::WithTable placed;
    if (!write_batch_unplaced(context, placed, result)) return;
    TableSortOptions options;
    options.batch = {placed.temp, placed.target};
    if (!records.rewind()) {
        result.fail(Status::cannot_write_file,
                    cannot_write_message(records.path(), records.reason()));
        if (!placed.temp.empty()) platform::remove_file(placed.temp);
        return;
    }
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
        // The run lists its records' cells for the sort, which then need not read them
        // again. Shared memory that cannot be had costs only speed: the sort reads.
        platform::SharedMemory shared;
        const bool sharing =
            !sorter.empty() && shared.make(SharedCellList::bytes_for(SharedCellList::capacity_for(
                                   static_cast<std::uint64_t>(input.length()))));
        if (!sorter.empty()) {
            sort = SortJob::start(table_sort(sorter, context.path(Output::table), sharing), records,
                                  context.path(Output::table), sort_failure, shared.handle());
        }
        // With no sort to read them the cells are not listed, and their descriptor is free.
        std::unique_ptr<SharedCells> shared_cells;
        RecordCells cells;
        if (sharing && sort.started()) {
            shared_cells = std::make_unique<SharedCells>(shared);
            cells.sink = shared_cells.get();
        } else {
            shared = platform::SharedMemory();
        }
        input.read_ahead(InputFile::kReadAheadBlock);
        // Under a tight memory limit the conversion's buffers may not be had: the record
        // file then cannot be written whole.
        DecodeOptions decode = options.decode;
        ScratchSpill spill;
        if (options.choice.top_voice && options.notes == nullptr && decode.spill == nullptr &&
            spill.open(context.path(Output::records)))
            decode.spill = &spill;
        try {
            result = convert(input, input.length(), context.input_path, records,
                             context.path(Output::records), observer, decode, options.notes,
                             options.choice, cells.sink != nullptr ? &cells : nullptr);
        } catch (const std::bad_alloc&) {
            result.fail(
                Status::cannot_write_file,
                cannot_write_message(context.path(Output::records), platform::error_text(ENOMEM)));
        }
        input.close();
        spill.close();
        if (cells.complete) {
            const std::uint64_t listed = cells.listed;
            std::memcpy(shared.data() + SharedCellList::kListedAt, &listed, sizeof listed);
        }
        // A cancel that comes after the last load of the input still counts.
        if (result.ok() && observer.cancel_requested())
            result.fail(Status::cancelled, kMsgCancelled);
        if (result.ok() && options.sort_here) {
            sort_step_here(context, observer, records, result);
        } else if (result.ok()) {
            finish_sort_step(context, sort_failure, sort, std::move(records), cells.complete,
                             result);
        }
        if (result.ok() && observer.cancel_requested()) {
            sort.cancel();
            // A sort that the same interrupt ended first was cancelled too.
            const RunResult sorted = sort.wait([] { return true; });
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
