// The key table: the count of every note record's cell. Safe from several readers at
// once once the table has started, given a lock for the few counts that pass a byte;
// with one reader, `NoLock` does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "table_order/table_order.h"

namespace veltrano::table_order {

constexpr std::size_t kListLimit = std::size_t{1} << 16;

struct NoLock {
    void lock() {}
    void unlock() {}
};

// One byte of count per cell; the few cells that pass 255 keep their higher part in a
// small side table, so the table stays at one byte a cell.
class NoteCounts {
  public:
    NoteCounts() = default;
    ~NoteCounts() { std::free(cells_); }
    NoteCounts(const NoteCounts&) = delete;
    NoteCounts& operator=(const NoteCounts&) = delete;

    // A small file's records are only listed, because the table would cost a page fault
    // for every few of them; past the limit, or before several readers start, the table
    // takes over. False when there is no memory for it.
    bool listing() const { return cells_ == nullptr; }
    bool start_table() {
        if (cells_ != nullptr) return true;
        cells_ = static_cast<std::uint8_t*>(std::calloc(kCells, 1));
        if (cells_ == nullptr) return false;
        NoLock unshared;
        for (const std::uint32_t cell : list_)
            add(cell, unshared);
        std::vector<std::uint32_t>().swap(list_);
        return true;
    }

    // The listed cells in table order (a two-pass radix sort on 13-bit digits).
    std::vector<std::uint32_t> sorted_list() const {
        static_assert(kCells <= (1u << 26), "two 13-bit digits hold every cell");
        std::vector<std::uint32_t> from = list_, to(list_.size());
        for (int shift = 0; shift < 26; shift += 13) {
            std::vector<std::uint32_t> start(std::size_t{1} << 13, 0);
            for (const std::uint32_t cell : from)
                ++start[(cell >> shift) & 8191];
            std::uint32_t at = 0;
            for (std::uint32_t& bucket : start)
                at += std::exchange(bucket, at);
            for (const std::uint32_t cell : from)
                to[start[(cell >> shift) & 8191]++] = cell;
            from.swap(to);
        }
        return from;
    }

    // False only when the table could not start for want of memory. `lock` guards the
    // side table; a listing has a single reader.
    template <class Lock>
    bool add(std::uint32_t cell, Lock& lock) {
        if (cells_ == nullptr) {
            list_.push_back(cell);
            return list_.size() < kListLimit || start_table();
        }
        std::uint64_t* word = &rows_[cell / kKeys / 64];
        const std::uint64_t bit = std::uint64_t{1} << (cell / kKeys % 64);
        if ((__atomic_load_n(word, __ATOMIC_RELAXED) & bit) == 0) {
            __atomic_fetch_or(word, bit, __ATOMIC_RELAXED);
        }
        if (__atomic_fetch_add(&cells_[cell], 1, __ATOMIC_RELAXED) == 255) {
            const Held<Lock> held(lock);
            add_wrap(cell);
        }
        return true;
    }
    std::uint64_t count(std::uint32_t cell) const {
        std::uint64_t n = cells_[cell];
        if ((wrapped_rows_[cell / kKeys / 64] >> (cell / kKeys % 64)) & 1) {
            n += std::uint64_t{wraps_of(cell)} << 8;
        }
        return n;
    }
    std::uint64_t row_word(std::uint32_t word) const { return rows_[word]; }
    // The low bytes of a row's counts, eight keys to a word, for a row where no count
    // passed 255 (a count of 256 has a low byte of 0); nullptr for any other row.
    const std::uint8_t* plain_row(std::uint32_t row) const {
        if ((wrapped_rows_[row / 64] >> (row % 64)) & 1) return nullptr;
        return cells_ + std::size_t{row} * kKeys;
    }

  private:
    template <class Lock>
    struct Held {
        explicit Held(Lock& lock) : lock_(lock) { lock_.lock(); }
        ~Held() { lock_.unlock(); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        Lock& lock_;
    };
    struct Wrap {
        std::uint32_t cell_plus_one = 0;
        std::uint32_t wraps = 0;
    };

    std::size_t slot_of(std::uint32_t cell) const {
        return (cell * 2654435761u) & (wraps_.size() - 1);
    }
    std::uint32_t wraps_of(std::uint32_t cell) const {
        for (std::size_t i = slot_of(cell);; i = (i + 1) & (wraps_.size() - 1)) {
            if (wraps_[i].cell_plus_one == cell + 1) return wraps_[i].wraps;
            if (wraps_[i].cell_plus_one == 0) return 0;
        }
    }
    void add_wrap(std::uint32_t cell) {
        wrapped_rows_[cell / kKeys / 64] |= std::uint64_t{1} << (cell / kKeys % 64);
        if ((wrap_cells_ + 1) * 2 > wraps_.size()) grow();
        for (std::size_t i = slot_of(cell);; i = (i + 1) & (wraps_.size() - 1)) {
            if (wraps_[i].cell_plus_one == cell + 1) {
                ++wraps_[i].wraps;
                return;
            }
            if (wraps_[i].cell_plus_one == 0) {
                wraps_[i] = {cell + 1, 1};
                ++wrap_cells_;
                return;
            }
        }
    }
    void grow() {
        std::vector<Wrap> old(std::max<std::size_t>(1024, wraps_.size() * 2));
        old.swap(wraps_);
        for (const Wrap& w : old) {
            if (w.cell_plus_one == 0) continue;
            std::size_t i = slot_of(w.cell_plus_one - 1);
            while (wraps_[i].cell_plus_one != 0)
                i = (i + 1) & (wraps_.size() - 1);
            wraps_[i] = w;
        }
    }

    std::uint8_t* cells_ = nullptr;
    std::vector<std::uint32_t> list_;
    std::uint64_t rows_[(kRows + 63) / 64] = {};
    std::uint64_t wrapped_rows_[(kRows + 63) / 64] = {};  // rows with cells in `wraps_`
    std::vector<Wrap> wraps_;
    std::size_t wrap_cells_ = 0;
};

}  // namespace veltrano::table_order
