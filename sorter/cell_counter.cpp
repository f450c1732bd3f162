#include "sorter/cell_counter.h"

#include <chrono>
#include <new>
#include <system_error>

namespace veltrano::table_sort {

namespace {

// How long the counter sleeps when the run has published nothing new: a run writes a
// buffer of some 1,700 records in well under this.
constexpr std::chrono::microseconds kIdle{200};

}  // namespace

CellCounter::CellCounter(const platform::SharedMemory& list)
    : list_(list),
      cells_(reinterpret_cast<const std::uint32_t*>(list.data() + SharedCellList::kCellsAt)),
      capacity_(list.size() >= SharedCellList::kCellsAt
                    ? (list.size() - SharedCellList::kCellsAt) / 4
                    : 0) {
    if (list.size() < SharedCellList::kCellsAt) {
        failed_ = true;
        return;
    }
    // Without a thread everything is counted at the go.
    try {
        thread_ = std::thread([this] { count_published(); });
    } catch (const std::system_error&) {
    }
}

CellCounter::~CellCounter() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::uint64_t CellCounter::load(std::size_t at) const {
    auto* word = reinterpret_cast<std::uint64_t*>(list_.data() + at);
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}

void CellCounter::count_up_to(std::uint64_t end) {
    table_order::NoLock one_reader;
    try {
        for (; counted_ < end && !failed_; ++counted_) {
            const std::uint32_t cell = cells_[counted_];
            if (cell >= table_order::kCells || !counts_.add(cell, one_reader)) failed_ = true;
            commented_ += cell < table_order::kTimes * table_order::kKeys;
        }
    } catch (const std::bad_alloc&) {
        failed_ = true;
    }
}

void CellCounter::count_published() {
    // The run's pages made here, beside the run, instead of in its writes.
    list_.prefault();
    while (!stop_.load(std::memory_order_relaxed) && !failed_) {
        const std::uint64_t published = load(SharedCellList::kPublishedAt);
        if (published > capacity_) {
            failed_ = true;
        } else if (published > counted_) {
            count_up_to(published);
        } else {
            std::this_thread::sleep_for(kIdle);
        }
    }
}

bool CellCounter::finish(CountedRecords& counted) {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    const std::uint64_t listed = failed_ ? 0 : load(SharedCellList::kListedAt);
    if (failed_ || listed > capacity_ || listed < counted_) return false;
    count_up_to(listed);
    if (failed_) return false;
    counted.counts = &counts_;
    counted.record_bytes = commented_ * (table_order::kRecordWithCr + 2) +
                           (counted_ - commented_) * (table_order::kRecordWithCr + 1);
    return true;
}

}  // namespace veltrano::table_sort
