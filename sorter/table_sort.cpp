#include "sorter/table_sort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include "converter/record_writer.h"
#include "converter/status.h"
#include "platform/output_file.h"
#include "platform/system_file.h"
#include "sorter/band_writer.h"
#include "sorter/general_lines.h"
#include "sorter/sort_io.h"
#include "sorter/table_reader.h"
#include "table_order/key_table.h"
#include "table_order/table_lines.h"

namespace veltrano {

using namespace table_sort;

namespace {

// The table from records counted without reading them, said to describe the input
// whole: false, with nothing written, when the input is not what they describe (a
// size, a first or a last line that differs); the input is then read instead.
bool write_counted(const platform::File& input, std::uint64_t input_start,
                   std::uint64_t input_bytes, const CountedRecords& counted,
                   const platform::File& table, Fault& fault) {
    const std::string first = std::string(kTrackLine) + "\r\n";
    const std::string last = std::string(kClosingRecord) + "\r\n";
    if (input_bytes < first.size() + last.size() ||
        counted.record_bytes + first.size() != input_bytes)
        return false;
    char read[64];
    std::size_t got = 0;
    if (!input.read_at(input_start, read, first.size(), got) || got != first.size() ||
        first.compare(0, first.size(), read, got) != 0)
        return false;
    if (!input.read_at(input_start + input_bytes - last.size(), read, last.size(), got) ||
        got != last.size() || last.compare(0, last.size(), read, got) != 0)
        return false;
    // The track line, the one line the records leave out, sorts after every record.
    Writer out(table, fault);
    if (counted.counts->listing()) {
        table_order::HeldLines general;
        general.add(first.data(), first.size() - 1);
        general.sort();
        table_order::write_table(*counted.counts, general, out);
    } else if (write_records_in_bands(*counted.counts, out, fault)) {
        if (out.write(first.data(), first.size())) out.flush();
    }
    return true;
}

}  // namespace

TableSortResult sort_table(platform::NativeHandle input_handle, const std::string& output_path,
                           const TableSortOptions& options) {
    // Borrowed: the caller keeps and closes its input.
    struct Borrowed {
        platform::File file;
        ~Borrowed() { file.release(); }
    } input{platform::File(input_handle)};
    Fault fault;
    fault.cancel_requested = &options.cancel_requested;
    platform::OutputFile table;
    if (!options.unnamed_temp) table.name_from_start();
    std::unique_lock<std::mutex> unfinished;
    if (options.unfinished != nullptr) unfinished = std::unique_lock(options.unfinished->mutex);
    // A regular file can be read again from where it started.
    platform::FileInfo input_info;
    std::uint64_t input_start = 0;
    const bool rereadable = input.file.info(input_info) &&
                            input_info.kind == platform::FileKind::regular &&
                            input.file.position(input_start);
    // The plans, the first the fastest: several readers and large buffers cost memory
    // that a limit may not leave, and the last needs little more than the note table.
    TableSortOptions plans[] = {options, options, options};
    plans[1].max_readers = 1;
    plans[1].read_block_bytes = std::min<std::size_t>(options.read_block_bytes, 1 << 20);
    plans[1].general_budget_bytes = std::min<std::size_t>(options.general_budget_bytes, 4 << 20);
    plans[2].max_readers = 1;
    plans[2].read_block_bytes = std::min<std::size_t>(options.read_block_bytes, 64 << 10);
    plans[2].general_budget_bytes = std::min<std::size_t>(options.general_budget_bytes, 256 << 10);
    for (const TableSortOptions& plan : plans) {
        if (&plan != &plans[0]) {
            if (!rereadable || fault.error != ENOMEM || fault.reading) break;
            if (options.unfinished != nullptr && !unfinished.owns_lock()) unfinished.lock();
            table.discard();
            fault = Fault{};
            fault.cancel_requested = &options.cancel_requested;
            if (!input.file.seek(input_start)) {
                fault.fail(platform::last_error(), true);
                break;
            }
        }
        try {
            const bool opened = table.open(output_path, platform::OutputFile::Mode::replace);
            if (options.unfinished != nullptr) {
                options.unfinished->path = table.temp_path();
                unfinished.unlock();
            }
            if (!opened) {
                fault.fail(table.error());
            } else if (&plan == &plans[0] && options.counted != nullptr && rereadable &&
                       input_info.size_bytes >= input_start &&
                       write_counted(input.file, input_start, input_info.size_bytes - input_start,
                                     *options.counted, table.file(), fault)) {
                input.file.seek_end();
            } else {
                input.file.advise_sequential();
                table_order::NoteCounts counts;
                GeneralLines general(output_path, plan, fault);
                Intake intake{counts, general, fault, {}};
                if (read_input(input.file, plan.read_block_bytes, plan.max_readers, intake) &&
                    general.finish()) {
                    Writer out(table.file(), fault);
                    if (plan.sync_output && plan.early_writeback) out.start_writeback_early();
                    table_order::write_table(counts, general, out);
                }
            }
        } catch (const std::bad_alloc&) {
            fault.fail(ENOMEM);
        } catch (const std::system_error& error) {
            fault.fail(error.code().value());
        }
        if (!fault.set()) break;
    }
    if (options.unfinished != nullptr && !unfinished.owns_lock()) unfinished.lock();
    if (!fault.stopped() && !table.commit(options.sync_output)) fault.fail(table.error());
    TableSortResult result;
    if (fault.set()) table.discard();
    // The batch goes with the table, under the same lock: a stop sees both or neither.
    platform::SystemError batch_error = 0;
    if (!options.batch.temp.empty()) {
        if (fault.set() || !platform::rename_over(options.batch.temp, options.batch.target)) {
            if (!fault.set()) batch_error = platform::last_error();
            platform::remove_file(options.batch.temp);
        }
    }
    if (options.unfinished != nullptr) {
        options.unfinished->path.clear();
        options.unfinished->batch_path.clear();
        unfinished.unlock();
    }
    if (batch_error != 0) {
        // The table is in place; only the batch kept its earlier text.
        result.status_code = static_cast<int>(Status::cannot_write_file);
        result.error = batch_error;
        result.message =
            cannot_write_message(options.batch.target, platform::error_text(batch_error));
        return result;
    }
    if (fault.cancelled) {
        result.status_code = static_cast<int>(Status::cancelled);
        result.message = kMsgCancelled;
    } else if (fault.set()) {
        result.status_code = static_cast<int>(Status::cannot_write_file);
        result.error = fault.error;
        result.reading = fault.reading;
        try {
            result.message =
                fault.reading
                    ? cannot_read_message("(standard input)", platform::error_text(fault.error))
                    : cannot_write_message(output_path, platform::error_text(fault.error));
        } catch (const std::bad_alloc&) {
            result.message.clear();  // the caller builds it from `error` instead
        }
    }
    return result;
}

}  // namespace veltrano
