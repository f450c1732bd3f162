// The piano roll as every face draws it, computed here once: for a plot of a size, a
// view of the time and a range of keys, the rectangles of the notes (runs of equal
// cells of a key row, one kind each), the octave lines, the wrap lines, the ticks of the
// time axis and the play line, in pixels of the plot (0, 0 at its top left). A face
// fills the rectangles with its colours and writes the labels in its fonts. No threads,
// no exceptions: the web page links it.
#pragma once

#include <cstdint>
#include <vector>

#include "app/core/note_roll.h"

namespace veltrano {

struct RollRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    RollKind kind = RollKind::plain;
    bool operator==(const RollRect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height && kind == o.kind;
    }
};

struct RollLine {
    int at = 0;              // y of an octave line, x of the others
    std::int64_t value = 0;  // the key under an octave line (a C), the time of the others
    bool operator==(const RollLine& o) const { return at == o.at && value == o.value; }
};

struct RollRaster {
    int width = 0;
    int height = 0;
    // Per key from the highest down: left-out notes, then commented, then plain, each
    // drawn over those before (where both sound, the device plays the plain one).
    std::vector<RollRect> notes;
    // Rows this tall outline commented notes and hatch them; thinner ones fill them.
    bool outlined = false;
    std::vector<RollLine> octaves;  // under each C, its key
    std::vector<RollLine> wraps;    // where the time field wraps, every kWrapMs
    std::vector<RollLine> ticks;    // of the time axis, at least `min_tick_gap` apart
    int play_x = -1;                // the play line; -1: none in the plot
};

// The rows of keys `low_key` to `high_key` share `height` pixels, the highest on top.
struct RollRows {
    int low_key = 36;
    int high_key = 95;
    int height = 1;
    double row_height() const { return static_cast<double>(height) / (high_key - low_key + 1); }
    int top_of(int key) const { return static_cast<int>((high_key - key) * row_height()); }
    int bottom_of(int key) const { return static_cast<int>((high_key - key + 1) * row_height()); }
    // The key under y; below the lowest or above the highest key past the range.
    int key_at(double y) const;
};

// `notes` may be null: the lines and ticks alone. `play_ms` negative: no play line.
RollRaster roll_raster(const RollNotes* notes, const RollView& view, const RollRows& rows,
                       int width, double play_ms, int min_tick_gap);

}  // namespace veltrano
