// The note records of a full key table written by several threads: each formats a band
// of rows into memory of its own, and the bands go to the file in order.
#pragma once

#include "sorter/sort_io.h"
#include "table_order/key_table.h"

namespace veltrano::table_sort {

// Every counted record into `out`, in table order; false after a failure (the fault is
// `out`'s, or ENOMEM in `fault`). For a table past its listing only.
bool write_records_in_bands(const table_order::NoteCounts& counts, Writer& out, Fault& fault);

}  // namespace veltrano::table_sort
