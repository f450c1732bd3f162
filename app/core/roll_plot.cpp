/*
 * Keeps the time view, key range and play line for the shown notes, and answers drawing and hover
 * questions from them. Zooms and pans change view_ and then take fitted_ anew from it; resize()
 * reads that flag to choose between fitting the piece again and keeping the scale. raster() hands
 * the state on for drawing, while tip_at() joins the note found by note_near() with the names from
 * set_tracks().
 */
#include "app/core/roll_plot.h"

#include <algorithm>
#include <cmath>

namespace veltrano {
namespace {

constexpr double kZoomPerNotch = 0.8;
constexpr int kPanParts = 8;  // a notch or an arrow moves the plot's width by this part

}  // namespace

void RollPlot::show(const RollNotes* notes) {
    notes_ = notes != nullptr && !notes->empty() ? notes : nullptr;
    if (notes_ != nullptr) {
        // Rounded out to whole octaves: keys 50 to 70 show as 48 to 71. The upper end is cut at
        // the last key there is.
        low_key_ = notes_->lowest_key() / 12 * 12;
        high_key_ = std::min(kKeyCount - 1, notes_->highest_key() / 12 * 12 + 11);
    } else {
        low_key_ = 36;
        high_key_ = 95;
    }
    play_ms_ = -1;
    fit_whole();
}

void RollPlot::set_tracks(const std::vector<TrackInfo>& tracks) {
    track_names_.clear();
    for (const TrackInfo& track : tracks) {
        if (track.index < 0) continue;
        const auto at = static_cast<std::size_t>(track.index);
        // The chunk index is the position, so gaps keep empty names: tracks 1 and 3 alone give
        // four entries, with 0 and 2 empty.
        if (at >= track_names_.size()) track_names_.resize(at + 1);
        track_names_[at] = track.name;
    }
}

void RollPlot::resize(int width, int height) {
    height_ = std::max(1, height);
    width = std::max(1, width);
    if (width == view_.width) return;
    if (fitted_) {
        view_.width = width;
        fit_whole();
        return;
    }
    // The same place and scale; the whole piece is that many pixels wide now.
    const double piece_ms = view_.whole_ms_per_pixel * view_.width;
    view_.width = width;
    // The scale at which the piece fills the plot: 60000 ms is 100 ms a pixel at width 600 and 50
    // at width 1200.
    view_.whole_ms_per_pixel = piece_ms / width;
    view_.zoom(1, 0);
}

bool RollPlot::set_play_line(double ms) {
    // Every negative time becomes -1, so going from one hidden position to another counts as
    // unchanged.
    if (ms < 0) ms = -1;
    if (ms == play_ms_) return false;
    play_ms_ = ms;
    return true;
}

void RollPlot::wheel_zoom(int delta, int x) {
    if (delta == 0) return;
    // One notch in gives the factor 0.8, two give 0.64 and one out gives 1.25; parts of a notch
    // scale in the same way.
    view_.zoom(std::pow(kZoomPerNotch, static_cast<double>(delta) / kWheelNotch), x);
    fitted_ = view_.shows_whole();
}

void RollPlot::wheel_pan(int delta) {
    // On a plot 800 pixels wide one notch drags by 100. A delta small enough to round to 0 does
    // nothing.
    drag(static_cast<int>(
        std::lround(static_cast<double>(delta) / kWheelNotch * view_.width / kPanParts)));
}

void RollPlot::drag(int dx) {
    if (dx == 0) return;
    view_.pan(dx);
    fitted_ = view_.shows_whole();
}

bool RollPlot::move(RollMove what) {
    const RollView before = view_;
    switch (what) {
        case RollMove::zoom_in:
            wheel_zoom(kWheelNotch, view_.width / 2);
            break;
        case RollMove::zoom_out:
            wheel_zoom(-kWheelNotch, view_.width / 2);
            break;
        case RollMove::earlier:
            wheel_pan(kWheelNotch);
            break;
        case RollMove::later:
            wheel_pan(-kWheelNotch);
            break;
        case RollMove::whole:
            fit_whole();
            break;
    }
    // Compared with the copy, not assumed from the key, because a move can leave the view where it
    // was, such as whole on a fitted view.
    return before.first_ms != view_.first_ms || before.ms_per_pixel != view_.ms_per_pixel;
}

void RollPlot::fit_whole() {
    fitted_ = true;
    view_ = RollView::whole(notes_ != nullptr ? notes_->last_end_ms() : 0, view_.width);
}

RollRaster RollPlot::raster(int min_tick_gap) const {
    return roll_raster(notes_, view_, rows(), view_.width, play_ms_, min_tick_gap);
}

double RollPlot::y_of(int key) const {
    const double row = rows().row_height();
    // With keys 48 to 71 on 240 pixels a row is 10 high, so key 71 lies at 5 and key 48 at 235.
    return (high_key_ - key) * row + row / 2;
}

bool RollPlot::note_near(double x, double y, int reach, RollNote& found) const {
    if (notes_ == nullptr || x < -reach || y < -reach || x > view_.width + reach ||
        y > height_ + reach)
        return false;
    const RollRows keys = rows();
    const double at_ms = view_.time_at(x);
    const double row = keys.row_height();
    const double per_pixel = view_.ms_per_pixel;
    // Starts one pixel beyond the reach, so `found` may be filled by a note slightly too far away;
    // it counts only when the result is true.
    double nearest = reach + 1;
    // y grows downwards while keys grow upwards, so y + reach gives the lowest key to try and y -
    // reach the highest.
    for (int key = std::max(low_key_, keys.key_at(y + reach));
         key <= std::min(high_key_, keys.key_at(y - reach)); ++key) {
        const double row_top = (high_key_ - key) * row;
        const double dy = std::max({0.0, row_top - y, y - (row_top + row)});
        RollNote note;
        // The note under the pointer's column first, else one within reach of it.
        if (!notes_->find(key, at_ms, at_ms + per_pixel, note) &&
            !notes_->find(key, at_ms - reach * per_pixel, at_ms + (reach + 1) * per_pixel, note))
            continue;
        // A note covers at least the column it starts in.
        const double left = view_.x_of(note.start_ms);
        const double right = std::max(view_.x_of(note.end_ms), left + 1);
        const double dx = std::max({0.0, left - x, x - right});
        // The larger of the two distances makes the reach a square: 3 across and 4 down count as
        // 4.
        const double distance = std::max(dx, dy);
        // On equal distance the earlier find stays, which is the lower key as the loop climbs.
        if (distance < nearest) {
            nearest = distance;
            found = note;
        }
    }
    return nearest <= reach;
}

std::string RollPlot::tip_at(double x, double y, int reach) const {
    RollNote note;
    if (!note_near(x, y, reach, note)) return {};
    const bool named =
        note.track >= 0 && static_cast<std::size_t>(note.track) < track_names_.size();
    return hover_text(note, named ? track_names_[static_cast<std::size_t>(note.track)] : "");
}

std::vector<RollLegendEntry> RollPlot::legend() const {
    if (notes_ == nullptr) return {};
    std::vector<RollLegendEntry> entries{{"plain", RollKind::plain},
                                         {"commented", RollKind::commented}};
    if (notes_->has_left_out()) entries.push_back({"left out", RollKind::left_out});
    return entries;
}

}  // namespace veltrano
