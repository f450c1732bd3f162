// Which of a file's notes go into the table, and how their keys are written. A
// default-made choice takes every note as it stands: the run is the run without one.
// Its limits, its check and its words live here, so that every face that sets a choice
// (the command line, the window's dialog, the web page) holds it to the same rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltrano {

// Why a note is not in the table.
enum class LeftOut : std::uint8_t { no, track, channel, drums, range };

inline constexpr int kDrumChannel = 10;

struct NoteChoice {
    static constexpr int kHighestTrack = 65535;  // a chunk index
    static constexpr std::uint16_t kAllChannels = 0xFFFF;
    static constexpr int kMaxTranspose = 127;  // semitones either way
    static constexpr int kMinRangeWidth = 11;  // HI - LO: the narrowest range a device takes

    bool all_tracks = true;
    std::vector<int> tracks;  // chunk indexes (the first MTrk is 0), when not all_tracks
    std::uint16_t channels = kAllChannels;  // bit c - 1 for channel c (1 to 16)
    bool skip_drums = false;                // channel 10
    int transpose = 0;                      // semitones, -127 to 127
    bool has_range = false;                 // keys folded by octaves into [range_low, range_high]
    int range_low = 0;
    int range_high = 127;
    bool top_voice = false;  // one plain record per time field: the highest key

    // False for the default choice, whose run writes what a run without one writes.
    bool chooses() const {
        return !all_tracks || channels != kAllChannels || skip_drums || transpose != 0 ||
               has_range || top_voice;
    }

    bool operator==(const NoteChoice& o) const {
        return all_tracks == o.all_tracks && tracks == o.tracks && channels == o.channels &&
               skip_drums == o.skip_drums && transpose == o.transpose && has_range == o.has_range &&
               range_low == o.range_low && range_high == o.range_high && top_voice == o.top_voice;
    }
    bool operator!=(const NoteChoice& o) const { return !(*this == o); }
};

// A part of a choice that takes a value: its option on the command line, and what a
// good value is, in the words every face shows.
struct ChoicePart {
    const char* option;
    const char* expected;
};
inline constexpr ChoicePart kTracksPart{"--tracks",
                                        "a list of track numbers from 0 to 65535, such as 0,2-4"};
inline constexpr ChoicePart kChannelsPart{"--channels",
                                          "a list of channels from 1 to 16, such as 1,3-5"};
inline constexpr ChoicePart kTransposePart{"--transpose", "a number of semitones from -127 to 127"};
inline constexpr ChoicePart kRangePart{
    "--range", "a key range LO-HI with 0 <= LO <= HI <= 127 and HI - LO >= 11"};

// The first part of a choice that breaks its limits, or none.
struct ChoiceCheck {
    const ChoicePart* part = nullptr;  // null: the choice is good
    std::string value;                 // the bad value as the command line writes it: "40-50"

    bool ok() const { return part == nullptr; }
    // "option --range: '40-50' is not a key range LO-HI with ...": the command line's
    // line for `typed`, the value as the user gave it.
    std::string message(const std::string& typed) const;
    std::string message() const { return message(value); }
};

ChoiceCheck validate(const NoteChoice& choice);

// "tracks 0,2-4, no drums, top voice": the choice in words, as the listing states it.
std::string describe_choice(const NoteChoice& choice);

}  // namespace veltrano
