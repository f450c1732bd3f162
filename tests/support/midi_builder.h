// Small builders for MIDI byte sequences, so that a test shows the bytes that matter,
// malformed ones included. Bytes are kept in std::string; every event builder takes its
// delta time first. The numbers are encoded by the core's MIDI writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "converter/midi_writer.h"

namespace veltrano::test {

using Bytes = std::string;

inline Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

inline Bytes be16(std::uint32_t v) {
    Bytes out;
    append_big_endian(out, v, 2);
    return out;
}
inline Bytes be32(std::uint32_t v) {
    Bytes out;
    append_big_endian(out, v, 4);
    return out;
}

inline Bytes vlq(std::uint32_t v) {
    Bytes out;
    append_vlq(out, v);
    return out;
}

inline Bytes header(int format, int track_count, int division, std::uint32_t length = 6) {
    return "MThd" + be32(length) + be16(format) + be16(track_count) + be16(division);
}

// A track chunk with its true length; `body` holds the events, End of Track included.
inline Bytes track(const Bytes& body) {
    return "MTrk" + be32(static_cast<std::uint32_t>(body.size())) + body;
}

inline Bytes smf(int format, int division, const std::vector<Bytes>& tracks) {
    Bytes out = header(format, static_cast<int>(tracks.size()), division);
    for (const Bytes& t : tracks)
        out += t;
    return out;
}

inline Bytes event(std::uint32_t delta, std::initializer_list<int> values) {
    return vlq(delta) + bytes(values);
}
inline Bytes note_on(std::uint32_t delta, int key, int velocity = 64, int channel = 0) {
    return event(delta, {0x90 | channel, key, velocity});
}
inline Bytes note_off(std::uint32_t delta, int key, int channel = 0) {
    return event(delta, {0x80 | channel, key, 0});
}
inline Bytes meta(std::uint32_t delta, int type, const Bytes& data) {
    return vlq(delta) + bytes({0xFF, type}) + vlq(static_cast<std::uint32_t>(data.size())) + data;
}
inline Bytes tempo(std::uint32_t delta, std::uint32_t us_per_quarter) {
    Bytes data;
    append_big_endian(data, us_per_quarter, 3);
    return meta(delta, 0x51, data);
}
inline Bytes end_of_track(std::uint32_t delta = 0) {
    return event(delta, {0xFF, 0x2F, 0x00});
}

// A format-0 tune of `notes` notes one after another, keys rising from `first_key`, so
// that tunes with other first keys or lengths give other tables.
inline Bytes rising_tune(int notes, int first_key) {
    Bytes body;
    for (int i = 0; i < notes; ++i) {
        const int key = (first_key + i) % 128;
        body += note_on(i == 0 ? 0 : 10, key) + note_off(40, key);
    }
    return smf(0, 96, {track(body + end_of_track())});
}

// A note record line as the record file holds it, CR LF included.
inline std::string record(const char* time5, int key, bool commented = false) {
    char line[64];
    std::snprintf(line, sizeof line, "%s        LDATA WORD %s , BYTE %03d\r\n",
                  commented ? "'" : "", time5, key);
    return line;
}
// The same from numbers: `time` in tens of milliseconds (five digits), any key.
inline std::string record(bool commented, int time, int key) {
    char line[64];
    std::snprintf(line, sizeof line, "%s        LDATA WORD %05d , BYTE %03d\r\n",
                  commented ? "'" : "", time, key);
    return line;
}
inline const std::string kTrackLineCrLf = "TRACK_n:\r\n";
inline const std::string kClosingCrLf = "        LDATA WORD 00000 , BYTE 000\r\n";

}  // namespace veltrano::test
