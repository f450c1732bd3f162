/*
 * Paints a piano roll and turns mouse and keys into moves of it, while plot_ holds the view and
 * does the arithmetic. plot_ counts pixels from the top left of plot_rect(): drawing adds that
 * corner, and mouse handling subtracts it. Input handlers change plot_ and ask for a repaint, and
 * paintEvent() then takes one raster and draws the layers from it. plot_ must be told of each new
 * size, or its pixels no longer match plot_rect().
 */
#include "app/qt/piano_roll.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/qt/qt_text.h"
#include "converter/midi_names.h"

namespace veltrano {
namespace {

constexpr int kLabelWidth = 22;    // the C labels, left of the notes
constexpr int kAxisHeight = 13;    // the time axis, under them
constexpr int kLegendHeight = 12;  // the legend's strip, above them
constexpr int kMinLabelGap = 48;

const QColor kPlainColour(31, 78, 156);
const QColor kCommentedColour(224, 86, 27);
const QColor kLeftOutColour(200, 208, 222);
const QColor kWrapColour(176, 0, 0);
const QColor kPlayColour(0, 150, 60);
const QColor kOctaveColour(200, 200, 200);

}  // namespace

PianoRoll::PianoRoll(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends moves only while a button is down, and the hover tips would not
    // appear.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // Promises Qt that each paint covers the whole widget, so Qt does not clear it first. The full
    // fillRect() that opens paintEvent() keeps that promise.
    setAttribute(Qt::WA_OpaquePaintEvent);
    plot_.resize(plot_rect().width(), plot_rect().height());
}

void PianoRoll::show_notes(const RollNotes* notes) {
    plot_.show(notes);
    update();
}

void PianoRoll::set_play_line(double ms) {
    // Repaints only when plot_ answers true, which spares a repaint for calls that make no
    // difference.
    if (plot_.set_play_line(ms)) update();
}

// For a widget of 300 by 100 this gives left 22, top 13, width 277 and height 74. The last note
// row is then 86, the axis line is on 87, its labels take 89 to 98, and row 99 is left for the
// frame. The lower bound of 1 keeps the size positive in a very small widget.
QRect PianoRoll::plot_rect() const {
    // The legend has a strip of its own: it covers no note.
    return QRect(kLabelWidth, kLegendHeight + 1, std::max(1, width() - kLabelWidth - 1),
                 std::max(1, height() - kAxisHeight - kLegendHeight - 1));
}

QPoint PianoRoll::point_of(double ms, int key) const {
    const QRect plot = plot_rect();
    // floor() matters left of the plot: -0.5 becomes -1, where the cast alone would give 0 and put
    // the point inside.
    return QPoint(plot.left() + static_cast<int>(std::floor(plot_.x_of(ms))),
                  plot.top() + static_cast<int>(plot_.y_of(key)));
}

QString PianoRoll::tip_at(const QPoint& point) const {
    const QRect plot = plot_rect();
    return qt(plot_.tip_at(point.x() - plot.left(), point.y() - plot.top(), kHoverPixels));
}

void PianoRoll::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    QFont small = font();
    small.setPixelSize(9);
    // Set before any layer is drawn, because the layers measure their labels with the painter's
    // font.
    painter.setFont(small);
    // One raster serves all the layers, so lines, notes and axis agree with each other.
    const RollRaster raster = plot_.raster(kMinLabelGap);
    draw_octaves(painter, raster);
    draw_notes(painter, raster);
    draw_wraps(painter, raster);
    draw_axis(painter, raster);
    draw_play_line(painter, raster);
    draw_legend(painter);
    // Comes after the other text, because it switches the painter to a larger font and does not
    // restore it.
    draw_status(painter);
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline is drawn one pixel beyond a QRect's right and bottom, hence the -1 here
    // and in the other outlines.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Octave lines under each C, with its name.
void PianoRoll::draw_octaves(QPainter& painter, const RollRaster& raster) const {
    const QRect plot = plot_rect();
    for (const RollLine& line : raster.octaves) {
        const int y = plot.top() + line.at;
        painter.setPen(kOctaveColour);
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(0, y - 10, kLabelWidth - 2, 10), Qt::AlignRight | Qt::AlignBottom,
                         qt(key_name(static_cast<int>(line.value))));
    }
}

// Plain filled, commented hatched and outlined where rows are tall enough, left out
// faded under both.
void PianoRoll::draw_notes(QPainter& painter, const RollRaster& raster) const {
    const QPoint origin = plot_rect().topLeft();
    // The hatch leaves gaps that need an outline to hold the shape together. Without outlines the
    // brush is solid, so that low rows stay visible.
    const QBrush hatch(kCommentedColour, raster.outlined ? Qt::BDiagPattern : Qt::SolidPattern);
    for (const RollRect& note : raster.notes) {
        const QRect run(origin.x() + note.x, origin.y() + note.y, note.width, note.height);
        if (note.kind == RollKind::plain) {
            painter.fillRect(run, kPlainColour);
        } else if (note.kind == RollKind::left_out) {
            painter.fillRect(run, kLeftOutColour);
        } else {
            painter.fillRect(run, hatch);
            if (raster.outlined) {
                painter.setPen(kCommentedColour);
                painter.drawRect(run.adjusted(0, 0, -1, -1));
            }
        }
    }
}

// Where the time field wraps, labelled where the label has room and leaves the legend
// readable.
void PianoRoll::draw_wraps(QPainter& painter, const RollRaster& raster) const {
    const QRect plot = plot_rect();
    painter.setPen(QPen(kWrapColour, 1, Qt::DashLine));
    int labelled_to = plot.left();
    const QRect legend = legend_rect();
    for (const RollLine& wrap : raster.wraps) {
        const int x = plot.left() + wrap.at;
        // The line is drawn for each wrap, even where its label is left off.
        painter.drawLine(x, plot.top(), x, plot.bottom());
        if (x >= labelled_to && !legend.intersects(QRect(x + 2, plot.top(), 40, 10))) {
            painter.drawText(QRect(x + 2, plot.top(), 40, 10), Qt::AlignLeft | Qt::AlignTop,
                             "wrap");
            // The next label may start only past this one. With a wrap at x 100 and a text 25
            // pixels wide, that is from 127 on.
            labelled_to = x + 2 + painter.fontMetrics().horizontalAdvance("wrap ");
        }
    }
}

// The time axis, its labels as far as they fit.
void PianoRoll::draw_axis(QPainter& painter, const RollRaster& raster) const {
    const QRect plot = plot_rect();
    painter.setPen(palette().color(QPalette::Text));
    painter.drawLine(plot.left(), plot.bottom() + 1, plot.right(), plot.bottom() + 1);
    for (const RollLine& tick : raster.ticks) {
        const int x = plot.left() + tick.at;
        painter.drawLine(x, plot.bottom() + 1, x, plot.bottom() + 3);
        const QString label = qt(axis_label(tick.value));
        const int half = painter.fontMetrics().horizontalAdvance(label) / 2 + 1;
        // The first label that would cross the right edge ends the loop, so the ticks after it get
        // no mark either. In a widget 300 wide, a label 20 wide has a half of 11: at x 288 it
        // fits, at 289 it does not.
        if (x + half > width() - 1) break;
        painter.drawText(QRect(x - half, plot.bottom() + 3, 2 * half, kAxisHeight - 3),
                         Qt::AlignCenter, label);
    }
}

void PianoRoll::draw_play_line(QPainter& painter, const RollRaster& raster) const {
    // A negative play_x means there is no line to draw.
    if (raster.play_x < 0) return;
    const QRect plot = plot_rect();
    painter.setPen(QPen(kPlayColour, 2));
    painter.drawLine(plot.left() + raster.play_x, plot.top(), plot.left() + raster.play_x,
                     plot.bottom());
}

void PianoRoll::set_status(const QString& text, double fraction) {
    // Repeated reports of the same text and fraction cost no repaint.
    if (text == status_ && fraction == status_fraction_) return;
    status_ = text;
    status_fraction_ = fraction;
    update();
}

// The box takes half the plot, but at least 160 and never more than the plot less 8: a plot 400
// wide gives 200, one of 277 gives 160, one of 100 gives 92. A negative fraction means no bar and
// a lower box. In a plot of 8 pixels or less the width is not positive, which draw_status() takes
// as empty.
QRect PianoRoll::status_rect() const {
    if (status_.isEmpty()) return {};
    const QRect plot = plot_rect();
    const int width = std::min(plot.width() - 8, std::max(160, plot.width() / 2));
    const int height = status_fraction_ >= 0 ? 34 : 20;
    return QRect(plot.center().x() - width / 2, plot.center().y() - height / 2, width, height);
}

// A box in the middle of the roll: the text, and under it the bar when there is one.
void PianoRoll::draw_status(QPainter& painter) const {
    const QRect box = status_rect();
    if (box.isEmpty()) return;
    QColor back = palette().color(QPalette::Window);
    back.setAlpha(235);
    painter.fillRect(box, back);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    QFont text_font = font();
    text_font.setPixelSize(11);
    painter.setFont(text_font);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect line(box.left() + 6, box.top() + 3, box.width() - 12, 14);
    // A text too long for the line loses its middle, so both its start and its end stay readable.
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(status_, Qt::ElideMiddle, line.width()));
    if (status_fraction_ < 0) return;
    const QRect bar(box.left() + 6, box.bottom() - 11, box.width() - 12, 7);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
    // The fraction is clamped so that a value above 1 cannot run out of the bar. The 2 pixels are
    // the outline's: in a bar 148 wide, a fraction of 0.5 fills 73 of 146.
    const int filled = static_cast<int>(std::clamp(status_fraction_, 0.0, 1.0) * (bar.width() - 2));
    painter.fillRect(QRect(bar.left() + 1, bar.top() + 1, filled, bar.height() - 2),
                     palette().color(QPalette::Highlight));
}

namespace {

constexpr int kSwatch = 7;
constexpr int kLegendGap = 6;

}  // namespace

// Measures with the same 9 pixel font that paintEvent() sets, since no painter is at hand here.
// Labels 30 and 40 wide give 3 + 45 + 55 = 103. These sums and the steps of x in draw_legend()
// must change together, or the entries run out of their strip.
QRect PianoRoll::legend_rect() const {
    const std::vector<RollLegendEntry> legend = plot_.legend();
    if (legend.empty()) return {};
    QFont small = font();
    small.setPixelSize(9);
    const QFontMetrics metrics(small);
    int width = kLegendGap / 2;
    for (const RollLegendEntry& entry : legend) {
        width += kSwatch + 2 + metrics.horizontalAdvance(entry.label) + kLegendGap;
    }
    const QRect plot = plot_rect();
    return QRect(plot.right() - width, 0, width, kLegendHeight);
}

// At the top right, over the highest keys, which sound least.
void PianoRoll::draw_legend(QPainter& painter) const {
    const QRect area = legend_rect();
    if (area.isEmpty()) return;
    QColor back = palette().color(QPalette::Base);
    back.setAlpha(220);
    painter.fillRect(area, back);
    int x = area.left() + kLegendGap / 2;
    const int y = area.top() + (area.height() - kSwatch) / 2;
    for (const RollLegendEntry& entry : plot_.legend()) {
        const QRect swatch(x, y, kSwatch, kSwatch);
        if (entry.kind == RollKind::plain) {
            painter.fillRect(swatch, kPlainColour);
        } else if (entry.kind == RollKind::commented) {
            painter.fillRect(swatch, QBrush(kCommentedColour, Qt::BDiagPattern));
            painter.setPen(kCommentedColour);
            painter.drawRect(swatch.adjusted(0, 0, -1, -1));
        } else {
            painter.fillRect(swatch, kLeftOutColour);
        }
        x += kSwatch + 2;
        const int label_width = painter.fontMetrics().horizontalAdvance(entry.label);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(x, area.top(), label_width + 1, area.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, entry.label);
        x += label_width + kLegendGap;
    }
}

void PianoRoll::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y();
    // A purely sideways scroll has no vertical part and does not zoom.
    if (steps == 0) return;
    // The pointer's place goes along in plot coordinates, hence the left edge is taken off.
    plot_.wheel_zoom(steps, static_cast<int>(event->position().x()) - plot_rect().left());
    update();
    event->accept();
}

void PianoRoll::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    drag_x_ = static_cast<int>(event->position().x());
}

void PianoRoll::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (dragging_) {
        // Each move hands on only the distance since the last one: a press at 100 with moves to
        // 110 and 115 drags by 10 and then 5. drag_x_ must therefore follow every move, or
        // distances would be counted twice.
        plot_.drag(at.x() - drag_x_);
        drag_x_ = at.x();
        update();
        return;
    }
    const QString tip = tip_at(at);
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPosition().toPoint(), tip, this);
    }
}

void PianoRoll::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go of another button does not end a drag.
    if (event->button() == Qt::LeftButton) dragging_ = false;
}

// Qt sends this in place of the second press, and the base class, which would pass it on as a
// press, is not called. The second click therefore starts no drag.
void PianoRoll::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    plot_.fit_whole();
    update();
}

void PianoRoll::keyPressEvent(QKeyEvent* event) {
    RollMove what;
    switch (event->key()) {
        case Qt::Key_Plus:
        // On a US keyboard the plus sign without Shift arrives as the equals key, so both zoom in.
        case Qt::Key_Equal:
            what = RollMove::zoom_in;
            break;
        case Qt::Key_Minus:
            what = RollMove::zoom_out;
            break;
        case Qt::Key_Left:
            what = RollMove::earlier;
            break;
        case Qt::Key_Right:
            what = RollMove::later;
            break;
        case Qt::Key_Home:
            what = RollMove::whole;
            break;
        default:
            // The base class leaves the key unaccepted, so it can travel on to the parent widget.
            QWidget::keyPressEvent(event);
            return;
    }
    if (plot_.move(what)) update();
}

void PianoRoll::resizeEvent(QResizeEvent*) {
    const QRect plot = plot_rect();
    // No update() is needed, because Qt repaints a widget after resizing it.
    plot_.resize(plot.width(), plot.height());
}

}  // namespace veltrano
