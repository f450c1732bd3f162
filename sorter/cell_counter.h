// The run's list of its records' cells (SharedCellList), counted by a thread of the
// sort while the run still writes it, so that at the go little is left to count.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/shared_memory.h"
#include "sorter/table_sort.h"
#include "table_order/key_table.h"

namespace veltrano::table_sort {

class CellCounter {
  public:
    explicit CellCounter(const platform::SharedMemory& list);
    ~CellCounter();
    CellCounter(const CellCounter&) = delete;
    CellCounter& operator=(const CellCounter&) = delete;

    // The run said its list is whole: the rest is counted. False when the list cannot be
    // a record file's (a cell outside the table, a length that disagrees) or memory ran
    // out; the sort then reads the records.
    bool finish(CountedRecords& counted);

  private:
    void count_published();
    void count_up_to(std::uint64_t end);
    std::uint64_t load(std::size_t at) const;

    const platform::SharedMemory& list_;
    const std::uint32_t* cells_;
    std::uint64_t capacity_;
    table_order::NoteCounts counts_;
    std::uint64_t counted_ = 0;
    std::uint64_t commented_ = 0;
    bool failed_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace veltrano::table_sort
