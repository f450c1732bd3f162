// Where the window `mdlmenu` and its controls sit, in twips as the window's design
// gives them; on screen 15 twips make one pixel.
#pragma once

namespace veltrano {

inline constexpr int kTwipsPerPixel = 15;

struct ControlPlace {
    const char* name;
    int left;
    int top;
    int width;
    int height;
};

inline constexpr int to_pixels(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

inline constexpr ControlPlace kMdlmenuPlace = {"mdlmenu", 4695, 3945, 6735, 6765};

inline constexpr ControlPlace kControlPlaces[] = {
    {"Drive1", 180, 105, 2985, 315},      {"Dir1", 180, 441, 2985, 2790},
    {"cmbPattern", 180, 3252, 2985, 315}, {"File1", 195, 3588, 2985, 2430},
    {"Text1", 180, 6039, 2985, 300},      {"mmcinput", 180, 6360, 2985, 345},
    {"Shape2", 3330, 180, 3225, 6435},    {"prgvertaal", 3480, 5520, 2925, 210},
    {"cmdvert", 3480, 5880, 1440, 405},   {"cmdexit", 5040, 5880, 1410, 420},
};

// The result view inside Shape2, above the progress bar: the roll, six lines of
// summary, and three rows of buttons.
inline constexpr ControlPlace kResultPlaces[] = {
    {"picRoll", 3480, 330, 2925, 2265},  {"lblSummary", 3480, 2670, 2925, 1170},
    {"cmdnotes", 3480, 3915, 1440, 405}, {"cmdfolder", 5040, 3915, 1410, 405},
    {"cmdplay", 3480, 4440, 1440, 405},  {"cmdtable", 5040, 4440, 1410, 405},
    {"cmdlist", 3480, 4965, 1440, 405},  {"cmdcopy", 5040, 4965, 1410, 405},
};

// How a control follows the window once it is larger than its design: each edge moves
// by a share of the extra width (left, width) or the extra height (top, height). The
// file chooser takes a quarter of the width and its two lists share the height; the
// roll takes all the rest, the summary and the buttons stay under it.
struct Growth {
    const char* name;
    double left;
    double top;
    double width;
    double height;
};

inline constexpr double kChooserShare = 0.25;
inline constexpr double kRollShare = 1 - kChooserShare;
inline constexpr double kHalfRoll = kRollShare / 2;

inline constexpr Growth kGrowths[] = {
    {"Drive1", 0, 0, kChooserShare, 0},
    {"Dir1", 0, 0, kChooserShare, 0.5},
    {"cmbPattern", 0, 0.5, kChooserShare, 0},
    {"File1", 0, 0.5, kChooserShare, 0.5},
    {"Text1", 0, 1, kChooserShare, 0},
    {"mmcinput", 0, 1, kChooserShare, 0},
    {"Shape2", kChooserShare, 0, kRollShare, 1},
    {"picRoll", kChooserShare, 0, kRollShare, 1},
    {"lblSummary", kChooserShare, 1, kRollShare, 0},
    {"cmdnotes", kChooserShare, 1, kHalfRoll, 0},
    {"cmdfolder", kChooserShare + kHalfRoll, 1, kHalfRoll, 0},
    {"cmdplay", kChooserShare, 1, kHalfRoll, 0},
    {"cmdtable", kChooserShare + kHalfRoll, 1, kHalfRoll, 0},
    {"cmdlist", kChooserShare, 1, kHalfRoll, 0},
    {"cmdcopy", kChooserShare + kHalfRoll, 1, kHalfRoll, 0},
    {"prgvertaal", kChooserShare, 1, kRollShare, 0},
    {"cmdvert", kChooserShare, 1, kHalfRoll, 0},
    {"cmdexit", kChooserShare + kHalfRoll, 1, kHalfRoll, 0},
};

struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The place in pixels of a control whose design place is `seed` (in pixels) when the
// window is `extra_width` and `extra_height` pixels larger than its design.
inline PixelRect grown_place(const PixelRect& seed, const Growth& growth, int extra_width,
                             int extra_height) {
    // Edges, not sizes, are rounded, so that neighbours stay joined.
    auto edge = [](int at, double share, int extra) {
        return at + static_cast<int>(share * extra + 0.5);
    };
    const int left = edge(seed.left, growth.left, extra_width);
    const int right = edge(seed.left + seed.width, growth.left + growth.width, extra_width);
    const int top = edge(seed.top, growth.top, extra_height);
    const int bottom = edge(seed.top + seed.height, growth.top + growth.height, extra_height);
    return {left, top, right - left, bottom - top};
}

// The window's controls in the order Tab visits them: the left column from the top,
// then the frame's in reading order, "Convert" and "Exit" last. The player's own
// buttons are "play", "pause" and "stop".
inline constexpr const char* kTabOrder[] = {
    "Drive1",   "Dir1",      "cmbPattern", "File1",    "Text1",   "play",    "pause",   "stop",
    "cmdnotes", "cmdfolder", "cmdplay",    "cmdtable", "cmdlist", "cmdcopy", "cmdvert", "cmdexit",
};

}  // namespace veltrano
