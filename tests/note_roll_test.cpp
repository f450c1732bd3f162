// The piano roll's notes without Qt: the cells of a row against a note-by-note
// reference, the note under a point, the table's order of the plain records, the view's
// zoom, and the tune the device makes of the table.
#include "app/core/note_roll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "app/core/device_sound.h"
#include "app/core/roll_raster.h"
#include "app/core/table_tune.h"
#include "converter/conversion.h"
#include "converter/midi_names.h"
#include "tests/support/midi_builder.h"

namespace veltrano {
namespace {

FinishedNote finished(double start_ms, double end_ms, int key, bool commented = false,
                      LeftOut left_out = LeftOut::no) {
    FinishedNote note;
    note.start_ms = start_ms;
    note.end_ms = end_ms;
    note.key = key;
    note.commented = commented;
    note.left_out = left_out;
    return note;
}

std::uint8_t cell_of(const FinishedNote& note) {
    if (note.left_out != LeftOut::no) return kCellLeftOut;
    return note.commented ? kCellCommented : kCellPlain;
}

// What a row should show, note by note.
std::vector<std::uint8_t> reference_row(const std::vector<FinishedNote>& notes, int key,
                                        double first_ms, double ms_per_column, int columns) {
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(columns));
    for (const FinishedNote& n : notes) {
        if (n.key != key) continue;
        for (int c = 0; c < columns; ++c) {
            const double from = first_ms + c * ms_per_column;
            const double to = from + ms_per_column;
            const bool starts_here = n.start_ms >= from && n.start_ms < to;
            const bool held_here = n.start_ms < to && n.end_ms > from;
            if (starts_here || held_here) cells[static_cast<std::size_t>(c)] |= cell_of(n);
        }
    }
    return cells;
}

std::vector<std::uint8_t> row(const RollNotes& roll, int key, double first_ms, double ms_per_column,
                              int columns) {
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(columns));
    roll.fill_row(key, first_ms, ms_per_column, columns, cells.data());
    return cells;
}

TEST(RollNotes, RowsMatchTheNotesAtEveryZoomAndPlace) {
    // Short and long notes, overlapping ones, zero-length ones, all three kinds, few keys
    // so that rows are crowded.
    std::mt19937 random(7);
    std::vector<FinishedNote> notes;
    for (int i = 0; i < 3000; ++i) {
        const double start = static_cast<double>(random() % 200000);
        const double length = random() % 10 == 0 ? static_cast<double>(random() % 30000)
                                                 : static_cast<double>(random() % 300);
        const unsigned kind = random() % 4;
        notes.push_back(finished(start, start + length, 60 + static_cast<int>(random() % 4),
                                 kind == 1, kind == 3 ? LeftOut::channel : LeftOut::no));
    }
    RollNotes roll;
    for (const FinishedNote& n : notes)
        roll.note(n);
    roll.finish();
    ASSERT_EQ(roll.size(), 3000);

    struct View {
        double first_ms;
        double ms_per_column;
        int columns;
    };
    const View views[] = {
        {0, 1000, 230}, {-5000, 7.5, 400}, {123456.7, 0.5, 300}, {199000, 50, 100}, {0, 3, 1},
    };
    for (const View& v : views) {
        for (int key = 59; key <= 64; ++key) {
            SCOPED_TRACE(testing::Message() << "first " << v.first_ms << " scale "
                                            << v.ms_per_column << " key " << key);
            EXPECT_EQ(row(roll, key, v.first_ms, v.ms_per_column, v.columns),
                      reference_row(notes, key, v.first_ms, v.ms_per_column, v.columns));
        }
    }
}

// The note `find` should give, note by note: in the row of plain, then commented, then
// left-out notes, the earliest start in [from, to), the first gathered of equals; else
// the note before `from` that reaches furthest, if it reaches past `from`.
bool reference_find(const std::vector<FinishedNote>& notes, int key, double from_ms, double to_ms,
                    FinishedNote& found) {
    for (std::uint8_t kind : {kCellPlain, kCellCommented, kCellLeftOut}) {
        const FinishedNote* starting = nullptr;
        const FinishedNote* held = nullptr;
        for (const FinishedNote& n : notes) {
            if (n.key != key || cell_of(n) != kind) continue;
            if (n.start_ms >= from_ms && n.start_ms < to_ms &&
                (starting == nullptr || n.start_ms < starting->start_ms))
                starting = &n;
            // Before `from` in the row's order by start: the first of equal ends.
            if (n.start_ms < from_ms && (held == nullptr || n.end_ms > held->end_ms ||
                                         (n.end_ms == held->end_ms && n.start_ms < held->start_ms)))
                held = &n;
        }
        if (starting != nullptr) {
            found = *starting;
            return true;
        }
        if (held != nullptr && held->end_ms > from_ms) {
            found = *held;
            return true;
        }
    }
    return false;
}

// `probes` random points of keys [first_key, first_key + keys) before `until_ms`: the
// note found is the reference's, its track and channel too.
void expect_found_as_reference(const RollNotes& roll, const std::vector<FinishedNote>& notes,
                               int first_key, int keys, unsigned until_ms, int probes,
                               std::mt19937& random) {
    for (int probe = 0; probe < probes; ++probe) {
        const int key = first_key + static_cast<int>(random() % static_cast<unsigned>(keys));
        const double from = static_cast<double>(random() % until_ms);
        const double to = from + static_cast<double>(random() % 5000);
        SCOPED_TRACE(testing::Message() << "key " << key << " from " << from << " to " << to);
        FinishedNote expected;
        RollNote got;
        const bool there = reference_find(notes, key, from, to, expected);
        ASSERT_EQ(roll.find(key, from, to, got), there);
        if (!there) continue;
        EXPECT_EQ(got.start_ms, expected.start_ms);
        EXPECT_EQ(got.end_ms, expected.end_ms);
        EXPECT_EQ(got.key, key);
        EXPECT_EQ(static_cast<int>(got.kind), expected.left_out != LeftOut::no ? 2
                                              : expected.commented             ? 1
                                                                               : 0);
        EXPECT_EQ(got.track, expected.chunk);
        EXPECT_EQ(got.channel, expected.channel);
    }
}

// Notes far apart and notes held for minutes leave the blocks the roll keeps a row in;
// the cells and the note found stay those of the notes, their tracks and channels too.
TEST(RollNotes, SparseRowsAndLongNotesMatchTheNotesWithTheirTracks) {
    std::mt19937 random(11);
    std::vector<FinishedNote> notes;
    for (int i = 0; i < 4000; ++i) {
        const bool sparse = i % 5 == 0;  // over two hours, minutes apart
        const double start = static_cast<double>(sparse ? random() % 7200000 : random() % 150000);
        const auto pick = random() % 20;
        const double length = pick == 0   ? 65535.0 + static_cast<double>(random() % 3)
                              : pick == 1 ? static_cast<double>(60000 + random() % 400000)
                                          : static_cast<double>(random() % 2000);
        const auto kind = random() % 5;
        FinishedNote n = finished(start, start + length, 40 + static_cast<int>(random() % 3),
                                  kind == 1, kind == 2 ? LeftOut::range : LeftOut::no);
        n.chunk = 1 + static_cast<int>(random() % 6);
        n.channel = 1 + static_cast<int>(random() % 16);
        notes.push_back(n);
    }
    RollNotes roll;
    for (const FinishedNote& n : notes)
        roll.note(n);
    roll.finish();
    ASSERT_EQ(roll.size(), 4000);

    const double views[][2] = {{0, 40000}, {-1000, 700}, {65000, 3}, {3000000, 64}, {7100000, 9}};
    for (const auto& v : views) {
        for (int key = 40; key <= 42; ++key) {
            SCOPED_TRACE(testing::Message()
                         << "first " << v[0] << " scale " << v[1] << " key " << key);
            EXPECT_EQ(row(roll, key, v[0], v[1], 250), reference_row(notes, key, v[0], v[1], 250));
        }
    }
    expect_found_as_reference(roll, notes, 40, 3, 7300000, 3000, random);
}

// A row of many notes is packed while they come: a long run of notes on two keys,
// starts on a coarse grid so that many start together, each of its own track and
// channel, so that the note found shows which of the equals came first.
TEST(RollNotes, RowsPackedWhileTheNotesComeMatchTheNotes) {
    std::mt19937 random(13);
    std::vector<FinishedNote> notes;
    for (int i = 0; i < 120000; ++i) {
        const double start = static_cast<double>(random() % 3000) * 50;
        const double length = random() % 50 == 0 ? 70000.0 : static_cast<double>(random() % 400);
        FinishedNote n =
            finished(start, start + length, 50 + static_cast<int>(random() % 2), random() % 7 == 0);
        n.chunk = 1 + i % 300;
        n.channel = 1 + i % 16;
        notes.push_back(n);
    }
    RollNotes roll;
    for (const FinishedNote& n : notes)
        roll.note(n);
    roll.finish();
    ASSERT_EQ(roll.size(), 120000);
    const double views[][2] = {{0, 1000}, {40000, 2}, {149000, 5}};
    for (const auto& v : views) {
        for (int key = 50; key <= 51; ++key) {
            SCOPED_TRACE(testing::Message()
                         << "first " << v[0] << " scale " << v[1] << " key " << key);
            EXPECT_EQ(row(roll, key, v[0], v[1], 200), reference_row(notes, key, v[0], v[1], 200));
        }
    }
    expect_found_as_reference(roll, notes, 50, 2, 151000, 300, random);
}

// Notes handed after a finish join those before it at the next.
TEST(RollNotes, ASecondFinishJoinsTheNotesBefore) {
    RollNotes roll;
    roll.note(finished(5000, 90000, 60));
    roll.finish();
    roll.note(finished(1000, 2000, 60));
    roll.note(finished(200000, 200500, 61, true));
    roll.finish();
    EXPECT_EQ(roll.size(), 3);
    EXPECT_EQ(roll.last_end_ms(), 200500);
    EXPECT_EQ(roll.highest_key(), 61);
    EXPECT_EQ(row(roll, 60, 0, 1000, 6), (std::vector<std::uint8_t>{0, 1, 0, 0, 0, 1}));
    RollNote found;
    ASSERT_TRUE(roll.find(60, 80000, 80001, found));
    EXPECT_EQ(found.end_ms, 90000);
}

TEST(RollNotes, HeldNoteAndZeroLengthNoteAndClear) {
    RollNotes roll;
    roll.note(finished(0, 10000, 60));        // held through many columns
    roll.note(finished(500, 500, 72, true));  // no length: still its column
    roll.finish();
    EXPECT_EQ(roll.lowest_key(), 60);
    EXPECT_EQ(roll.highest_key(), 72);
    EXPECT_EQ(roll.last_end_ms(), 10000);
    EXPECT_EQ(row(roll, 60, 2000, 1000, 4), (std::vector<std::uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(row(roll, 72, 0, 100, 7), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 2, 0}));

    RollNote found;
    ASSERT_TRUE(roll.find(60, 9000, 9100, found));
    EXPECT_EQ(found.start_ms, 0);
    EXPECT_EQ(found.kind, RollKind::plain);
    ASSERT_TRUE(roll.find(72, 450, 550, found));
    EXPECT_EQ(found.kind, RollKind::commented);
    EXPECT_EQ(found.start_ms, 500);
    EXPECT_FALSE(roll.find(72, 501, 600, found));
    EXPECT_FALSE(roll.find(61, 0, 10000, found));

    roll.clear();
    EXPECT_TRUE(roll.empty());
    EXPECT_FALSE(roll.find(60, 9000, 9100, found));
    EXPECT_EQ(row(roll, 60, 0, 1000, 3), (std::vector<std::uint8_t>{0, 0, 0}));
}

// A left-out note shows in its row of the file's key but is no record: the tune and
// the table leave it out.
TEST(RollNotes, LeftOutNoteIsFadedAndNoRecord) {
    RollNotes roll;
    roll.note(finished(0, 1000, 60));
    roll.note(finished(0, 1000, 60, false, LeftOut::drums));
    roll.note(finished(2000, 3000, 36, false, LeftOut::range));
    roll.finish();
    EXPECT_EQ(roll.size(), 3);
    EXPECT_EQ(roll.lowest_key(), 36);
    EXPECT_EQ(row(roll, 60, 0, 500, 3), (std::vector<std::uint8_t>{5, 5, 0}));
    RollNote found;
    ASSERT_TRUE(roll.find(60, 0, 10, found));
    EXPECT_EQ(found.kind, RollKind::plain);
    ASSERT_TRUE(roll.find(36, 2500, 2600, found));
    EXPECT_EQ(found.kind, RollKind::left_out);
    EXPECT_EQ(roll.table_records(), (std::vector<TableRecord>{{0, 60}}));
}

TEST(RollNotes, TableRecordsArePlainOnesInTheSortedTablesOrder) {
    RollNotes roll;
    roll.note(finished(1234, 1300, 64));
    roll.note(finished(1239, 1300, 60));  // same time field 00123: by key
    roll.note(finished(1234, 1300, 67, true));
    roll.note(finished(1000005, 1000100, 50));  // wraps to 00000, sorts first
    roll.note(finished(20, 30, 70));
    roll.finish();
    EXPECT_EQ(roll.table_records(),
              (std::vector<TableRecord>{{0, 50}, {2, 70}, {123, 60}, {123, 64}}));
}

// The raster every face draws: each key row's runs of equal cells as rectangles, under
// one another left out, commented, plain; octave lines under each C; a wrap line every
// 1000 s; ticks; the play line only inside the plot.
TEST(RollRaster, RunsPerKindAndRowWithTheLinesOfTheView) {
    RollNotes roll;
    roll.note(finished(0, 3000, 60));                            // plain, columns 0-2
    roll.note(finished(2000, 5000, 60, true));                   // commented, 2-4, under the plain
    roll.note(finished(1000, 2000, 62, false, LeftOut::drums));  // left out, column 1
    roll.note(finished(1998500, 1999000, 59));                   // past the second wrap
    roll.finish();
    RollView view = RollView::whole(2000000, 2000);  // 1000 ms a column
    const RollRows rows{59, 62, 40};                 // four rows of 10 pixels
    const RollRaster raster = roll_raster(&roll, view, rows, 2000, 1500000.0, 100);
    EXPECT_EQ(raster.notes, (std::vector<RollRect>{
                                {1, 0, 1, 9, RollKind::left_out},
                                {2, 20, 3, 9, RollKind::commented},
                                {0, 20, 3, 9, RollKind::plain},
                                {1998, 30, 1, 9, RollKind::plain},
                            }));
    EXPECT_TRUE(raster.outlined);
    EXPECT_EQ(raster.octaves, (std::vector<RollLine>{{30, 60}}));
    EXPECT_EQ(raster.wraps, (std::vector<RollLine>{{1000, 1000000}}));
    ASSERT_FALSE(raster.ticks.empty());
    EXPECT_EQ(raster.ticks.front(), (RollLine{0, 0}));
    // At least 100 pixels apart: 100 s a tick.
    EXPECT_EQ(raster.ticks[1], (RollLine{100, 100000}));
    EXPECT_EQ(raster.play_x, 1500);
    EXPECT_EQ(roll_raster(&roll, view, rows, 2000, 2500000.0, 100).play_x, -1);
    // Thin rows fill and touch: no pixel between them.
    const RollRaster thin = roll_raster(&roll, view, {0, 127, 128}, 2000, -1, 100);
    EXPECT_FALSE(thin.outlined);
    EXPECT_EQ(thin.notes.back(), (RollRect{1998, 68, 1, 1, RollKind::plain}));
    EXPECT_EQ(thin.play_x, -1);
    EXPECT_EQ(rows.key_at(0), 62);
    EXPECT_EQ(rows.key_at(39.5), 59);
    EXPECT_TRUE(roll_raster(nullptr, view, rows, 2000, -1, 100).notes.empty());
}

TEST(RollView, ZoomKeepsTheTimeUnderThePointerAndPanMovesIt) {
    RollView view = RollView::whole(20000, 200);
    EXPECT_DOUBLE_EQ(view.ms_per_pixel, 100);
    EXPECT_DOUBLE_EQ(view.time_at(200), 20000);
    view.zoom(0.5, 50);
    EXPECT_DOUBLE_EQ(view.ms_per_pixel, 50);
    EXPECT_DOUBLE_EQ(view.time_at(50), 5000);
    view.pan(10);
    EXPECT_DOUBLE_EQ(view.time_at(60), 5000);
}

TEST(RollView, ZoomAndPanStayInsideThePiece) {
    RollView view = RollView::whole(20000, 200);
    // Out past the whole piece: it stays whole, from 0 s.
    view.zoom(4, 150);
    EXPECT_DOUBLE_EQ(view.ms_per_pixel, 100);
    EXPECT_DOUBLE_EQ(view.first_ms, 0);
    EXPECT_TRUE(view.shows_whole());
    view.zoom(0.5, 150);
    EXPECT_FALSE(view.shows_whole());
    view.pan(1000);
    EXPECT_DOUBLE_EQ(view.first_ms, 0);
    view.pan(-1000);
    EXPECT_DOUBLE_EQ(view.time_at(200), 20000);
    // Zooming out near the end keeps the end in view, not what lies past it.
    view.zoom(1.5, 190);
    EXPECT_LE(view.time_at(200), 20000 + 1e-9);
    EXPECT_GE(view.first_ms, 0);
    view.zoom(10, 10);
    EXPECT_TRUE(view.shows_whole());
    EXPECT_DOUBLE_EQ(view.first_ms, 0);
}

TEST(RollText, AxisStepsKeyNamesAndLengths) {
    EXPECT_EQ(axis_step_ms(100, 40), 5000);
    EXPECT_EQ(axis_step_ms(1, 40), 50);
    EXPECT_EQ(axis_step_ms(0.01, 40), 10);
    EXPECT_EQ(axis_step_ms(26, 40), 2000);
    EXPECT_EQ(key_name(60), "C4");
    EXPECT_EQ(key_name(42), "F#2");
    EXPECT_EQ(key_name(0), "C-1");
    EXPECT_EQ(key_name(127), "G9");
    EXPECT_EQ(minutes_text(5409), "0:05.40");
    RollNote drum;
    drum.start_ms = 12500;
    drum.key = 36;
    drum.kind = RollKind::left_out;
    drum.track = 3;
    drum.channel = 10;
    EXPECT_EQ(hover_text(drum, "Kit"),
              "12.500 s, C2 (36), track 3 \"Kit\", ch 10\nleft out: not in the table");
    drum.kind = RollKind::commented;
    EXPECT_EQ(hover_text(drum, ""),
              "12.500 s, C2 (36), track 3, ch 10\ncommented record: the device leaves it out");
    // Past the voices a roll tells apart: time, key and kind only.
    drum.track = -1;
    drum.kind = RollKind::plain;
    EXPECT_EQ(hover_text(drum, "Kit"), "12.500 s, C2 (36)\nplain record");
    EXPECT_EQ(minutes_text(92422780), "25:40:22.78");
    struct Label {
        std::int64_t ms;
        const char* text;
    };
    for (const Label& l :
         {Label{0, "0s"}, Label{50, "0.05s"}, Label{12500, "12.5s"}, Label{59990, "59.99s"},
          Label{60000, "1:00"}, Label{1000000, "16:40"}, Label{3723000, "1:02:03"}}) {
        SCOPED_TRACE(l.ms);
        EXPECT_EQ(axis_label(l.ms), l.text);
    }
    EXPECT_EQ(minutes_text(1000005), "16:40.00");
}

TEST(TableTune, EachKeySoundsUntilTheNextRecordForAtMostASecond) {
    const std::vector<TableRecord> records = {{0, 60}, {50, 62}, {50, 64}, {300, 65}, {310, 67}};
    // 64 follows 62 at once: no sound; 65 is cut at a second; the last gets its second.
    EXPECT_EQ(table_sounds(records),
              (std::vector<TableSound>{
                  {0, 500, 60}, {500, 1500, 64}, {3000, 3100, 65}, {3100, 4100, 67}}));
    EXPECT_TRUE(table_sounds({}).empty());
}

TEST(TableTune, TheMidiFileStartsEachSoundAtItsTime) {
    using namespace veltrano::test;
    const std::vector<TableSound> sounds = {
        {0, 500, 60}, {500, 1500, 64}, {3000, 3100, 65}, {123450, 124450, 67}};
    // Our own converter reads it back: one record per sound, at its start.
    const MemoryConversion back = convert_in_memory(table_midi(sounds));
    ASSERT_TRUE(back.result.ok()) << back.result.message;
    EXPECT_EQ(back.records, kTrackLineCrLf + record("00000", 60) + record("00050", 64) +
                                record("00300", 65) + record("12345", 67) + kClosingCrLf);
}

// The pitch of each sound by its sign changes (two a period), and silence between.
TEST(DeviceSound, SquareWavesAtTheKeysPitchesWithSilenceBetween) {
    const std::vector<TableSound> sounds = {{0, 400, 69}, {600, 1000, 60}, {1000, 1300, 96}};
    for (const int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        const std::vector<float> samples = device_sound(sounds, rate);
        const std::vector<std::int16_t> pcm = device_sound_pcm16(sounds, rate);
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(1.3 * rate));
        ASSERT_EQ(pcm.size(), samples.size());
        for (const TableSound& sound : sounds) {
            SCOPED_TRACE(sound.key);
            const std::size_t first = static_cast<std::size_t>(sound.start_ms) * rate / 1000;
            const std::size_t end = static_cast<std::size_t>(sound.end_ms) * rate / 1000;
            std::size_t changes = 0, first_change = 0, last_change = 0;
            for (std::size_t n = first + 1; n < end; ++n) {
                ASSERT_EQ(std::fabs(samples[n]), kDeviceLevel);
                ASSERT_EQ(pcm[n] > 0, samples[n] > 0);
                if ((samples[n] > 0) == (samples[n - 1] > 0)) continue;
                if (changes++ == 0) first_change = n;
                last_change = n;
            }
            const double hz = static_cast<double>(changes - 1) / 2.0 * rate /
                              static_cast<double>(last_change - first_change);
            EXPECT_NEAR(hz, key_frequency(sound.key), key_frequency(sound.key) * 0.001);
            EXPECT_GT(samples[first], 0.0f);
        }
        const std::size_t gap = static_cast<std::size_t>(0.4 * rate);
        for (std::size_t n = gap; n < static_cast<std::size_t>(0.6 * rate); ++n)
            ASSERT_EQ(samples[n], 0.0f) << n;
    }
    EXPECT_DOUBLE_EQ(key_frequency(69), 440.0);
    EXPECT_NEAR(key_frequency(60), 261.6256, 1e-4);
    EXPECT_TRUE(device_sound({}, 44100).empty());
}

}  // namespace
}  // namespace veltrano
