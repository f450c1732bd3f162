// Note tracking over whole files: when a note ends, which start time its record carries,
// and which notes never give a record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/conversion.h"
#include "tests/support/midi_builder.h"
#include "tests/support/table.h"

namespace veltrano {
namespace {

using namespace veltrano::test;

// At 480 ticks per quarter and the default tempo one tick is 1.0416666 ms.
TEST(NoteTable, RecordsFollowTheNoteTable) {
    const Bytes tempo_track_change_at_960 = track(tempo(960, 250000) + end_of_track());
    const RecordsCase kCases[] = {
        {"one note is written at its note-off with its note-on time",
         smf(0, 480, {track(note_on(480, 60) + note_off(480, 60) + end_of_track())}),
         {record("00050", 60)}},
        {"velocity 0 ends a note like a note-off",
         smf(0, 480, {track(note_on(480, 60) + note_on(480, 60, 0) + end_of_track())}),
         {record("00050", 60)}},
        {"a second note-on of a sounding key needs its own note-off",
         smf(0, 480,
             {track(note_on(0, 60) + note_on(240, 60) + note_off(240, 60) + note_on(0, 62) +
                    note_off(0, 62) + note_off(240, 60) + end_of_track())}),
         // Key 62 ends first, so 60's record (start 0 ms) comes second and commented.
         {record("00050", 62), record("00000", 60, true)}},
        {"two note-ons and one note-off never end",
         smf(0, 480,
             {track(note_on(0, 60) + note_on(240, 60) + note_off(240, 60) + end_of_track(480))}),
         {}},
        {"a stray note-off writes nothing and the next note starts fresh",
         smf(0, 480,
             {track(note_off(0, 64) + note_on(480, 64) + note_off(480, 64) + end_of_track())}),
         {record("00050", 64)}},
        {"a note sounding at the end of its track gives no record, the next track starts idle",
         smf(1, 480,
             {track(end_of_track()), track(note_on(0, 60) + end_of_track(480)),
              track(note_off(960, 60) + note_on(0, 60) + note_off(480, 60) + end_of_track())}),
         {record("00100", 60)}},
        {"the record order is the order in which notes end",
         smf(0, 480,
             {track(note_on(0, 60) + note_on(480, 64) + note_off(480, 64) + note_off(960, 60) +
                    end_of_track())}),
         {record("00050", 64), record("00000", 60, true)}},
        {"the comment mark compares across tracks",
         smf(1, 480,
             {track(end_of_track()), track(note_on(480, 60) + note_off(480, 60) + end_of_track()),
              track(note_on(0, 64) + note_off(480, 64) + end_of_track())}),
         {record("00050", 60), record("00000", 64, true)}},
        {"channels are tracked apart and not written",
         smf(0, 480,
             {track(note_on(0, 60, 64, 0) + note_on(480, 60, 64, 9) + note_off(480, 60, 0) +
                    note_off(0, 60, 9) + end_of_track())}),
         {record("00000", 60), record("00050", 60)}},
        {"running status carries notes and velocity-0 offs",
         smf(0, 480,
             {track(bytes({0, 0x91, 60, 64, 0x83, 0x60, 60, 0, 0, 62, 1, 0x83, 0x60, 62, 0}) +
                    end_of_track())}),
         {record("00000", 60), record("00050", 62)}},
        {"a note held across a tempo change keeps its note-on time",
         smf(1, 480,
             {tempo_track_change_at_960,
              track(note_on(480, 60) + note_off(960, 60) + end_of_track())}),
         {record("00050", 60)}},
        {"a note held in the tempo track across a change keeps its note-on time",
         smf(1, 480,
             {track(note_on(480, 60) + tempo(480, 250000) + note_off(480, 60) + end_of_track()),
              track(end_of_track())}),
         {record("00050", 60)}},
        {"a note in the next track starts from the map, not from the last tempo",
         smf(1, 480,
             {tempo_track_change_at_960,
              track(note_on(1440, 60) + note_off(1, 60) + end_of_track())}),
         // 960 ticks at 1.0416666 ms, then 480 at 0.5208333 ms.
         {record("00125", 60)}},
    };
    for (const RecordsCase& c : kCases)
        expect_records(c);
}

// The first notes of a run: a long one from 0 to 2000 ms around a short one from 500 to
// 1000 ms. The short one is written first, plain; the long one follows, commented.
TEST(NoteTable, ALongNoteAroundAShortOneIsCommented) {
    const Bytes file = smf(0, 1000,
                           {track(tempo(0, 1000000) +  // 1 ms per tick
                                  note_on(0, 48) + note_on(500, 72) + note_off(500, 72) +
                                  note_off(1000, 48) + end_of_track())});
    const MemoryConversion run = convert_in_memory(file);
    ASSERT_EQ(run.result.status_code(), 0) << run.result.message;
    EXPECT_EQ(run.records, table({record("00050", 72), record("00000", 48, true)}));
}

}  // namespace
}  // namespace veltrano
