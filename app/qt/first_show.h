// A window's place on its screen, fixed at its first show: `fit` gets the screen's free
// area then, and once more after the window manager has added its frame.
#pragma once

#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "app/core/screen_rect.h"

namespace veltrano {

template <typename Fit>
void place_at_first_show(QWidget* window, bool& placed, Fit fit) {
    if (placed) return;
    placed = true;
    if (window->screen() != nullptr) fit(window->screen()->availableGeometry());
    // A window manager adds its frame once the window is mapped.
    QTimer::singleShot(0, window, [window, fit] {
        if (window->screen() != nullptr) fit(window->screen()->availableGeometry());
    });
}

inline ScreenRect screen_rect(const QRect& rect) {
    return {rect.left(), rect.top(), rect.width(), rect.height()};
}

// Moves `window` the least distance that brings its frame into `available`.
inline void move_onto(QWidget* window, const QRect& available) {
    const QRect frame = window->frameGeometry();
    const ScreenRect placed = place_on_screen(screen_rect(frame), screen_rect(available));
    if (placed.left != frame.left() || placed.top != frame.top())
        window->move(placed.left, placed.top);
}

}  // namespace veltrano
