// The table sort behind veltrano-sort: the lines of a record file in table order
// (table_order/), read by several threads, spilled to disk past a budget, and written
// to a file that replaces its target whole.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/system_file.h"
#include "table_order/key_table.h"
#include "table_order/table_order.h"

namespace veltrano {

// The temporary table while it exists, for a program that removes it when it is
// stopped: the sort holds the mutex while it creates the file and while it renames or
// removes it, so the path is never out of date under the mutex.
struct UnfinishedTable {
    std::mutex mutex;
    std::string path;        // "" when there is none
    std::string batch_path;  // the file put in place with the table while it waits
};

// A whole file under a hidden name of its own (mdl.bat) that takes its target's place
// right after the table, or is removed when the table is not replaced.
struct PlacedWithTable {
    std::string temp;  // "" for none
    std::string target;
};

// The cells of a run's records (RecordCells) as it hands them to its sort in shared
// memory: how many it listed (once the run is over and the list whole), how many so
// far (at every flush), then the cells.
struct SharedCellList {
    static constexpr std::size_t kListedAt = 0;
    static constexpr std::size_t kPublishedAt = 8;
    static constexpr std::size_t kCellsAt = 16;
    static constexpr std::size_t bytes_for(std::size_t cells) { return kCellsAt + cells * 4; }
    // Room for the records an input of `bytes` may give: every note takes two events of
    // at least three bytes. A longer list would cost more memory than reading the
    // records does: past it the sort reads them.
    static constexpr std::size_t kMostCells = std::size_t{1} << 24;
    static constexpr std::size_t capacity_for(std::uint64_t bytes) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(bytes / 6 + 4096, kMostCells));
    }
};

// Records counted without reading them, and the bytes they take with their CR LF.
struct CountedRecords {
    const table_order::NoteCounts* counts = nullptr;
    std::uint64_t record_bytes = 0;
};

struct TableSortOptions {
    // Bytes of lines that are not note records (with their index) held in memory
    // before they go to a run on disk beside the output.
    std::size_t general_budget_bytes = std::size_t{24} << 20;
    // Runs merged at once; more runs are merged in rounds.
    std::size_t merge_fan_in = 64;
    // A regular file gets one reader thread (up to 8) per this many bytes; each reads
    // in windows of half of it. A pipe is read in blocks of this size.
    std::size_t read_block_bytes = std::size_t{4} << 20;
    std::size_t max_readers = 8;
    // The table reaches the disk (fsync) before it replaces the old one. Off for the
    // run's sort: the rename already keeps the old table whole until the new one is
    // written, and the fsync of a 100 MB table costs as much as sorting it.
    bool sync_output = false;
    bool early_writeback = true;
    // The new table has no name until it is whole (O_TMPFILE), so a sorter that is
    // killed leaves nothing. Off, or where the file system cannot, it is a hidden file
    // beside the output, and the next sort removes those that no living sorter holds.
    bool unnamed_temp = true;
    UnfinishedTable* unfinished = nullptr;
    PlacedWithTable batch;
    // The run's records as counted from its list of their cells (sorter/cell_counter.h),
    // said to describe the input whole: the table is then written from them, unread,
    // once the input's size, first line and last line agree with them; else the input
    // is read.
    const CountedRecords* counted = nullptr;
    // Asked between blocks read and written, from the reader threads one at a time;
    // once true the sort ends as a failed one does, with status 13.
    std::function<bool()> cancel_requested;
};

struct TableSortResult {
    int status_code = 0;  // 0; 11 when the input cannot be read or the output written; 13
    std::string message;  // "Cannot write file: PATH (REASON)" and the like
    // The errno behind a failure, and whether it was the input's: a message that no
    // memory was left for is built from these.
    int error = 0;
    bool reading = false;
};

// Reads `input` (left open) to its end and replaces `output_path` with its lines in
// table order. On failure `output_path` keeps its earlier content and no temporary file
// remains. Lines end at '\n'; a last line without one gets it. A regular file that the
// memory at hand cannot sort so is sorted again with one reader and small buffers, so
// that a sort that succeeds under a memory limit succeeds under every larger one.
TableSortResult sort_table(platform::NativeHandle input, const std::string& output_path,
                           const TableSortOptions& options = {});

}  // namespace veltrano
