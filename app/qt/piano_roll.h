// The piano roll `picRoll`: the notes of the run on display, time across with an axis
// in seconds, keys up with octave lines and C labels; plain records filled, commented
// ones hatched in another colour, notes the choice leaves out faded under both, with a
// legend of these. The wheel and + / - zoom time between the whole piece and
// milliseconds, dragging and the arrows pan, a double click or Home shows the whole piece
// again, hovering names the nearest note: as the brain's RollPlot decides for every
// window. It draws the raster of the roll (app/core/roll_raster.h), per key row and
// pixel column, never per note.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

#include "app/core/note_roll.h"
#include "app/core/roll_plot.h"
#include "app/core/roll_raster.h"
#include "converter/track_info.h"

namespace veltrano {

class PianoRoll : public QWidget {
    Q_OBJECT

  public:
    explicit PianoRoll(QWidget* parent = nullptr);

    // Shows the whole of `notes` (nullptr: nothing), which must live while shown.
    void show_notes(const RollNotes* notes);
    const RollNotes* notes() const { return plot_.notes(); }
    // A note over the roll's middle: `text`, with a bar filled to `fraction` (0 to 1;
    // negative: no bar); an empty text hides it.
    void set_status(const QString& text, double fraction = -1);
    const QString& status() const { return status_; }
    QRect status_rect() const;
    // The names of the tracks by chunk index, for the hover; none while unknown.
    void set_tracks(const std::vector<TrackInfo>& tracks) { plot_.set_tracks(tracks); }
    // The line of the tune that plays; a negative time hides it.
    void set_play_line(double ms);
    double play_line_ms() const { return plot_.play_line_ms(); }

    // Where the notes are drawn, and the point in it of a time and key.
    QRect plot_rect() const;
    QPoint point_of(double ms, int key) const;
    // What hovering at `point` shows: the note nearest to it within kHoverPixels, so
    // that thin notes are found too; empty where there is none.
    QString tip_at(const QPoint& point) const;
    static constexpr int kHoverPixels = RollPlot::kHoverPixels;
    // Where the legend is drawn; empty without notes.
    QRect legend_rect() const;
    const RollView& view() const { return plot_.view(); }
    int lowest_key() const { return plot_.lowest_key(); }
    int highest_key() const { return plot_.highest_key(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // The parts of the roll, from the raster the brain computes, in the order drawn.
    void draw_octaves(QPainter& painter, const RollRaster& raster) const;
    void draw_notes(QPainter& painter, const RollRaster& raster) const;
    void draw_wraps(QPainter& painter, const RollRaster& raster) const;
    void draw_axis(QPainter& painter, const RollRaster& raster) const;
    void draw_play_line(QPainter& painter, const RollRaster& raster) const;
    void draw_legend(QPainter& painter) const;
    void draw_status(QPainter& painter) const;

    RollPlot plot_;
    bool dragging_ = false;
    int drag_x_ = 0;
    QString status_;
    double status_fraction_ = -1;
};

}  // namespace veltrano
