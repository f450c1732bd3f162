/*
 * Writes the sorted table by walking the counted cells in ascending order and merging in the
 * general lines, which must arrive in table order. One general line is held at a time, together
 * with the cell it has to precede, and it goes out before the first counted cell at or beyond that
 * one. Lines still left after the last counted cell end the table.
 */
#include "sorter/merge_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace veltrano::table_sort {

// `from` is a lower bound taken from the previous line, so it holds only while the lines come in
// table order. A line after the last record gives kCells, which no cell reaches.
std::uint32_t cell_after(std::string_view line, std::uint32_t from) {
    char record[kRecordWithCr + 1];
    if (compare_table_lines(line, cell_line(kCells - 1, record)) > 0) return kCells;
    if (from < kCells && compare_table_lines(cell_line(from, record), line) > 0) return from;
    std::uint32_t low = from, high = kCells - 1;
    // The answer stays within low..high. With low 4 and high 9, mid is 6: a record after the line
    // leaves 4..6, a tie or an earlier record leaves 7..9.
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        if (compare_table_lines(cell_line(mid, record), line) > 0) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return low;
}

namespace {

// The records of one row (one comment mark and time), key by key, each as often as
// it was counted, with the general lines that sort before them in between.
template <bool kCommented>
bool write_row(std::uint32_t row, const NoteCounts& counts, GeneralLines& general,
               std::string_view& line, bool& have_line, std::uint32_t& line_cell, Writer& out) {
    constexpr std::size_t kLength = kRecordWithCr + (kCommented ? 2 : 1);
    constexpr std::size_t kKey = kKeyFieldAt + (kCommented ? 1 : 0);
    char record[kRecordWithCr + 2];
    cell_line(row * kKeys, record);
    record[kLength - 1] = '\n';
    for (std::uint32_t k = 0; k < kKeys; ++k) {
        const std::uint32_t cell = row * kKeys + k;
        std::uint64_t n = counts.count(cell);
        if (n == 0) continue;
        // Empty cells are skipped without this test, so lines that belong before them go out here,
        // ahead of the next counted cell.
        while (have_line && line_cell <= cell) {
            if (!out.write_line(line)) return false;
            have_line = general.next(line);
            if (have_line) line_cell = cell_after(line, line_cell);
        }
        // Only the key digits change within a row; k = 47 gives 0, 4, 7.
        record[kKey] = static_cast<char>('0' + k / 100);
        record[kKey + 1] = static_cast<char>('0' + k / 10 % 10);
        record[kKey + 2] = static_cast<char>('0' + k % 10);
        while (n > 0) {
            // Room for one record makes `lines` at least 1, so each pass lowers n; a large count
            // is spread over several blocks.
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

}  // namespace

bool write_sorted(const NoteCounts& counts, GeneralLines& general, Writer& out, Fault& fault) {
    std::string_view line;
    bool have_line = general.next(line);
    std::uint32_t line_cell = have_line ? cell_after(line, 0) : kCells;
    if (counts.listing()) {
        const std::vector<std::uint32_t> cells = counts.sorted_list();
        char record[kRecordWithCr + 2];
        for (std::size_t i = 0; i < cells.size(); ++i) {
            while (have_line && line_cell <= cells[i]) {
                if (!out.write_line(line)) return false;
                have_line = general.next(line);
                if (have_line) line_cell = cell_after(line, line_cell);
            }
            // Repeats are adjacent in the sorted list, so the record is rebuilt only when the cell
            // changes.
            if (i == 0 || cells[i] != cells[i - 1]) {
                const std::size_t length = cell_line(cells[i], record).size();
                record[length] = '\n';
            }
            // Cells below kTimes * kKeys carry the comment mark and are one byte longer.
            const std::size_t length =
                cells[i] < kTimes * kKeys ? kRecordWithCr + 2 : kRecordWithCr + 1;
            if (!out.write(record, length)) return false;
        }
    }
    for (std::uint32_t word = 0; word < (kRows + 63) / 64; ++word) {
        // Each pass takes the lowest set bit and clears it, so rows come in ascending order: bits
        // 1100 give row 2, then row 3 of the word.
        for (std::uint64_t bits = counts.row_word(word); bits != 0; bits &= bits - 1) {
            const std::uint32_t row = word * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
            const bool ok =
                row < kTimes
                    ? write_row<true>(row, counts, general, line, have_line, line_cell, out)
                    : write_row<false>(row, counts, general, line, have_line, line_cell, out);
            if (!ok) return false;
        }
    }
    while (have_line) {
        if (!out.write_line(line)) return false;
        have_line = general.next(line);
    }
    // A fault noted while merging must return false even though the loops ended normally.
    return !fault.set() && out.flush();
}

}  // namespace veltrano::table_sort
