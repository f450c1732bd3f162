// Where windows and dialogs go on the screen, in pixels, for every face.
#pragma once

namespace veltrano {

struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect& o) const {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};

// Where a window whose frame is `frame` goes on a screen whose free area is `available`:
// where it is when it fits there, else moved the least distance into it; a window
// larger than the area keeps its top-left corner (caption and menu) on screen.
ScreenRect place_on_screen(const ScreenRect& frame, const ScreenRect& available);

// Where a dialog of `size` goes so that the roll at `roll` stays in sight: left of it,
// else right of it, level with its top, then moved onto the screen.
ScreenRect beside(const ScreenRect& size, const ScreenRect& roll, const ScreenRect& available);

}  // namespace veltrano
