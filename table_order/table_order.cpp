/*
 * Orders table lines by their key, then by the whole line, and finds where a line falls among the
 * cells by a binary search that writes each probed record into one local buffer and compares it as
 * text.
 */
#include "table_order/table_order.h"

#include <algorithm>

namespace veltrano {

int compare_table_lines(std::string_view a, std::string_view b) {
    // A line shorter than five bytes gets an empty key, as substr throws when started past the
    // end.
    const std::string_view key_a = a.substr(std::min<std::size_t>(5, a.size()));
    const std::string_view key_b = b.substr(std::min<std::size_t>(5, b.size()));
    const int by_key = key_a.compare(key_b);
    return by_key != 0 ? by_key : a.compare(b);
}

namespace table_order {

std::uint32_t cell_after(std::string_view line, std::uint32_t from) {
    char record[kRecordWithCr + 1];
    if (compare_table_lines(line, cell_line(kCells - 1, record)) > 0) return kCells;
    if (from < kCells && compare_table_lines(cell_line(from, record), line) > 0) return from;
    std::uint32_t low = from, high = kCells - 1;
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

}  // namespace table_order
}  // namespace veltrano
