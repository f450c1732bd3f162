// The piano roll `picRoll` as a Win32 control drawn with GDI: the notes of the run on
// display, a row a key, the plain ones over the commented ones over those left out, with
// their legend; octave lines with the names of the Cs, the time axis and the play line.
// Ctrl+wheel and + / - zoom, the wheel, Shift+wheel, a drag and the arrows pan, a double
// click or Home shows the whole piece, and hovering names the note in a tooltip: as the
// brain's RollPlot decides for every window.
#pragma once

#include <windows.h>

#include <vector>

#include "app/core/note_roll.h"
#include "converter/track_info.h"

namespace veltrano::win32 {

// Registers the control's window class once.
void register_roll_class(HINSTANCE instance);

// The notes the roll `roll` shows; nullptr shows none. They must outlive the showing.
void show_roll_notes(HWND roll, const RollNotes* notes);
// The tracks' names for the hover.
void set_roll_tracks(HWND roll, const std::vector<TrackInfo>& tracks);
// Where the tune plays, in ms; -1 for nowhere.
void set_roll_play_line(HWND roll, double ms);

}  // namespace veltrano::win32
