/*
 * Turns timed key records into sounds that follow one another, and those into a MIDI file of one
 * track. The tempo and division are chosen so that delta times can be written in milliseconds as
 * they are.
 */
#include "table_tune.h"

#include <algorithm>

namespace veltrano {
namespace {

constexpr int kTicksPerQuarter = 1000;
constexpr std::uint32_t kUsPerQuarter = 1000000;  // with the above: a tick is 1 ms
constexpr int kVelocity = 100;

// Seven bits a byte, lowest first into the buffer and then out in reverse; all but the last byte
// written carry 0x80. 300 gives 0x82 0x2C. Five bytes hold any 32-bit value.
void put_vlq(std::string& out, std::uint32_t value) {
    char bytes[5];
    int count = 0;
    bytes[count++] = static_cast<char>(value & 0x7F);
    while ((value >>= 7) != 0)
        bytes[count++] = static_cast<char>(0x80 | (value & 0x7F));
    while (count > 0)
        out.push_back(bytes[--count]);
}

void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(value >> shift));
}

}  // namespace

std::vector<TableSound> table_sounds(const std::vector<TableRecord>& records) {
    std::vector<TableSound> sounds;
    sounds.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::int32_t start = records[i].time_field * 10;
        std::int32_t end = start + kLongestSoundMs;
        // A sound lasts until the next record or for kLongestSoundMs, whichever is shorter. Of
        // neighbours with one time only the last can sound: fields 5, 5, 12 drop the first and
        // start the second at 50 ms.
        if (i + 1 < records.size()) end = std::min(end, records[i + 1].time_field * 10);
        if (end > start) sounds.push_back({start, end, records[i].key});
    }
    return sounds;
}

std::string table_midi(const std::vector<TableSound>& sounds) {
    std::string track;
    track.reserve(16 + sounds.size() * 8);
    // Set tempo.
    track += std::string("\x00\xFF\x51\x03", 4);
    track.push_back(static_cast<char>(kUsPerQuarter >> 16));
    track.push_back(static_cast<char>(kUsPerQuarter >> 8 & 0xFF));
    track.push_back(static_cast<char>(kUsPerQuarter & 0xFF));
    std::int64_t now = 0;
    for (const TableSound& sound : sounds) {
        // Gaps are written unsigned, so sounds must come in order without overlap.
        put_vlq(track, static_cast<std::uint32_t>(sound.start_ms - now));
        track.push_back(static_cast<char>(0x90));
        track.push_back(static_cast<char>(sound.key & 0x7F));
        track.push_back(static_cast<char>(kVelocity));
        put_vlq(track, static_cast<std::uint32_t>(sound.end_ms - sound.start_ms));
        // A note-on of velocity 0 is a note-off; running status keeps it short.
        track.push_back(static_cast<char>(sound.key & 0x7F));
        track.push_back(0);
        now = sound.end_ms;
    }
    track += std::string("\x00\xFF\x2F\x00", 4);

    std::string file("MThd\x00\x00\x00\x06\x00\x00\x00\x01", 12);
    file.push_back(static_cast<char>(kTicksPerQuarter >> 8));
    file.push_back(static_cast<char>(kTicksPerQuarter & 0xFF));
    file += "MTrk";
    // The length precedes the track, so the track is built first.
    put_u32(file, static_cast<std::uint32_t>(track.size()));
    file += track;
    return file;
}

}  // namespace veltrano
