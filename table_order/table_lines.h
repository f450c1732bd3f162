// The steps that every sort of a table shares: lines taken apart into note records
// (counted) and other lines, the other lines held and sorted, and the table written
// from the counts with the other lines merged in where they sort.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "table_order/key_table.h"
#include "table_order/table_order.h"

namespace veltrano::table_order {

// Takes the complete lines that start before `limit`, up to `stop`: a note record goes
// to `intake.record(cell)`, any other line to `intake.general(data, n)`, both false on
// failure. Returns where the first line not taken starts, or nullptr after a failure.
template <class Intake>
const char* take_lines(const char* p, const char* stop, const char* limit, Intake& intake) {
    while (p < limit) {
        const std::size_t left = static_cast<std::size_t>(stop - p);
        if (p[0] == ' ') {
            if (left > kRecordWithCr && p[kRecordWithCr] == '\n') {
                const std::uint32_t cell = record_cell(p);
                if (cell != kCells) {
                    if (!intake.record(cell + kTimes * kKeys)) return nullptr;
                    p += kRecordWithCr + 1;
                    continue;
                }
            }
        } else if (p[0] == '\'') {
            if (left > kRecordWithCr + 1 && p[kRecordWithCr + 1] == '\n') {
                const std::uint32_t cell = record_cell(p + 1);
                if (cell != kCells) {
                    if (!intake.record(cell)) return nullptr;
                    p += kRecordWithCr + 2;
                    continue;
                }
            }
        }
        const char* line_end = static_cast<const char*>(std::memchr(p, '\n', left));
        if (line_end == nullptr) break;
        if (!intake.general(p, static_cast<std::size_t>(line_end - p))) return nullptr;
        p = line_end + 1;
    }
    return p;
}

// Lines held in one arena, sorted in table order, then given back one by one.
class HeldLines {
  public:
    void reserve(std::size_t bytes) {
        arena_.reserve(bytes);
        refs_.reserve(bytes / sizeof(Ref));
    }
    void add(const char* data, std::size_t n) {
        refs_.push_back({arena_.size(), n});
        arena_.insert(arena_.end(), data, data + n);
    }
    bool empty() const { return refs_.empty(); }
    // The bytes held with their index, and with `n` more bytes in one more line.
    std::size_t bytes_with(std::size_t n) const {
        return arena_.size() + n + (refs_.size() + 1) * sizeof(Ref);
    }
    bool reserved() const { return arena_.capacity() != 0; }

    void sort() {
        std::sort(refs_.begin(), refs_.end(), [this](const Ref& a, const Ref& b) {
            return compare_table_lines(text(a), text(b)) < 0;
        });
        next_ = 0;
    }
    bool next(std::string_view& line) {
        if (next_ == refs_.size()) return false;
        line = text(refs_[next_++]);
        return true;
    }
    bool failed() const { return false; }
    void clear() {
        arena_.clear();
        refs_.clear();
        next_ = 0;
    }
    void release() {
        std::vector<char>().swap(arena_);
        std::vector<Ref>().swap(refs_);
        next_ = 0;
    }

  private:
    struct Ref {
        std::size_t offset;
        std::size_t length;
    };
    std::string_view text(const Ref& ref) const { return {arena_.data() + ref.offset, ref.length}; }

    std::vector<char> arena_;
    std::vector<Ref> refs_;
    std::size_t next_ = 0;
};

namespace detail {

// One line of a length known here, so that its copy is a few moves.
template <std::size_t kLength, class Out>
bool put(const char* line, Out& out) {
    char* at = out.room(kLength);
    if (at == nullptr) return false;
    std::memcpy(at, line, kLength);
    out.commit(kLength);
    return true;
}

// The records of one row (one comment mark and time), key by key, each as often as
// it was counted, with the general lines that sort before them in between.
template <bool kCommented, class Lines, class Out>
bool write_row(std::uint32_t row, const NoteCounts& counts, Lines& general, std::string_view& line,
               bool& have_line, std::uint32_t& line_cell, Out& out) {
    constexpr std::size_t kLength = kRecordWithCr + (kCommented ? 2 : 1);
    constexpr std::size_t kKey = kKeyFieldAt + (kCommented ? 1 : 0);
    char record[kRecordWithCr + 2];
    cell_line(row * kKeys, record);
    record[kLength - 1] = '\n';
    // Most keys of a row have no record: a row without large counts is read eight
    // keys at a time, its empty keys skipped a word at once.
    const std::uint8_t* plain = counts.plain_row(row);
    std::uint64_t word = 0;
    for (std::uint32_t k = 0; k < kKeys; ++k) {
        if (plain != nullptr) {
            if (k % 8 == 0) {
                std::memcpy(&word, plain + k, 8);
                if (word == 0) {
                    k += 7;
                    continue;
                }
            }
            if (plain[k] == 0) continue;
        }
        const std::uint32_t cell = row * kKeys + k;
        std::uint64_t n = counts.count(cell);
        if (n == 0) continue;
        while (have_line && line_cell <= cell) {
            if (!out.write_line(line)) return false;
            have_line = general.next(line);
            if (have_line) line_cell = cell_after(line, line_cell);
        }
        record[kKey] = static_cast<char>('0' + k / 100);
        record[kKey + 1] = static_cast<char>('0' + k / 10 % 10);
        record[kKey + 2] = static_cast<char>('0' + k % 10);
        // Most cells hold one record: no division for how many fit.
        if (n == 1) {
            if (!put<kLength>(record, out)) return false;
            continue;
        }
        while (n > 0) {
            char* at = out.room(kLength);
            if (at == nullptr) return false;
            const std::uint64_t lines = std::min<std::uint64_t>(n, out.space() / kLength);
            for (std::uint64_t i = 0; i < lines; ++i, at += kLength)
                std::memcpy(at, record, kLength);
            out.commit(static_cast<std::size_t>(lines * kLength));
            n -= lines;
        }
    }
    return true;
}

}  // namespace detail

// The whole table into `out`: the counted records cell by cell, with the sorted
// general lines (`next`, then `failed` once they end) merged in where they sort. `out`
// gives `room(n)` (nullptr after a failure), `commit`, `space`, `write`, `write_line`
// and `flush`. False after a failure of either.
template <class Lines, class Out>
bool write_table(const NoteCounts& counts, Lines& general, Out& out) {
    std::string_view line;
    bool have_line = general.next(line);
    std::uint32_t line_cell = have_line ? cell_after(line, 0) : kCells;
    if (counts.listing()) {
        const std::vector<std::uint32_t> cells = counts.sorted_list();
        char record[kRecordWithCr + 2];
        std::uint32_t last_cell = kCells, last_row = kRows;
        for (const std::uint32_t cell : cells) {
            while (have_line && line_cell <= cell) {
                if (!out.write_line(line)) return false;
                have_line = general.next(line);
                if (have_line) line_cell = cell_after(line, line_cell);
            }
            const bool commented = cell < kTimes * kKeys;
            if (cell != last_cell) {
                // Within a row only the key changes.
                if (cell / kKeys != last_row) {
                    const std::size_t length = cell_line(cell, record).size();
                    record[length] = '\n';
                    last_row = cell / kKeys;
                } else {
                    char* key = record + kKeyFieldAt + (commented ? 1 : 0);
                    const std::uint32_t k = cell % kKeys;
                    key[0] = static_cast<char>('0' + k / 100);
                    std::memcpy(key + 1, kDigitPairs + 2 * (k % 100), 2);
                }
                last_cell = cell;
            }
            if (!(commented ? detail::put<kRecordWithCr + 2>(record, out)
                            : detail::put<kRecordWithCr + 1>(record, out)))
                return false;
        }
    }
    for (std::uint32_t word = 0; word < (kRows + 63) / 64; ++word) {
        for (std::uint64_t bits = counts.row_word(word); bits != 0; bits &= bits - 1) {
            const std::uint32_t row = word * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
            const bool ok = row < kTimes ? detail::write_row<true>(row, counts, general, line,
                                                                   have_line, line_cell, out)
                                         : detail::write_row<false>(row, counts, general, line,
                                                                    have_line, line_cell, out);
            if (!ok) return false;
        }
    }
    while (have_line) {
        if (!out.write_line(line)) return false;
        have_line = general.next(line);
    }
    return !general.failed() && out.flush();
}

}  // namespace veltrano::table_order
