// The record file of a successful run with the given note records.
#pragma once

#include <string>
#include <vector>

#include "midi_builder.h"

namespace veltrano::test {

inline std::string table(const std::vector<std::string>& records) {
    std::string out = kTrackLineCrLf;
    for (const std::string& r : records)
        out += r;
    return out + kClosingCrLf;
}

}  // namespace veltrano::test
