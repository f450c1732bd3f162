/*
 * Computes a plot's drawing from the notes, the time view and the key rows. Each key row is filled
 * into one reused buffer of cells, a cell per pixel column, and add_runs() turns it into
 * rectangles, one pass per kind in drawing order. Wraps, ticks and the play line come from the
 * view alone, so they appear without notes too.
 */
#include "app/core/roll_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace veltrano {

int RollRows::key_at(double y) const {
    // floor, not a plain cast, keeps points above the plot out of the top row: with rows 10 high,
    // y = -1 gives high_key + 1.
    return high_key - static_cast<int>(std::floor(y / row_height()));
}

namespace {

void add_runs(const std::vector<std::uint8_t>& cells, std::uint8_t bit, RollKind kind, int top,
              int height, std::vector<RollRect>& out) {
    const int columns = static_cast<int>(cells.size());
    int c = 0;
    while (c < columns) {
        // Tested by bit, since one cell can carry several kinds at once.
        if ((cells[static_cast<std::size_t>(c)] & bit) == 0) {
            ++c;
            continue;
        }
        int end = c;
        while (end < columns && (cells[static_cast<std::size_t>(end)] & bit) != 0)
            ++end;
        // Set cells 1, 2 and 4 give two rectangles: x 1 with width 2, and x 4 with width 1.
        out.push_back({c, top, end - c, height, kind});
        c = end;
    }
}

}  // namespace

RollRaster roll_raster(const RollNotes* notes, const RollView& view, const RollRows& rows,
                       int width, double play_ms, int min_tick_gap) {
    RollRaster raster;
    raster.width = std::max(width, 1);
    raster.height = std::max(rows.height, 1);
    const double row = rows.row_height();
    raster.outlined = row >= 4;

    for (int key = rows.low_key; key <= rows.high_key; ++key) {
        if (key % 12 == 0) raster.octaves.push_back({rows.bottom_of(key), key});
    }

    if (notes != nullptr) {
        std::vector<std::uint8_t> cells(static_cast<std::size_t>(raster.width));
        for (int key = rows.high_key; key >= rows.low_key; --key) {
            std::fill(cells.begin(), cells.end(), 0);
            notes->fill_row(key, view.first_ms, view.ms_per_pixel, raster.width, cells.data());
            // A row's bottom and the next lower row's top come from the same product, so rounding
            // opens no gaps or overlaps between rows.
            const int top = rows.top_of(key);
            // A pixel between rows once they are tall enough to spare it.
            const int height = std::max(1, rows.bottom_of(key) - top - (row >= 3 ? 1 : 0));
            add_runs(cells, kCellLeftOut, RollKind::left_out, top, height, raster.notes);
            add_runs(cells, kCellCommented, RollKind::commented, top, height, raster.notes);
            add_runs(cells, kCellPlain, RollKind::plain, top, height, raster.notes);
        }
    }

    const double first = view.first_ms;
    const double last = view.time_at(raster.width);
    // The first wrap strictly after the view's start, so none is drawn at time 0 or on a wrap
    // where the view begins.
    for (std::int64_t wrap =
             (static_cast<std::int64_t>(std::max(first, 0.0)) / kWrapMs + 1) * kWrapMs;
         static_cast<double>(wrap) < last; wrap += kWrapMs) {
        raster.wraps.push_back({static_cast<int>(view.x_of(static_cast<double>(wrap))), wrap});
        if (wrap > std::numeric_limits<std::int64_t>::max() - kWrapMs) break;
    }

    const std::int64_t step = axis_step_ms(view.ms_per_pixel, min_tick_gap);
    // Rounded up to a multiple of the step: with a step of 1000, a view from 2300 starts at 3000
    // and one from 2000 at 2000.
    const auto first_tick =
        static_cast<std::int64_t>(std::ceil(std::max(first, 0.0) / static_cast<double>(step))) *
        step;
    for (std::int64_t tick = first_tick; static_cast<double>(tick) <= last; tick += step) {
        raster.ticks.push_back({static_cast<int>(view.x_of(static_cast<double>(tick))), tick});
        // Leaves before the loop's addition could overflow 64 bits.
        if (tick > std::numeric_limits<std::int64_t>::max() - step) break;
    }

    if (play_ms >= 0) {
        const int x = static_cast<int>(view.x_of(play_ms));
        if (x >= 0 && x <= raster.width - 1) raster.play_x = x;
    }
    return raster;
}

}  // namespace veltrano
