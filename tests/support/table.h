// The record file of a successful run, and the check of one file against it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/conversion.h"
#include "tests/support/midi_builder.h"

namespace veltrano::test {

inline std::string table(const std::vector<std::string>& records) {
    std::string out = kTrackLineCrLf;
    for (const std::string& r : records)
        out += r;
    return out + kClosingCrLf;
}

// A file that converts with status 0 into exactly these note records.
struct RecordsCase {
    const char* name;
    Bytes file;
    std::vector<std::string> records;
};

inline void expect_records(const RecordsCase& c) {
    SCOPED_TRACE(c.name);
    const MemoryConversion run = convert_in_memory(c.file);
    EXPECT_EQ(run.result.status_code(), 0) << run.result.message;
    EXPECT_EQ(run.records, table(c.records));
}

}  // namespace veltrano::test
