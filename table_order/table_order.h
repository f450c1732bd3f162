// The order of the table (mdl1.tra): the order of `LC_ALL=C sort -t <TAB> -k1.6`, and
// the note record's cell, by which note records are counted instead of compared.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "converter/record_writer.h"

namespace veltrano {

// With -k1.6 and no end position the key runs from the sixth byte to the line end;
// the field separator never ends it. Equal keys fall back to the whole line.
// Negative, zero or positive, as memcmp; lines come without their '\n'.
int compare_table_lines(std::string_view a, std::string_view b);

namespace table_order {

// A note record as the record writer makes it, with its CR and without the LF.
constexpr std::size_t kRecordWithCr = kRecordLength + 1;

// Cells in table order (converter/record_writer.h): every commented record sorts before
// every plain one (its key has a fourth blank where the plain key has the L), then by
// time and key.
using record_cells::cell_of;
using record_cells::kCells;
using record_cells::kKeys;
using record_cells::kRows;
using record_cells::kTimes;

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

// First cell at or after `from` whose record sorts after `line`; cells only grow in
// table order, so a binary search finds it.
std::uint32_t cell_after(std::string_view line, std::uint32_t from);

}  // namespace table_order
}  // namespace veltrano
