/*
 * Turns event kinds and raw status bytes into short text. event_label derives the kind from the
 * status, then joins the kind's name and the bytes in hex.
 */
#include "converter/midi_event.h"

#include "converter/status.h"

namespace veltrano {

const char* event_kind_name(EventKind kind) {
    switch (kind) {
        case EventKind::note_off:
            return "note_off";
        case EventKind::note_on:
            return "note_on";
        case EventKind::key_pressure:
            return "key_pressure";
        case EventKind::control:
            return "control";
        case EventKind::program:
            return "program";
        case EventKind::channel_pressure:
            return "channel_pressure";
        case EventKind::pitch_bend:
            return "pitch_bend";
        case EventKind::sysex:
            return "sysex";
        case EventKind::system:
            return "system";
        // Falls to the return behind the switch, so a value outside the enumerators still yields a
        // string.
        case EventKind::meta:
            break;
    }
    return "meta";
}

std::string hex_byte(int byte) {
    // The masks keep both indexes within 0 to 15; bits above the low eight are dropped.
    return {kHexDigits[byte >> 4 & 0xF], kHexDigits[byte & 0xF]};
}

std::string event_label(int status, int meta_type) {
    static constexpr EventKind kChannelKinds[] = {
        EventKind::note_off,   EventKind::note_on, EventKind::key_pressure,
        EventKind::control,    EventKind::program, EventKind::channel_pressure,
        EventKind::pitch_bend,
    };
    // The high nibble less 8 indexes the table, whatever the channel: 0x93 gives 9 - 8 = 1,
    // note_on. A status below 0x80 ends up as system.
    const EventKind kind = status >= 0x80 && status <= 0xEF ? kChannelKinds[(status >> 4) - 8]
                           : status == 0xF0                 ? EventKind::sysex
                           : status == 0xFF                 ? EventKind::meta
                                                            : EventKind::system;
    // The parentheses make a std::string first; two plain char pointers cannot be added.
    std::string label = event_kind_name(kind) + (" " + hex_byte(status));
    if (kind == EventKind::meta && meta_type >= 0) label += " " + hex_byte(meta_type);
    return label;
}

}  // namespace veltrano
