// Malformed files, one row per fault class: the status, the exact message with its
// event location, and the exact record text each must give.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "converter/conversion.h"
#include "tests/support/midi_builder.h"
#include "tests/support/record_check.h"

namespace veltrano::test {
namespace {

// The header is 14 bytes and a chunk header 8, so the first track's first delta
// time is at offset 22 and the status byte of a one-byte delta event at 23.
constexpr int kFirstStatus = 23;

const char kEof[] = "*** Midifile corrupt, unexpected EOF.";
const char kDelta[] = "Midifile corrupt, deltatime invalid format.";
const char kRunning[] = "Midifile corrupt, running status error. ";
const char kKey[] = "Midifile corrupt, note key out of range.";
const std::string kNoMThd = "Midifile corrupt: header MThd not in file.";
const std::string kNoMTrk = "Midifile corrupt, header MTrk not in file.";
const std::string kTempoFull = "More than 999 tempochanges. cannot continue processinf.";
const std::string kDivision = "Midifile corrupt: time division invalid in header MThd.";

std::string at(const char* message, int location) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", location);
    return std::string(message) + "\r\n    Events processed until loc hex: " + hex;
}

// A track chunk whose length field says `length`, whatever the body holds.
Bytes track_claiming(std::uint32_t length, const Bytes& body) {
    return "MTrk" + be32(length) + body;
}

Bytes le32(std::uint32_t v) {
    return bytes({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24 & 0xFF)});
}

Bytes tempos(int count) {
    Bytes out;
    for (int i = 0; i < count; ++i)
        out += tempo(1, 400000);
    return out;
}

const Bytes kNote = note_on(0, 60) + note_off(10, 60);  // key 60 at 0 ms
const Bytes kOneNote = smf(0, 96, {track(kNote + end_of_track())});
const std::string kNoteLine = record("00000", 60);
const std::string kTrackOnly = kTrackLineCrLf;
const std::string kOneNoteDone = kTrackLineCrLf + kNoteLine + kClosingCrLf;

struct Case {
    const char* name;
    Bytes input;
    int status;
    std::string message;
    std::string records;
};

const Case kCases[] = {
    {"empty file", {}, 5, kNoMThd, kTrackOnly},
    {"not a MIDI file", "This is plain text, not music.\n", 5, kNoMThd, kTrackOnly},
    {"lower-case tag", "mthd" + kOneNote.substr(4), 5, kNoMThd, kTrackOnly},
    {"RIFF-wrapped file",
     "RIFF" + le32(static_cast<std::uint32_t>(12 + kOneNote.size())) + "RMIDdata" +
         le32(static_cast<std::uint32_t>(kOneNote.size())) + kOneNote,
     5, kNoMThd, kTrackOnly},

    // The first chunk is looked for right behind the declared header length.
    // Length 0: the tag is taken from offset 8, the format field.
    {"header length 0", header(0, 1, 96, 0) + track(kNote + end_of_track()), 6, kNoMTrk,
     kTrackOnly},
    // Length 5: the tag starts at the division's low byte, one byte before "MTrk".
    {"header length 5", header(0, 1, 96, 5) + track(kNote + end_of_track()), 6, kNoMTrk,
     kTrackOnly},
    // Read unsigned: the chunk lies far behind the end; no event was read yet.
    {"header length 0xFFFFFFFF", header(0, 1, 96, 0xFFFFFFFF) + track(kNote + end_of_track()), 1,
     at(kEof, 0), kTrackOnly},
    {"header length 8, chunk behind it",
     header(0, 1, 96, 8) + bytes({0, 0}) + track(kNote + end_of_track()), 0, "", kOneNoteDone},

    {"division 0", smf(0, 0, {track(kNote + end_of_track())}), 9, kDivision, kTrackOnly},
    // 0xE7 is -25 frames per second, 0x28 = 40 ticks per frame: 1 ms per tick, and the
    // tempo event does not change it. The note starts at tick 1230.
    {"SMPTE 25 fps",
     smf(0, 0xE728,
         {track(tempo(0, 250000) + note_on(1230, 60) + note_off(5, 60) + end_of_track())}),
     0, "", kTrackLineCrLf + record("00123", 60) + kClosingCrLf},
    {"SMPTE frame rate -26", smf(0, 0xE628, {track(kNote + end_of_track())}), 9, kDivision,
     kTrackOnly},
    {"SMPTE 0 ticks per frame", smf(0, 0xE700, {track(kNote + end_of_track())}), 9, kDivision,
     kTrackOnly},

    // Format 0 with 2 declared tracks: the second "MTrk" is due behind the End of
    // Track, whose status byte is at 31 (note-on 22-25, note-off 26-29, delta 30).
    {"end of file where the first track is due", header(0, 1, 96), 1, at(kEof, 0), kTrackOnly},
    {"more tracks declared than present", header(0, 2, 96) + track(kNote + end_of_track()), 1,
     at(kEof, 31), kTrackLineCrLf + kNoteLine},
    // The second chunk is never read, so its data byte in status position does not matter.
    {"fewer tracks declared than present",
     header(0, 1, 96) + track(kNote + end_of_track()) + track(bytes({0x00, 0x3C, 0x40})), 0, "",
     kOneNoteDone},

    // A track ends at its End of Track, whatever its length field says.
    {"track length longer than its events",
     header(0, 2, 96) + track_claiming(500, kNote + end_of_track()) +
         track(note_on(96, 62) + note_off(0, 62) + end_of_track()),
     0, "", kTrackLineCrLf + kNoteLine + record("00050", 62) + kClosingCrLf},
    {"track length shorter than its events",
     header(0, 2, 96) + track_claiming(0, kNote + end_of_track()) +
         track(note_on(96, 62) + note_off(0, 62) + end_of_track()),
     0, "", kTrackLineCrLf + kNoteLine + record("00050", 62) + kClosingCrLf},
    {"padding between End of Track and the next chunk",
     header(0, 2, 96) + track_claiming(15, kNote + end_of_track() + bytes({0, 0, 0, 0})) +
         track(end_of_track()),
     6, kNoMTrk, kTrackLineCrLf + kNoteLine},
    {"a chunk tag that is not MTrk", header(0, 1, 96) + "MTrX" + be32(4) + end_of_track(), 6,
     kNoMTrk, kTrackOnly},
    // Its length byte is consumed, its data byte not: that byte starts the next tag.
    {"End of Track with length 1",
     header(0, 2, 96) + track(bytes({0x00, 0xFF, 0x2F, 0x01, 0x00})) + track(end_of_track()), 6,
     kNoMTrk, kTrackOnly},
    {"unknown chunk between tracks",
     header(0, 2, 96) + track(kNote + end_of_track()) + "XFIH" + be32(4) + "abcd" +
         track(end_of_track()),
     6, kNoMTrk, kTrackLineCrLf + kNoteLine},
    // The last event is the note-off with its status at 27; the next delta time is missing.
    {"missing End of Track", smf(0, 96, {track(kNote)}), 1, at(kEof, 27),
     kTrackLineCrLf + kNoteLine},

    {"truncated inside a delta time", smf(0, 96, {track(note_on(0, 60) + bytes({0x81}))}), 1,
     at(kEof, kFirstStatus), kTrackOnly},
    {"truncated inside a note", smf(0, 96, {track(bytes({0x00, 0x90, 0x3C}))}), 1,
     at(kEof, kFirstStatus), kTrackOnly},
    // The text's length says 10 but 3 bytes follow: the advance runs past the end, and
    // reading the next delta time notices it.
    {"truncated inside a meta event", smf(0, 96, {track(bytes({0x00, 0xFF, 0x01, 0x0A}) + "abc")}),
     1, at(kEof, kFirstStatus), kTrackOnly},
    {"truncated inside a meta event's length", smf(0, 96, {track(bytes({0x00, 0xFF, 0x01}))}), 1,
     at(kEof, kFirstStatus), kTrackOnly},
    // The two missing tempo bytes are blanks of the tail; the next read fails.
    {"truncated inside a set-tempo event",
     smf(0, 96, {track(bytes({0x00, 0xFF, 0x51, 0x03, 0x0F}))}), 1, at(kEof, kFirstStatus),
     kTrackOnly},
    {"truncated inside a sysex", smf(0, 96, {track(bytes({0x00, 0xF0, 0x05, 0x7E, 0x7F}))}), 1,
     at(kEof, kFirstStatus), kTrackOnly},
    // Without an F7 the scan swallows the rest of the file, the next track's note too.
    {"sysex with no F7",
     header(0, 2, 96) + track(bytes({0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01}) + end_of_track()) +
         track(kNote + end_of_track()),
     1, at(kEof, kFirstStatus), kTrackOnly},

    // Code 2 names the event before the bad delta time: the note-on at 23, or 0 when
    // no event has been read yet.
    {"five-byte delta time after an event",
     smf(0, 96,
         {track(note_on(0, 60) + bytes({0x81, 0x80, 0x80, 0x80, 0x00, 0x80, 60, 0}) +
                end_of_track())}),
     2, at(kDelta, kFirstStatus), kTrackOnly},
    {"five-byte delta time first",
     smf(0, 96, {track(bytes({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 64}) + end_of_track())}), 2,
     at(kDelta, 0), kTrackOnly},
    // Four bytes with the last below 0x80 are the largest delta time, 0x0FFFFFFF ticks.
    {"four-byte delta time",
     smf(0, 96, {track(kNote + bytes({0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00}))}), 0, "",
     kOneNoteDone},

    {"running status at the start of the run", smf(0, 96, {track(bytes({0x00, 0x3C, 0x40}))}), 3,
     at(kRunning, kFirstStatus), kTrackOnly},
    // Text event FF 01 00 at 23-25, delta at 26, data byte at 27.
    {"running status after a meta event",
     smf(0, 96, {track(bytes({0x00, 0xFF, 0x01, 0x00, 0x00, 0x3C, 0x40}) + end_of_track())}), 3,
     at(kRunning, 27), kTrackOnly},
    // Sysex F0 01 F7 at 23-25, delta at 26, data byte at 27.
    {"running status after a sysex",
     smf(0, 96, {track(bytes({0x00, 0xF0, 0x01, 0xF7, 0x00, 0x3C, 0x40}) + end_of_track())}), 3,
     at(kRunning, 27), kTrackOnly},
    // Timing clock at 23, delta at 24, data byte at 25.
    {"running status after a one-byte system message",
     smf(0, 96, {track(bytes({0x00, 0xF8, 0x00, 0x3C, 0x40}) + end_of_track())}), 3,
     at(kRunning, 25), kTrackOnly},
    // The first track is only End of Track (22-25), the second track's body starts at
    // 34 and its data byte is at 35: the running status is still 0xFF.
    {"running status at the start of a later track",
     header(0, 2, 96) + track(end_of_track()) + track(bytes({0x00, 0x3C, 0x40}) + end_of_track()),
     3, at(kRunning, 35), kTrackOnly},

    {"note-on key 128", smf(0, 96, {track(bytes({0x00, 0x90, 0x80, 0x40}) + end_of_track())}), 8,
     at(kKey, kFirstStatus), kTrackOnly},
    // The note-off that would end the valid note has its status at 27.
    {"note-off key 255 after a note",
     smf(0, 96, {track(bytes({0x00, 0x90, 0x3C, 0x40, 0x00, 0x80, 0xFF, 0x00}) + end_of_track())}),
     8, at(kKey, 27), kTrackOnly},

    // 0xFF 0xFF is a meta length of 127 * 128 + 255 = 16511 bytes.
    {"meta length FF FF past the end",
     smf(0, 96, {track(bytes({0x00, 0xFF, 0x7F, 0xFF, 0xFF}) + Bytes(100, 'x'))}), 1,
     at(kEof, kFirstStatus), kTrackOnly},
    {"meta length FF FF inside the file",
     smf(0, 96,
         {track(bytes({0x00, 0xFF, 0x7F, 0xFF, 0xFF}) + Bytes(16511, '\x90') + kNote +
                end_of_track())}),
     0, "", kOneNoteDone},

    // Every change after a delta time takes the next map position; position 999 is full.
    {"998 tempo changes",
     smf(1, 96, {track(tempos(998) + end_of_track()), track(kNote + end_of_track())}), 0, "",
     kOneNoteDone},
    {"999 tempo changes",
     smf(1, 96, {track(tempos(999) + end_of_track()), track(kNote + end_of_track())}), 7,
     kTempoFull, kTrackOnly},
};

TEST(MalformedFile, EachFaultGivesItsStatusMessageAndRecords) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const MemoryConversion run = convert_in_memory(c.input);
        EXPECT_EQ(run.result.status_code(), c.status);
        EXPECT_EQ(run.result.message, c.message);
        EXPECT_EQ(run.records, c.records);
        EXPECT_EQ(check_conversion(c.input), "");
    }
}

}  // namespace
}  // namespace veltrano::test
