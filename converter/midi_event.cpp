#include "midi_event.h"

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
        case EventKind::meta:
            break;
    }
    return "meta";
}

}  // namespace veltrano
