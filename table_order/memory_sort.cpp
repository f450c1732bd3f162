/*
 * Cuts input pieces into whole lines, carrying an unfinished one over in `partial_`, so the table
 * doesn't depend on where pieces split; writing first closes the last line and sorts the general
 * lines.
 */
#include "table_order/memory_sort.h"

#include <cstring>

namespace veltrano::table_order {

bool MemorySort::add(const char* data, std::size_t n) {
    if (failed_) return false;
    // An empty piece may have null data, which must not reach `memchr`.
    if (n == 0) return true;
    Intake intake{*this};
    const char* p = data;
    const char* const stop = data + n;
    if (!partial_.empty()) {
        // The line begun in an earlier piece is taken whole, with its '\n'.
        const char* line_end = static_cast<const char*>(std::memchr(p, '\n', n));
        if (line_end == nullptr) {
            partial_.insert(partial_.end(), p, stop);
            return true;
        }
        // After "ab", the piece "c\nd" makes this "abc\n"; "d" is kept below.
        partial_.insert(partial_.end(), p, line_end + 1);
        const char* begin = partial_.data();
        const char* end = begin + partial_.size();
        if (take_lines(begin, end, end, intake) == nullptr) return false;
        partial_.clear();
        p = line_end + 1;
    }
    const char* taken = take_lines(p, stop, stop, intake);
    if (taken == nullptr) return false;
    partial_.insert(partial_.end(), taken, stop);
    return true;
}

bool MemorySort::end_lines() {
    if (failed_) return false;
    // Without its '\n' even a record is held as a general line; `write_line` ends it.
    if (!partial_.empty()) general_.add(partial_.data(), partial_.size());
    std::vector<char>().swap(partial_);
    general_.sort();
    return true;
}

bool MemorySort::write(std::string& table) {
    table.clear();
    auto append = [&table](const char* data, std::size_t n) {
        table.append(data, n);
        return true;
    };
    return write(append);
}

// If `add` fails, `table` keeps its old content.
bool sort_table_text(std::string_view records, std::string& table) {
    MemorySort sort;
    return sort.add(records) && sort.write(table);
}

}  // namespace veltrano::table_order
