// What each track of a MIDI file holds: its name, the channels of its notes with their
// programs, its number of notes and its key span. For the command line's --info and
// the window's choice of notes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "converter/byte_source.h"
#include "converter/note_choice.h"
#include "converter/run_observer.h"
#include "converter/run_result.h"

namespace veltrano {

struct ChannelUse {
    int channel = 1;   // 1 to 16
    int program = -1;  // -1: no program change
    std::int64_t notes = 0;
};

struct TrackInfo {
    int index = 0;                     // the chunk index the listing prints
    std::string name;                  // of the first track name meta, as its bytes stand
    std::vector<ChannelUse> channels;  // by channel number
    std::int64_t notes = 0;            // finished notes, as a run without a choice counts
    int lowest_key = -1;               // -1 without notes
    int highest_key = -1;
    bool drums = false;  // notes on channel 10
    // The most notes that sound together: 1 for a single line, more for chords. Notes
    // that end where others start do not overlap.
    int most_at_once = 0;
    double first_start_ms = 0;  // of its first note
    double last_end_ms = 0;     // where its last note ends
};

struct FileInfo {
    RunResult result;  // the conversion's status; the tracks read before a failure stay
    std::vector<TrackInfo> tracks;
};

// Reads `input` by the conversion's rules; writes nothing. A channel's program is the
// last program change on it before its first note in the track, or else the first
// one after it in the same track.
// `observer`, when given, may cancel the read. With `choice`, only the notes it keeps
// count, with the keys they are written with.
FileInfo read_track_info(ByteSource& input, std::int64_t length, const std::string& path,
                         RunObserver* observer = nullptr, const NoteChoice* choice = nullptr);

// Why `choice` keeps no note of the file whose tracks are `everything` (read without a
// choice): "track 12 is not in the file (tracks 0-11)", "channel 5 has no notes in the
// chosen tracks"; "" when it keeps some, or when only the keys' range leaves them out,
// which the run warns of itself.
std::string empty_choice_reason(const FileInfo& everything, const NoteChoice& choice);

// `track 1 "Strings": 1,203 notes, keys 55-79 (G3-G5), up to 3 at once, 0:01.50-2:10.00; ch 1
// Violin (1,200 notes), ch 10 drums (3 notes)`: the line --info prints and the Notes
// dialog shows. Bytes of a name outside printable ASCII are shown as \xNN.
std::string track_line(const TrackInfo& track);

}  // namespace veltrano
