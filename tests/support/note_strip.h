// Rewrites a well-formed MIDI file note by note: a note-on or note-off is dropped (its
// delta time carried to the next event) or given another key. Read by the file format's
// own rules (chunk lengths, length-prefixed sysex and metas), so it is a second reader
// the conversion's choice is checked against.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/midi_builder.h"

namespace veltrano::test {

// The key to write for a note event of `chunk` (the first MTrk is 0), channel 1 to 16,
// or -1 to drop the event.
using NoteRewrite = std::function<int(int chunk, int channel, int key)>;

inline std::uint32_t read_vlq(const std::string& in, std::size_t& at) {
    std::uint32_t value = 0;
    while (at < in.size()) {
        const auto byte = static_cast<unsigned char>(in[at++]);
        value = value << 7 | (byte & 0x7F);
        if (byte < 0x80) break;
    }
    return value;
}

inline Bytes rewrite_notes(const Bytes& file, const NoteRewrite& rewrite) {
    std::size_t at =
        8 + ((static_cast<unsigned char>(file[4]) << 24) |
             (static_cast<unsigned char>(file[5]) << 16) |
             (static_cast<unsigned char>(file[6]) << 8) | static_cast<unsigned char>(file[7]));
    Bytes out = file.substr(0, at);
    int chunk = -1;
    while (at + 8 <= file.size()) {
        const std::uint32_t length = (static_cast<unsigned char>(file[at + 4]) << 24) |
                                     (static_cast<unsigned char>(file[at + 5]) << 16) |
                                     (static_cast<unsigned char>(file[at + 6]) << 8) |
                                     static_cast<unsigned char>(file[at + 7]);
        const std::string tag = file.substr(at, 4);
        const std::string body = file.substr(at + 8, length);
        at += 8 + length;
        if (tag != "MTrk") {
            out += tag + be32(length) + body;
            continue;
        }
        ++chunk;
        Bytes events;
        std::uint32_t carried = 0;
        int status = 0;
        for (std::size_t p = 0; p < body.size();) {
            const std::uint32_t delta = carried + read_vlq(body, p);
            if (p >= body.size()) break;
            if (static_cast<unsigned char>(body[p]) >= 0x80)
                status = static_cast<unsigned char>(body[p++]);
            Bytes event(1, static_cast<char>(status));
            const int high = status >> 4;
            if (high == 0x8 || high == 0x9) {
                const int key = static_cast<unsigned char>(body[p]);
                const int key_written = rewrite(chunk, (status & 0x0F) + 1, key);
                const char velocity = body[p + 1];
                p += 2;
                if (key_written < 0) {
                    carried = delta;
                    continue;
                }
                event += static_cast<char>(key_written);
                event += velocity;
            } else if (high == 0xC || high == 0xD) {
                event += body.substr(p, 1);
                p += 1;
            } else if (high < 0xF) {
                event += body.substr(p, 2);
                p += 2;
            } else if (status == 0xFF) {
                const std::size_t start = p;
                ++p;  // type
                const std::uint32_t size = read_vlq(body, p);
                p += size;
                event += body.substr(start, p - start);
            } else {
                const std::size_t start = p;
                const std::uint32_t size = read_vlq(body, p);
                p += size;
                event += body.substr(start, p - start);
            }
            carried = 0;
            events += vlq(delta) + event;
        }
        out += "MTrk" + be32(static_cast<std::uint32_t>(events.size())) + events;
    }
    return out;
}

}  // namespace veltrano::test
