/*
 * Places widgets from a fixed design: each entry keeps its seed rectangle and its Growth, and
 * setGeometry() works out the new place from how far the layout exceeds the design size. Entries
 * come from add(), which also makes the widget a child of the layout's parent.
 */
#include "app/qt/growing_layout.h"

#include <QWidget>
#include <algorithm>

namespace veltrano {

GrowingLayout::GrowingLayout(const QSize& design, QWidget* parent)
    : QLayout(parent), design_(design) {
    setContentsMargins(0, 0, 0, 0);
    setSizeConstraint(QLayout::SetMinimumSize);
}

GrowingLayout::~GrowingLayout() {
    // The layout owns its items, not the widgets they wrap; those belong to their parent widget.
    for (const Entry& entry : entries_)
        delete entry.item;
}

void GrowingLayout::add(QWidget* widget, const QRect& seed, const Growth& growth) {
    addChildWidget(widget);
    entries_.append({new QWidgetItem(widget), seed, growth});
    invalidate();
}

void GrowingLayout::addItem(QLayoutItem* item) {
    // Only what add() places has a place.
    entries_.append({item, QRect(), Growth{"", 0, 0, 0, 0}});
}

QLayoutItem* GrowingLayout::itemAt(int index) const {
    // Qt walks a layout until it gets null, so an index out of range must not fail.
    return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

QLayoutItem* GrowingLayout::takeAt(int index) {
    if (index < 0 || index >= entries_.size()) return nullptr;
    // Ownership of the item passes to the caller.
    return entries_.takeAt(index).item;
}

int GrowingLayout::count() const {
    return static_cast<int>(entries_.size());
}

void GrowingLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // A design 400 wide in a rect 450 wide gives 50 to share out; a rect narrower than the design
    // counts as 0, not as negative growth.
    const int extra_width = std::max(0, rect.width() - design_.width());
    const int extra_height = std::max(0, rect.height() - design_.height());
    for (const Entry& entry : entries_) {
        const PixelRect placed = grown_place(
            {entry.seed.left(), entry.seed.top(), entry.seed.width(), entry.seed.height()},
            entry.growth, extra_width, extra_height);
        // Straight to the widget: an item would cut it to its size policy's idea of a
        // height, and the design's place is the one to keep.
        if (QWidget* widget = entry.item->widget(); widget != nullptr)
            widget->setGeometry(QRect(rect.left() + placed.left, rect.top() + placed.top,
                                      placed.width, placed.height));
    }
}

}  // namespace veltrano
