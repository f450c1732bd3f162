// The roll as the windows show it, without a toolkit: the keys shown, the wheel, drag
// and keys over the view, the note a hover reaches at each zoom, and the legend.
#include "app/core/roll_plot.h"

#include <gtest/gtest.h>

namespace veltrano {
namespace {

FinishedNote finished(double start_ms, double end_ms, int key, int track,
                      LeftOut left_out = LeftOut::no) {
    FinishedNote note;
    note.start_ms = start_ms;
    note.end_ms = end_ms;
    note.key = key;
    note.chunk = track;
    note.channel = 1;
    note.left_out = left_out;
    return note;
}

// Two short notes of C5 100 ms apart at 10 s, which share a column of the whole piece (200 ms
// a pixel), and a last note of E4 that makes the piece a minute long.
RollNotes close_notes(bool with_left_out) {
    RollNotes roll;
    roll.note(finished(10000, 10050, 72, 1));
    roll.note(finished(10100, 10150, 72, 1));
    roll.note(finished(59000, 60000, 64, 2, with_left_out ? LeftOut::drums : LeftOut::no));
    roll.finish();
    return roll;
}

TrackInfo track(int index, const char* name) {
    TrackInfo info;
    info.index = index;
    info.name = name;
    return info;
}

TEST(RollPlot, HoverReachesTheNoteUnderThePointerAtEveryZoomAndPan) {
    const RollNotes roll = close_notes(false);
    RollPlot plot;
    plot.resize(300, 240);
    plot.show(&roll);
    plot.set_tracks({track(0, "Conductor"), track(1, "Melody")});
    // Whole octaves around the keys: C4 to B5, 24 rows of 10 pixels.
    EXPECT_EQ(plot.lowest_key(), 60);
    EXPECT_EQ(plot.highest_key(), 83);
    EXPECT_DOUBLE_EQ(plot.view().ms_per_pixel, 200);
    const double y = plot.y_of(72);
    // In the whole piece the second note's column shows the first one.
    const int column = static_cast<int>(plot.x_of(10100));
    EXPECT_EQ(plot.tip_at(column, y, 4),
              "10.000 s, C5 (72), track 1 \"Melody\", ch 1\nplain record");
    // Zoomed in about it, it is the second, and the time under the pointer stays.
    plot.wheel_zoom(5 * RollPlot::kWheelNotch, column);
    EXPECT_NEAR(plot.view().time_at(column), 10000, 1e-9);
    EXPECT_LT(plot.view().ms_per_pixel, 70);
    EXPECT_EQ(plot.tip_at(plot.x_of(10100) + 0.5, y, 4),
              "10.100 s, C5 (72), track 1 \"Melody\", ch 1\nplain record");
    EXPECT_EQ(plot.tip_at(plot.x_of(10000) + 0.5, y, 4).substr(0, 8), "10.000 s");
    // A pan moves the note: the hover finds it at its new place, not at the old one.
    const double before = plot.x_of(10100);
    ASSERT_TRUE(plot.move(RollMove::later));
    EXPECT_NEAR(plot.x_of(10100), before - 38, 1e-9);  // an eighth of 300, to the pixel
    EXPECT_EQ(plot.tip_at(plot.x_of(10100) + 0.5, y, 4).substr(0, 8), "10.100 s");
    plot.drag(-100);
    EXPECT_EQ(plot.tip_at(before, y, 4), "");
    // Within reach above its row, not beyond; the track without a name by its number.
    plot.move(RollMove::whole);
    EXPECT_NE(plot.tip_at(plot.x_of(10000), plot.y_of(72) - 5 - 3, 4), "");
    EXPECT_EQ(plot.tip_at(plot.x_of(10000), plot.y_of(72) - 5 - 5, 4), "");
    EXPECT_EQ(plot.tip_at(plot.x_of(59500), plot.y_of(64), 4),
              "59.000 s, E4 (64), track 2, ch 1\nplain record");
    EXPECT_EQ(plot.tip_at(plot.x_of(30000), plot.y_of(64), 4), "");
}

TEST(RollPlot, KeysWheelAndDragMoveTheViewInsideThePiece) {
    const RollNotes roll = close_notes(false);
    RollPlot plot;
    plot.resize(400, 100);
    plot.show(&roll);
    // The whole piece: nothing further out, nothing before or after it.
    EXPECT_FALSE(plot.move(RollMove::zoom_out));
    EXPECT_FALSE(plot.move(RollMove::earlier));
    EXPECT_FALSE(plot.move(RollMove::later));
    const double middle = plot.view().time_at(200);
    ASSERT_TRUE(plot.move(RollMove::zoom_in));
    EXPECT_DOUBLE_EQ(plot.view().ms_per_pixel, 150 * 0.8);
    EXPECT_NEAR(plot.view().time_at(200), middle, 1e-9);
    // An arrow is a notch of the wheel, an eighth of the plot; back again by the other.
    const double first = plot.view().first_ms;
    ASSERT_TRUE(plot.move(RollMove::later));
    EXPECT_NEAR(plot.view().first_ms, first + 50 * 120, 1e-9);
    plot.wheel_pan(RollPlot::kWheelNotch);
    EXPECT_NEAR(plot.view().first_ms, first, 1e-9);
    // Ctrl+wheel out by as much as in: the whole piece again.
    plot.wheel_zoom(-RollPlot::kWheelNotch, 10);
    EXPECT_TRUE(plot.view().shows_whole());
    plot.wheel_zoom(2 * RollPlot::kWheelNotch, 0);
    plot.drag(-1000000);
    EXPECT_NEAR(plot.view().time_at(400), 60000, 1e-6);
    ASSERT_TRUE(plot.move(RollMove::whole));
    EXPECT_TRUE(plot.view().shows_whole());
}

TEST(RollPlot, ResizeKeepsAZoomedViewAndTheWholePieceWhole) {
    const RollNotes roll = close_notes(false);
    RollPlot plot;
    plot.resize(300, 100);
    plot.show(&roll);
    plot.resize(600, 200);
    EXPECT_DOUBLE_EQ(plot.view().ms_per_pixel, 100);
    EXPECT_TRUE(plot.view().shows_whole());
    plot.wheel_zoom(3 * RollPlot::kWheelNotch, 300);
    plot.drag(-50);
    const RollView zoomed = plot.view();
    plot.resize(500, 200);
    EXPECT_DOUBLE_EQ(plot.view().first_ms, zoomed.first_ms);
    EXPECT_DOUBLE_EQ(plot.view().ms_per_pixel, zoomed.ms_per_pixel);
    EXPECT_EQ(plot.height(), 200);
    // Wider than the whole piece at that scale: the whole piece, from 0.
    plot.resize(5000, 200);
    EXPECT_TRUE(plot.view().shows_whole());
    EXPECT_DOUBLE_EQ(plot.view().time_at(5000), 60000);
    // A new piece is shown whole, without the old play line.
    EXPECT_TRUE(plot.set_play_line(1500));
    EXPECT_FALSE(plot.set_play_line(1500));
    plot.show(&roll);
    EXPECT_LT(plot.play_line_ms(), 0);
    EXPECT_LT(plot.raster(48).play_x, 0);
}

TEST(RollPlot, LegendNamesTheKindsShown) {
    const RollNotes plain = close_notes(false);
    const RollNotes with_left_out = close_notes(true);
    struct Case {
        const RollNotes* notes;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {nullptr, {}},
        {&plain, {"plain", "commented"}},
        {&with_left_out, {"plain", "commented", "left out"}},
    };
    for (const Case& c : cases) {
        RollPlot plot;
        plot.show(c.notes);
        std::vector<std::string> labels;
        for (const RollLegendEntry& entry : plot.legend())
            labels.push_back(entry.label);
        EXPECT_EQ(labels, c.labels);
    }
    RollPlot plot;
    plot.show(&with_left_out);
    EXPECT_EQ(plot.legend().back().kind, RollKind::left_out);
}

}  // namespace
}  // namespace veltrano
