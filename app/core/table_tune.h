// The tune the device makes of the sorted table: one voice, the plain records in their
// order, each key sounding from its record's time until the next record's, for at most
// a second. Built as a Standard MIDI File in memory for the synthesiser. No Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/note_roll.h"

namespace veltrano {

inline constexpr std::int32_t kLongestSoundMs = 1000;

struct TableSound {
    std::int32_t start_ms = 0;
    std::int32_t end_ms = 0;
    int key = 0;
    bool operator==(const TableSound& other) const {
        return start_ms == other.start_ms && end_ms == other.end_ms && key == other.key;
    }
};

// Records that the next one starts on at once make no sound and are left out.
std::vector<TableSound> table_sounds(const std::vector<TableRecord>& records);

// Format 0, one tick a millisecond, channel 1 with its default program.
std::string table_midi(const std::vector<TableSound>& sounds);

}  // namespace veltrano
