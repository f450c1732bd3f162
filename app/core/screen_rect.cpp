/*
 * Places rectangles by moving them, never resizing. beside() only picks a side and leaves the
 * final fit to place_on_screen().
 */
#include "app/core/screen_rect.h"

#include <algorithm>

namespace veltrano {

ScreenRect place_on_screen(const ScreenRect& frame, const ScreenRect& available) {
    auto fit = [](int at, int size, int area_at, int area_size) {
        // The near edge is applied last and so wins: 1200 wide in an area from 0 to 1000 gives
        // -200, then 0.
        if (at + size > area_at + area_size) at = area_at + area_size - size;
        return std::max(at, area_at);
    };
    return {fit(frame.left, frame.width, available.left, available.width),
            fit(frame.top, frame.height, available.top, available.height), frame.width,
            frame.height};
}

ScreenRect beside(const ScreenRect& size, const ScreenRect& roll, const ScreenRect& available) {
    ScreenRect place{roll.left - size.width, roll.top, size.width, size.height};
    if (place.left < available.left) place.left = roll.left + roll.width;
    // With room on neither side it returns to the left, and the final fit may cover the roll.
    if (place.left + place.width > available.left + available.width)
        place.left = roll.left - size.width;
    return place_on_screen(place, available);
}

}  // namespace veltrano
