// Tick times to milliseconds: the tempo map, the passing of changes, re-basing of
// held notes, the map's limit and SMPTE divisions.
#include "converter/time_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/conversion.h"
#include "converter/status.h"
#include "tests/support/midi_builder.h"
#include "tests/support/table.h"

namespace veltrano {
namespace {

using namespace veltrano::test;

// Start time of a note that began at `start_tick`, read at the current track time.
double start_after(const TimeBase& time, std::int64_t start_tick) {
    // This slot belongs to no NoteTable, so no advance() can re-base it. The helper therefore fits
    // only tests in which no tempo change is passed.
    NoteSlot slot;
    slot.start_tick = start_tick;
    return time.note_start_ms(slot);
}

TEST(TimeBase, DefaultTempoAtDivision480) {
    // The division comes first, since a tempo gives microseconds per quarter note and yields a
    // tick length only once the ticks per quarter are known.
    TimeBase time;
    ASSERT_TRUE(time.set_division(480));
    time.init_map(TimeBase::kDefaultTempo);
    time.reset_track(false);
    // The comparison is exact, in single precision: 500 ms / 480 ticks. 480 of these ticks come to
    // slightly under 500 ms, so the next check also needs the rounding to whole milliseconds.
    EXPECT_EQ(time.ms_per_tick(), 1.0416666f);
    EXPECT_EQ(start_after(time, 480), 500);
    EXPECT_EQ(start_after(time, 48), 50);
}

TEST(TimeBase, WholeMillisecondsRoundHalfToEven) {
    TimeBase time;
    ASSERT_TRUE(time.set_division(1000));  // exactly 0.5 ms per tick
    time.init_map(TimeBase::kDefaultTempo);
    time.reset_track(false);
    // The products are true ties, 0.5, 1.5, 2.5 and 3.5 ms, because 0.5 has an exact binary form.
    // Rounding half up would give 1 and 3 for ticks 1 and 5, and truncation would give 1 and 3 for
    // ticks 3 and 7.
    const std::pair<int, double> kTicksToMs[] = {{1, 0}, {3, 2}, {5, 2}, {7, 4}};
    for (const auto& [tick, ms] : kTicksToMs)
        EXPECT_EQ(start_after(time, tick), ms) << tick;
}

// A note held in the tempo track across a change to 1,000,000 us per quarter: re-based
// like in any track, it keeps the time of its note-on instead of going negative.
TEST(TimeBase, TempoTrackNotesAreRebasedToo) {
    TimeBase time;
    ASSERT_TRUE(time.set_division(480));
    time.init_map(TimeBase::kDefaultTempo);
    time.reset_track(true);
    NoteTable notes;
    time.advance(notes);
    // The slot must come from the table handed to advance(), as that is how a tempo change reaches
    // a held note.
    NoteSlot& slot = notes.slot(1, 60);
    notes.note_on(slot, 0);
    time.add_delta(960);
    time.advance(notes);
    ASSERT_TRUE(time.record_tempo(1000000, true));
    // Track time has to move on past the change at tick 960 before the note is read, or the new
    // tempo would not yet count.
    time.add_delta(960);
    time.advance(notes);
    // The 960 ticks before the change lasted 1000 ms. Counted at the new tempo they would last
    // 2000 ms, which would put the note-on at -1000 ms.
    EXPECT_EQ(time.note_start_ms(slot), 0);
}

TEST(TimeBase, TempoChangesShapeNoteStartTimes) {
    // At the default tempo 960 ticks last 1000 ms; after the change 480 ticks last 250 ms. A note
    // at tick 1440 thus starts at 1250 ms.
    const Bytes change_at_960 = track(tempo(960, 250000) + end_of_track());
    // Times in the tracks are deltas from the event before, and a record's time field counts units
    // of 10 ms, so 1250 ms reads "00125". In the format 0 case with two notes, the second starts
    // at tick 960: 500 ms up to the change and 250 ms after it give "00075".
    const RecordsCase kCases[] = {
        {"format 1: a note after the change",
         smf(1, 480, {change_at_960, track(note_on(1440, 60) + note_off(10, 60) + end_of_track())}),
         {record("00125", 60)}},
        {"format 1: a note held across the change keeps its note-on time",
         smf(1, 480,
             {change_at_960, track(note_on(480, 60) + note_off(1440, 60) + end_of_track())}),
         {record("00050", 60)}},
        {"format 1: a note held across the change in the tempo track",
         smf(1, 480,
             {track(note_on(480, 60) + tempo(480, 250000) + note_off(480, 60) + end_of_track())}),
         {record("00050", 60)}},
        {"format 1: tempo track note from tick 0 to 1920",
         smf(1, 480,
             {track(note_on(0, 60) + tempo(960, 250000) + note_off(960, 60) + end_of_track())}),
         {record("00000", 60)}},
        {"format 1: tempo events of a later track change nothing",
         smf(1, 480,
             {track(end_of_track()),
              track(tempo(0, 250000) + note_on(480, 60) + note_off(10, 60) + end_of_track())}),
         {record("00050", 60)}},
        {"format 1: every note track walks the map from its start",
         smf(1, 480,
             {change_at_960, track(note_on(1440, 60) + note_off(10, 60) + end_of_track()),
              track(note_on(480, 62) + note_off(10, 62) + end_of_track())}),
         {record("00125", 60), record("00050", 62, true)}},
        {"format 0: tempo at tick 0 sets the whole track",
         smf(0, 480,
             {track(tempo(0, 250000) + note_on(480, 60) + note_off(10, 60) + end_of_track())}),
         {record("00025", 60)}},
        {"format 0: a change takes effect from the next event, held notes re-based",
         smf(0, 480,
             {track(note_on(0, 60) + tempo(480, 250000) + note_off(0, 60) + note_on(480, 62) +
                    note_off(10, 62) + end_of_track())}),
         {record("00000", 60), record("00075", 62)}},
        {"format 2: a later track walks the changes an earlier one stored",
         smf(2, 480,
             {track(tempo(480, 250000) + end_of_track()),
              track(note_on(960, 60) + note_off(10, 60) + end_of_track())}),
         {record("00075", 60)}},
    };
    for (const RecordsCase& c : kCases)
        expect_records(c);
}

// The caller adds the end of track, so the result is only the body of a track.
Bytes tempo_changes(int count) {
    Bytes out;
    // Each tempo differs from the one before, so the count does not depend on how a repeated tempo
    // is treated.
    for (int i = 0; i < count; ++i)
        out += tempo(10, 400000 + i);
    return out;
}

TEST(TimeBase, TheMapTakes998Changes) {
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        const Bytes note_track = track(note_on(10, 60) + note_off(10, 60) + end_of_track());
        const MemoryConversion accepted = convert_in_memory(
            smf(format, 96, {track(tempo_changes(998) + end_of_track()), note_track}));
        EXPECT_EQ(accepted.result.status_code(), 0) << accepted.result.message;
        const MemoryConversion refused = convert_in_memory(
            smf(format, 96, {track(tempo_changes(999) + end_of_track()), note_track}));
        // The bare number is compared, so renumbering the statuses breaks this test.
        EXPECT_EQ(refused.result.status_code(), 7);
        EXPECT_EQ(refused.result.message, kMsgTempoMapFull);
        // Only the track line is left: the first track overfills the map, and the note in the
        // second is not written.
        EXPECT_EQ(refused.records, kTrackLineCrLf);
    }
}

TEST(TimeBase, SmpteDivisionsFixTheTickLength) {
    // The high byte is the frame rate as a negative number in two's complement, the low byte the
    // ticks per frame: 0xE728 is -25 and 40, so 1000 ticks a second. 0xE828 gives 24 * 40 = 960 a
    // second, and 9600 ticks last 10 s.
    const RecordsCase kCases[] = {
        // 25 frames of 40 ticks: 1 ms per tick, whatever the tempo says.
        {"25 fps",
         smf(0, 0xE728,
             {track(tempo(0, 250000) + note_on(1234, 60) + note_off(1, 60) + end_of_track())}),
         {record("00123", 60)}},
        {"24 fps",
         smf(0, 0xE828, {track(note_on(9600, 60) + note_off(1, 60) + end_of_track())}),
         {record("01000", 60)}},
        {"30 fps",
         smf(0, 0xE250, {track(note_on(24000, 60) + note_off(1, 60) + end_of_track())}),
         {record("01000", 60)}},
        // 29.97 frames per second: 24,000 ticks of 80 per frame last 10,010 ms.
        {"29.97 fps",
         smf(0, 0xE350, {track(note_on(24000, 60) + note_off(1, 60) + end_of_track())}),
         {record("01001", 60)}},
    };
    for (const RecordsCase& c : kCases)
        expect_records(c);
}

TEST(TimeBase, UnusableDivisionsFailAfterTheHeader) {
    // Zero stands for no ticks per quarter note. The next three have the top bit set but no ticks
    // per frame; 0xFF10 has 16, but its rate of one frame a second is not an SMPTE rate.
    for (int division : {0, 0xE600, 0xE700, 0x8000, 0xFF10}) {
        SCOPED_TRACE(division);
        const MemoryConversion run = convert_in_memory(smf(0, division, {track(end_of_track())}));
        EXPECT_EQ(run.result.status_code(), 9);
        EXPECT_EQ(run.result.message, kMsgDivisionInvalid);
    }
}

// The end marker at 9,999,999 ticks is never passed: a long track keeps its tempo.
TEST(TimeBase, TracksLongerThanTheEndMarkerKeepTheirTempo) {
    // A tick lasts 0.5 ms, so the first note starts at 5,001,234 ms. The five-digit field begins
    // again every 1,000,000 ms, which leaves 1,234 ms, or "00123". The second note, at tick
    // 12,004,680, starts at 6,002,340 ms and leaves "00234".
    const MemoryConversion run =
        convert_in_memory(smf(0, 1000,
                              {track(note_on(10002468, 60) + note_off(2, 60) +
                                     note_on(2002210, 62) + note_off(2, 62) + end_of_track())}));
    EXPECT_EQ(run.result.status_code(), 0);
    EXPECT_EQ(run.records, table({record("00123", 60), record("00234", 62)}));
    EXPECT_EQ(run.result.warning, kWarnTimeWrap);
}

TEST(TimeBase, ShortPiecesDoNotWarn) {
    // With one tick per quarter note the note starts at 29,500 ms, far below the 1,000,000 ms at
    // which the time field wraps.
    const MemoryConversion run =
        convert_in_memory(smf(0, 1, {track(note_on(59, 60) + note_off(1, 60) + end_of_track())}));
    EXPECT_EQ(run.records, table({record("02950", 60)}));  // 59 ticks of 500 ms
    EXPECT_EQ(run.result.warning, "");
}

}  // namespace
}  // namespace veltrano
