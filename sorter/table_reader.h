// Reading the record file: note records go to the key table, every other line to the
// general lines; a regular file is read in parts by several threads.
#pragma once

#include <cstddef>
#include <mutex>

#include "platform/system_file.h"
#include "sorter/general_lines.h"
#include "sorter/key_table.h"
#include "sorter/sort_io.h"

namespace veltrano::table_sort {

// Lines handed over by the readers; they may run in several threads.
struct Intake {
    NoteCounts& counts;
    GeneralLines& general;
    Fault& fault;
    std::mutex lock;

    bool add_general(const char* data, std::size_t n) {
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
};

// A regular file is read in parts by several threads; anything else in one stream.
bool read_input(const platform::File& input, std::size_t block, Intake& intake);

}  // namespace veltrano::table_sort
