// The key table: a note record's cell (comment mark, time and key) and the count of
// every cell, so that note records are counted, never compared.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "converter/record_writer.h"

namespace veltrano::table_sort {

// A note record as the record writer makes it, with its CR and without the LF.
constexpr std::size_t kRecordWithCr = kRecordLength + 1;

constexpr std::uint32_t kTimes = 100000;
constexpr std::uint32_t kKeys = 128;
// Cells in table order: every commented record sorts before every plain one (its key
// has a fourth blank where the plain key has the L), then by time and key.
constexpr std::uint32_t kRows = 2 * kTimes;
constexpr std::uint32_t kCells = kRows * kKeys;
constexpr std::size_t kListLimit = std::size_t{1} << 16;

inline bool is_digit(char c) {
    return static_cast<unsigned char>(c - '0') <= 9;
}

// The record's cell without its comment row offset, or kCells when `line` (at least
// kRecordWithCr bytes) is not a note record with a key below 128.
inline __attribute__((always_inline)) std::uint32_t record_cell(const char* line) {
    if (std::memcmp(line, kRecordPrefix.data(), kRecordPrefix.size()) != 0) return kCells;
    const char* time = line + kTimeFieldAt;
    const char* key = line + kKeyFieldAt;
    if (!is_digit(time[0]) || !is_digit(time[1]) || !is_digit(time[2]) || !is_digit(time[3]) ||
        !is_digit(time[4]) ||
        std::memcmp(time + 5, kRecordMiddle.data(), kRecordMiddle.size()) != 0 ||
        !is_digit(key[0]) || !is_digit(key[1]) || !is_digit(key[2]) || key[3] != '\r') {
        return kCells;
    }
    const std::uint32_t t = (time[0] - '0') * 10000u + (time[1] - '0') * 1000u +
                            (time[2] - '0') * 100u + (time[3] - '0') * 10u + (time[4] - '0');
    const std::uint32_t k = (key[0] - '0') * 100u + (key[1] - '0') * 10u + (key[2] - '0');
    if (k >= kKeys) return kCells;
    return t * kKeys + k;
}

// The line of a cell, without its LF; `out` holds kRecordWithCr + 1 bytes.
inline std::string_view cell_line(std::uint32_t cell, char* out) {
    const bool commented = cell < kTimes * kKeys;
    const std::uint32_t in_row = commented ? cell : cell - kTimes * kKeys;
    std::uint32_t t = in_row / kKeys;
    std::uint32_t k = in_row % kKeys;
    char* line = out;
    if (commented) *line++ = '\'';
    std::memcpy(line, kRecordPrefix.data(), kRecordPrefix.size());
    for (int i = 4; i >= 0; --i, t /= 10)
        line[kTimeFieldAt + i] = static_cast<char>('0' + t % 10);
    std::memcpy(line + kTimeFieldAt + 5, kRecordMiddle.data(), kRecordMiddle.size());
    for (int i = 2; i >= 0; --i, k /= 10)
        line[kKeyFieldAt + i] = static_cast<char>('0' + k % 10);
    line[kKeyFieldAt + 3] = '\r';
    return {out, kRecordWithCr + (commented ? 1 : 0)};
}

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
    // takes over.
    bool listing() const { return cells_ == nullptr; }
    void start_table() {
        if (cells_ != nullptr) return;
        cells_ = static_cast<std::uint8_t*>(std::calloc(kCells, 1));
        if (cells_ == nullptr) throw std::bad_alloc();
        std::mutex unshared;
        for (const std::uint32_t cell : list_)
            add(cell, unshared);
        std::vector<std::uint32_t>().swap(list_);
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

    // Safe from several threads at once once the table has started; `lock` guards
    // the side table.
    void add(std::uint32_t cell, std::mutex& lock) {
        if (cells_ == nullptr) {
            list_.push_back(cell);
            if (list_.size() >= kListLimit) start_table();
            return;
        }
        std::uint64_t* word = &rows_[cell / kKeys / 64];
        const std::uint64_t bit = std::uint64_t{1} << (cell / kKeys % 64);
        if ((__atomic_load_n(word, __ATOMIC_RELAXED) & bit) == 0) {
            __atomic_fetch_or(word, bit, __ATOMIC_RELAXED);
        }
        if (__atomic_fetch_add(&cells_[cell], 1, __ATOMIC_RELAXED) == 255) {
            std::lock_guard<std::mutex> hold(lock);
            add_wrap(cell);
        }
    }
    std::uint64_t count(std::uint32_t cell) const {
        std::uint64_t n = cells_[cell];
        if ((wrapped_rows_[cell / kKeys / 64] >> (cell / kKeys % 64)) & 1) {
            n += std::uint64_t{wraps_of(cell)} << 8;
        }
        return n;
    }
    std::uint64_t row_word(std::uint32_t word) const { return rows_[word]; }

  private:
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

}  // namespace veltrano::table_sort
