// The piano roll as a window shows it, decided here once for every face: the keys it
// shows for the notes, the view of the time and how the wheel, a drag and the keys move
// it, the note under the pointer and what hovering over it says, and the legend. A face
// tells it the plot's size in its own pixels, turns its events into these calls and
// draws roll_raster()'s rectangles in its colours. No threads, no exceptions.
#pragma once

#include <string>
#include <vector>

#include "app/core/note_roll.h"
#include "app/core/roll_raster.h"
#include "converter/track_info.h"

namespace veltrano {

// What a key does to the view.
enum class RollMove { zoom_in, zoom_out, earlier, later, whole };

struct RollLegendEntry {
    const char* label;
    RollKind kind;
};

class RollPlot {
  public:
    // One notch of a wheel, as the toolkits count it.
    static constexpr int kWheelNotch = 120;
    // How far a hover reaches to a note, at 96 DPI: thin notes are found too.
    static constexpr int kHoverPixels = 4;

    // Shows the whole of `notes` (nullptr or empty: nothing) in whole octaves around the
    // keys that sound, with no play line; they must live while shown.
    void show(const RollNotes* notes);
    const RollNotes* notes() const { return notes_; }
    // The tracks' names for the hover, by chunk index; none while unknown.
    void set_tracks(const std::vector<TrackInfo>& tracks);

    // The plot's size in pixels. A zoomed or panned view keeps its place and scale; the
    // whole piece stays the whole piece.
    void resize(int width, int height);
    int width() const { return view_.width; }
    int height() const { return height_; }

    // The line of the tune that plays; a negative time hides it. False when unchanged.
    bool set_play_line(double ms);
    double play_line_ms() const { return play_ms_; }

    // The wheel zooms by `delta` (kWheelNotch a notch, positive: in), keeping the time
    // under `x`.
    void wheel_zoom(int delta, int x);
    // The wheel pans by `delta`: positive shows earlier time, an eighth of the plot a
    // notch.
    void wheel_pan(int delta);
    // A drag moved the pointer `dx` pixels: the notes follow it.
    void drag(int dx);
    // The keys: + and - zoom about the middle, the arrows pan an eighth of the plot, Home
    // shows the whole piece. False when the view did not change.
    bool move(RollMove what);
    void fit_whole();

    const RollView& view() const { return view_; }
    RollRows rows() const { return {low_key_, high_key_, height_}; }
    int lowest_key() const { return low_key_; }
    int highest_key() const { return high_key_; }
    RollRaster raster(int min_tick_gap) const;
    // The plot point in the middle of the row of `key` where `ms` is.
    double x_of(double ms) const { return view_.x_of(ms); }
    double y_of(int key) const;

    // The note nearest to plot point (x, y) within `reach` pixels; false where none is.
    bool note_near(double x, double y, int reach, RollNote& found) const;
    // What hovering there shows (hover_text with the track's name); "" where no note is.
    std::string tip_at(double x, double y, int reach) const;

    // The legend's entries, left to right; "left out" only where the choice left notes
    // out, and none without notes.
    std::vector<RollLegendEntry> legend() const;

  private:
    const RollNotes* notes_ = nullptr;
    RollView view_;
    int height_ = 1;
    int low_key_ = 36;
    int high_key_ = 95;
    double play_ms_ = -1;
    bool fitted_ = true;  // the whole piece shown, not zoomed or panned since
    std::vector<std::string> track_names_;
};

}  // namespace veltrano
