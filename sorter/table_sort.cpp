#include "sorter/table_sort.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>
#include <system_error>

#include "converter/status.h"
#include "platform/output_file.h"
#include "platform/system_file.h"
#include "sorter/general_lines.h"
#include "sorter/sort_io.h"
#include "sorter/table_reader.h"
#include "table_order/key_table.h"
#include "table_order/table_lines.h"

namespace veltrano {

using namespace table_sort;

TableSortResult sort_table(platform::NativeHandle input_handle, const std::string& output_path,
                           const TableSortOptions& options) {
    // Borrowed: the caller keeps and closes its input.
    struct Borrowed {
        platform::File file;
        ~Borrowed() { file.release(); }
    } input{platform::File(input_handle)};
    Fault fault;
    platform::OutputFile table;
    if (!options.unnamed_temp) table.name_from_start();
    std::unique_lock<std::mutex> unfinished;
    if (options.unfinished != nullptr) unfinished = std::unique_lock(options.unfinished->mutex);
    try {
        const bool opened = table.open(output_path, platform::OutputFile::Mode::replace);
        if (options.unfinished != nullptr) {
            options.unfinished->path = table.temp_path();
            unfinished.unlock();
        }
        if (!opened) {
            fault.fail(table.error());
        } else {
            input.file.advise_sequential();
            table_order::NoteCounts counts;
            GeneralLines general(output_path, options, fault);
            Intake intake{counts, general, fault, {}};
            if (read_input(input.file, options.read_block_bytes, intake) && general.finish()) {
                Writer out(table.file(), fault);
                if (options.sync_output && options.early_writeback) out.start_writeback_early();
                table_order::write_table(counts, general, out);
            }
        }
    } catch (const std::bad_alloc&) {
        fault.fail(ENOMEM);
    } catch (const std::system_error& error) {
        fault.fail(error.code().value());
    }
    if (options.unfinished != nullptr && !unfinished.owns_lock()) unfinished.lock();
    if (!fault.set() && !table.commit(options.sync_output)) fault.fail(table.error());
    TableSortResult result;
    if (fault.set()) table.discard();
    if (options.unfinished != nullptr) {
        options.unfinished->path.clear();
        unfinished.unlock();
    }
    if (fault.set()) {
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
