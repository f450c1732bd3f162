// The layout of `mdlmenu`: every control at its design place at the design size, and,
// in a larger window, grown and moved as its Growth says. The window's smallest size
// is its design size.
#pragma once

#include <QLayout>
#include <QList>
#include <QRect>

#include "app/core/layout.h"

namespace veltrano {

class GrowingLayout final : public QLayout {
  public:
    // `design` is the window's client area as designed, in pixels.
    explicit GrowingLayout(const QSize& design, QWidget* parent = nullptr);
    ~GrowingLayout() override;

    // `widget` sits at `seed` (pixels) at the design size and follows `growth` beyond it.
    void add(QWidget* widget, const QRect& seed, const Growth& growth);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override { return design_; }
    QSize minimumSize() const override { return design_; }
    void setGeometry(const QRect& rect) override;

  private:
    struct Entry {
        QLayoutItem* item;
        QRect seed;
        Growth growth;
    };
    QSize design_;
    QList<Entry> entries_;
};

}  // namespace veltrano
