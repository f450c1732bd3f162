/*
 * Draws a scrolling view of lines that it fetches from a TextFile anew at each paint, so no text
 * is kept here. The two scroll bars hold the position, the vertical one counting lines and the
 * horizontal one character widths; their ranges follow from the file's index and the viewport and
 * must be set again when either changes. A found match and the selection store line numbers,
 * scroll into sight if need be and ask for a repaint, where the marks are worked out.
 */
#include "app/qt/viewer_big_view.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "app/core/text_edits.h"

namespace veltrano {

// The choice is made for the whole text passed in: a single bad byte turns all of it to Latin-1,
// where every byte has a character, so nothing is dropped.
QString decode_line(const std::string& bytes) {
    if (valid_utf8(bytes)) return QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
    return QString::fromLatin1(bytes.data(), static_cast<int>(bytes.size()));
}

// Keeps a reference to the file, which must outlive the view.
BigTextView::BigTextView(const TextFile& file, QWidget* parent)
    : QAbstractScrollArea(parent), file_(file) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    update_scroll_bars();
}

void BigTextView::file_grew() {
    update_scroll_bars();
    viewport()->update();
}

std::size_t BigTextView::top_line() const {
    return static_cast<std::size_t>(verticalScrollBar()->value());
}

std::size_t BigTextView::visible_lines() const {
    return static_cast<std::size_t>(std::max(1, viewport()->height() / fontMetrics().height()));
}

void BigTextView::update_scroll_bars() {
    const int rows = static_cast<int>(visible_lines());
    const int lines = static_cast<int>(std::min<std::size_t>(file_.line_count(), INT32_MAX));
    verticalScrollBar()->setRange(0, std::max(0, lines - rows));
    verticalScrollBar()->setPageStep(rows);
    const int char_width = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M')));
    const int columns = viewport()->width() / char_width;
    // Bytes serve as an upper bound for characters, since neither encoding decodes to more
    // characters than bytes.
    const int longest =
        static_cast<int>(std::min<std::uint64_t>(file_.longest_line_bytes(), kMaxLineBytes));
    horizontalScrollBar()->setRange(0, std::max(0, longest + 1 - columns));
    horizontalScrollBar()->setPageStep(std::max(1, columns));
}

void BigTextView::show_match(std::uint64_t offset, std::size_t length) {
    has_match_ = true;
    match_line_ = file_.line_at(offset);
    match_offset_ = offset;
    match_length_ = length;
    const std::size_t top = top_line();
    if (match_line_ < top || match_line_ >= top + visible_lines()) {
        const std::size_t rows = visible_lines();
        verticalScrollBar()->setValue(
            static_cast<int>(match_line_ > rows / 3 ? match_line_ - rows / 3 : 0));
    }
    const int column = static_cast<int>(offset - file_.line_start(match_line_));
    const int left = horizontalScrollBar()->value();
    const int columns = horizontalScrollBar()->pageStep();
    // The column is in bytes. With 80 columns from 0 in sight, a match at column 200 scrolls to
    // 180, a quarter of the width before it.
    if (column < left || column + static_cast<int>(length) > left + columns)
        horizontalScrollBar()->setValue(std::max(0, column - columns / 4));
    viewport()->update();
}

void BigTextView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QFontMetrics metrics = fontMetrics();
    const int line_height = metrics.height();
    const int char_width = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    const int x = -horizontalScrollBar()->value() * char_width + 2;
    const std::size_t top = top_line();
    // One row more than fits whole, for the line cut by the lower edge.
    const std::size_t rows = visible_lines() + 1;
    const std::vector<std::string> lines = file_.lines(top, rows, kMaxLineBytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int y = static_cast<int>(i) * line_height;
        const std::size_t line = top + i;
        const bool selected = has_selection_ && line >= std::min(anchor_, cursor_) &&
                              line <= std::max(anchor_, cursor_);
        if (selected) {
            painter.fillRect(0, y, viewport()->width(), line_height, palette().highlight());
            painter.setPen(palette().highlightedText().color());
        } else {
            painter.setPen(palette().text().color());
        }
        // A selected line already has the highlight behind it, so the mark would not show.
        if (has_match_ && line == match_line_ && !selected) {
            const std::string& bytes = lines[i];
            // The offset counts bytes but drawing needs characters, so the part before the match
            // is decoded and its length taken. The min with the line's size keeps substr from
            // throwing when the match lies beyond the cut: at column 5000 of a line cut to 4096
            // bytes, the mark is one character wide at the end.
            const std::size_t column =
                static_cast<std::size_t>(match_offset_ - file_.line_start(line));
            const auto before = static_cast<int>(
                decode_line(bytes.substr(0, std::min(column, bytes.size()))).size());
            const auto width = static_cast<int>(
                decode_line(bytes.substr(std::min(column, bytes.size()), match_length_)).size());
            painter.fillRect(x + before * char_width, y, std::max(1, width) * char_width,
                             line_height, palette().highlight());
        }
        painter.drawText(x, y + metrics.ascent(), decode_line(lines[i]));
    }
    ++paints_;
    emit painted();
}

void BigTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_bars();
}

// A drag may leave the viewport: above it counts as the first row, below it goes on to later lines
// as far as the last.
std::size_t BigTextView::line_at_y(int y) const {
    const std::size_t line =
        top_line() + static_cast<std::size_t>(std::max(0, y) / fontMetrics().height());
    const std::size_t count = file_.line_count();
    return count == 0 ? 0 : std::min(line, count - 1);
}

// The anchor stays while extending, the cursor moves, and either may be the larger. A click on 10
// and Shift clicks on 14 and then 6 pick 10 to 14, then 6 to 10.
void BigTextView::move_cursor(std::size_t line, bool extend) {
    if (file_.line_count() == 0) return;
    if (!extend || !has_selection_) anchor_ = line;
    cursor_ = line;
    has_selection_ = true;
    const std::size_t top = top_line();
    if (line < top) verticalScrollBar()->setValue(static_cast<int>(line));
    if (line >= top + visible_lines())
        verticalScrollBar()->setValue(static_cast<int>(line + 1 - visible_lines()));
    viewport()->update();
}

QString BigTextView::selected_text() const {
    if (!has_selection_) return QString();
    const std::size_t first = std::min(anchor_, cursor_);
    const std::size_t last = std::max(anchor_, cursor_);
    QString text;
    for (const std::string& line : file_.lines(first, last - first + 1, kMaxLineBytes)) {
        text += decode_line(line);
        text += QLatin1Char('\n');
    }
    return text;
}

void BigTextView::copy() {
    if (!has_selection_) return;
    const std::size_t first = std::min(anchor_, cursor_);
    const std::size_t last = std::max(anchor_, cursor_);
    // Measured from line offsets before any text is read, so a refused copy costs no memory.
    if (file_.line_start(last + 1) - file_.line_start(first) > kMaxCopyBytes) {
        emit message(tr("Too much to copy: pick at most %1 MB of lines.").arg(kMaxCopyBytes >> 20));
        return;
    }
    QApplication::clipboard()->setText(selected_text());
    emit message(tr("%1 lines copied").arg(last - first + 1));
}

void BigTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    move_cursor(line_at_y(event->position().toPoint().y()), event->modifiers() & Qt::ShiftModifier);
}

void BigTextView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        move_cursor(line_at_y(event->position().toPoint().y()), true);
}

void BigTextView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Has to come before the switch, where the same keys merely scroll.
    if (shift && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        const std::size_t from = has_selection_ ? cursor_ : top_line();
        const std::size_t count = file_.line_count();
        if (event->key() == Qt::Key_Up && from > 0) move_cursor(from - 1, true);
        if (event->key() == Qt::Key_Down && from + 1 < count) move_cursor(from + 1, true);
        event->accept();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Up:
            vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case Qt::Key_Down:
            vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case Qt::Key_PageUp:
            vertical->triggerAction(QAbstractSlider::SliderPageStepSub);
            break;
        case Qt::Key_PageDown:
            vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
            break;
        case Qt::Key_Left:
            horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case Qt::Key_Right:
            horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case Qt::Key_Home:
            if (control) vertical->setValue(0);
            horizontal->setValue(0);
            break;
        case Qt::Key_End:
            if (control) vertical->setValue(vertical->maximum());
            break;
        default:
            // The base class gets what is left, so that keys unused here can go on to the parent.
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    event->accept();
}

}  // namespace veltrano
