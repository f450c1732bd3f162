// Which of a file's notes go into the table, and how their keys are written. A
// default-made choice takes every note as it stands: the run is the run without one.
#pragma once

#include <cstdint>
#include <vector>

namespace veltrano {

// Why a note is not in the table.
enum class LeftOut : std::uint8_t { no, track, channel, drums, range };

struct NoteChoice {
    bool all_tracks = true;
    std::vector<int> tracks;          // chunk indexes (the first MTrk is 0), when not all_tracks
    std::uint16_t channels = 0xFFFF;  // bit c - 1 for channel c (1 to 16)
    bool skip_drums = false;          // channel 10
    int transpose = 0;                // semitones, -127 to 127
    bool has_range = false;           // keys folded by octaves into [range_low, range_high]
    int range_low = 0;
    int range_high = 127;
    bool top_voice = false;  // one plain record per time field: the highest key

    // False for the default choice, whose run writes what a run without one writes.
    bool chooses() const {
        return !all_tracks || channels != 0xFFFF || skip_drums || transpose != 0 || has_range ||
               top_voice;
    }
};

}  // namespace veltrano
