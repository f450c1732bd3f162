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

// The window's controls in the order Tab visits them: the left column from the top,
// then the frame's in reading order, "Convert" and "Exit" last. The player's own
// buttons are "play", "pause" and "stop".
inline constexpr const char* kTabOrder[] = {
    "Drive1",   "Dir1",      "cmbPattern", "File1",    "Text1",   "play",    "pause",   "stop",
    "cmdnotes", "cmdfolder", "cmdplay",    "cmdtable", "cmdlist", "cmdcopy", "cmdvert", "cmdexit",
};

}  // namespace veltrano
