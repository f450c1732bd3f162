// What the event decoder hands to its consumers: the header, each chunk, each event
// once it has been read whole and handled, and each note once it is finished.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/note_choice.h"

namespace veltrano {

enum class EventKind : std::uint8_t {
    note_off,
    note_on,
    key_pressure,
    control,
    program,
    channel_pressure,
    pitch_bend,
    sysex,
    system,
    meta,
};

const char* event_kind_name(EventKind kind);

// An event as a note on a failed run names it: "note_on 90", "meta FF 01", "sysex F0";
// `meta_type` below 0 leaves the type out.
std::string event_label(int status, int meta_type = -1);
// Two upper-case hex digits: "3C".
std::string hex_byte(int byte);

// The bytes a meta event of `type` is consumed by, whatever its length says; -1 for
// the types read by their length. An end of track consumes nothing behind its length.
constexpr int meta_standard_size(int type) {
    switch (type) {
        case 0x00:  // sequence number
        case 0x59:  // key signature
            return 2;
        case 0x2F:  // end of track
            return 0;
        case 0x51:  // set tempo
            return 3;
        case 0x54:  // SMPTE offset
            return 5;
        case 0x58:  // time signature
            return 4;
        default:
            return -1;
    }
}

struct MidiHeader {
    std::uint32_t declared_length = 0;
    std::uint32_t format = 0;
    std::uint32_t track_count = 0;
    std::uint16_t division = 0;  // as in the file: ticks per quarter, or SMPTE
};

struct MidiEvent {
    std::int64_t offset = 0;  // the event location the status messages name
    int chunk = 0;            // the first MTrk chunk is 0
    std::int64_t track_ticks = 0;
    EventKind kind = EventKind::meta;
    std::uint8_t status = 0;
    std::uint8_t data[2] = {};  // channel and system messages
    int data_count = 0;
    // Time base at this tick in whole ms, as a note starting here would get it.
    double time_ms = 0;
    // System exclusive: the first bytes after F0 (up to and including the first F7),
    // `byte_count` in all. Metas: the bytes the run consumed (by the standard size
    // where the type has one), all of them.
    std::string_view bytes;
    std::int64_t byte_count = 0;
    int meta_type = -1;
    std::int64_t meta_declared_length = 0;
    bool meta_standard_size = false;  // consumed by its standard size, not its length
    bool tempo_ignored = false;       // a set-tempo of a later track of a format-1 file
};

struct FinishedNote {
    double start_ms = 0;  // whole ms, as the record gives it before the time field wraps
    double end_ms = 0;    // whole ms at the note-off that ended it
    int key = 0;          // as the record writes it; a left-out note's as in the file
    int channel = 1;      // 1 to 16
    int velocity = 0;     // of the note-on that started it
    int chunk = 0;
    bool commented = false;          // starts no later than the note written before it
    LeftOut left_out = LeftOut::no;  // a left-out note writes no record
};

}  // namespace veltrano
