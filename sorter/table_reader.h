// Reading the record file: note records go to the key table, every other line to the
// general lines; a regular file is read in parts by several threads.
#pragma once

#include <cstddef>
#include <mutex>

#include <cerrno>
#include <cstdint>

#include "platform/system_file.h"
#include "sorter/general_lines.h"
#include "sorter/sort_io.h"
#include "table_order/key_table.h"

namespace veltrano::table_sort {

// Lines handed over by the readers; they may run in several threads.
struct Intake {
    table_order::NoteCounts& counts;
    GeneralLines& general;
    Fault& fault;
    std::mutex lock;

    bool record(std::uint32_t cell) {
        if (counts.add(cell, lock)) return true;
        fail(ENOMEM, false);
        return false;
    }
    bool general_line(const char* data, std::size_t n) {
        std::lock_guard<std::mutex> hold(lock);
        return !fault.set() && general.add(data, n);
    }
    void fail(int error, bool on_input) {
        std::lock_guard<std::mutex> hold(lock);
        fault.fail(error, on_input);
    }
    bool failed() {
        std::lock_guard<std::mutex> hold(lock);
        return fault.set();
    }
    bool stopped() {
        std::lock_guard<std::mutex> hold(lock);
        return fault.stopped();
    }
};

// A regular file is read in parts by several threads; anything else in one stream.
bool read_input(const platform::File& input, std::size_t block, std::size_t max_readers,
                Intake& intake);

}  // namespace veltrano::table_sort
