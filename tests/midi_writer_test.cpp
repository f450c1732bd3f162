// The MIDI writer: its numbers byte by byte, the order of queued note-offs, running
// status and the track length patched in at the end.
#include "converter/midi_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "converter/conversion.h"

namespace veltrano {
namespace {

std::string hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char b : bytes) {
        if (!out.empty()) out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

TEST(MidiWriter, NumbersAreWrittenMostSignificantFirst) {
    const struct {
        std::uint64_t value;
        const char* vlq;
    } kCases[] = {
        {0, "00"},         {0x7F, "7F"},         {0x80, "81 00"},
        {0x3FFF, "FF 7F"}, {0x4000, "81 80 00"}, {0x0FFFFFFF, "FF FF FF 7F"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        std::string out;
        append_vlq(out, c.value);
        EXPECT_EQ(hex(out), c.vlq);
    }
    std::string be;
    append_big_endian(be, 0x07A120, 3);
    append_big_endian(be, 480, 2);
    EXPECT_EQ(hex(be), "07 A1 20 01 E0");
}

TEST(MidiWriter, NoteOffsComeInTimeOrderBeforeLaterEvents) {
    StringOutput out;
    MidiWriter file(out);
    ASSERT_TRUE(file.header(0, 1, 96));
    ASSERT_TRUE(file.begin_track());
    file.note(0, 20, 60, 100);
    file.note(0, 10, 64, 90);
    EXPECT_EQ(file.sounding(0, 60), 1);
    // A tempo change at 10 goes before the off due at 10; a note-on at 20 after the off
    // due at 20, so the key restarts there.
    file.tempo(10, 500000);
    file.note(20, 5, 60, 80, 2);
    EXPECT_EQ(file.sounding(0, 60), 0);
    EXPECT_EQ(file.sounding(0, 64), 0);
    ASSERT_TRUE(file.end_track(30));
    EXPECT_EQ(hex(out.text),
              "4D 54 68 64 00 00 00 06 00 00 00 01 00 60 "
              "4D 54 72 6B 00 00 00 23 "
              "00 90 3C 64 00 90 40 5A 0A FF 51 03 07 A1 20 00 80 40 40 "
              "0A 80 3C 40 00 92 3C 50 05 82 3C 40 05 FF 2F 00");
}

TEST(MidiWriter, RunningStatusLeavesOutRepeatsAndEndsNotesWithVelocityZero) {
    StringOutput out;
    MidiWriter file(out);
    file.header(0, 1, 96);
    file.begin_track(true);
    file.note(0, 10, 60, 100);
    file.note(10, 10, 62, 100);
    // A meta event cancels running status; the off due at its tick waits for a later one.
    file.meta(20, 0x01, "x");
    file.channel(20, 0xB0, 7, 100);
    file.channel(20, 0xB0, 10, 64);
    file.channel(20, 0xC0, 5);
    ASSERT_TRUE(file.end_track());
    EXPECT_EQ(hex(out.text.substr(22)),
              "00 90 3C 64 0A 3C 00 00 3E 64 0A FF 01 01 78 00 B0 07 64 00 0A 40 00 C0 05 "
              "00 90 3E 00 00 FF 2F 00");
    // The converter reads back what the writer wrote: two notes, two records.
    const MemoryConversion back = convert_in_memory(out.text);
    EXPECT_EQ(back.result.status_code(), 0);
    EXPECT_EQ(back.result.notes_written, 2);
}

}  // namespace
}  // namespace veltrano
