// The merge writer: the counted note records cell by cell, with the general lines
// merged in where they sort.
#pragma once

#include <cstdint>
#include <string_view>

#include "sorter/general_lines.h"
#include "sorter/key_table.h"
#include "sorter/sort_io.h"

namespace veltrano::table_sort {

// First cell at or after `from` whose record sorts after `line`; cells only grow in
// table order, so a binary search finds it.
std::uint32_t cell_after(std::string_view line, std::uint32_t from);

// The whole table into `out`; false after a failure, which `fault` holds.
bool write_sorted(const NoteCounts& counts, GeneralLines& general, Writer& out, Fault& fault);

}  // namespace veltrano::table_sort
