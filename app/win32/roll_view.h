// The piano roll `picRoll` as a Win32 control drawn with GDI: the notes of the run on
// display, a row a key, the plain ones over the commented ones over those left out;
// octave lines with the names of the Cs, and the time axis in seconds.
#pragma once

#include <windows.h>

#include "app/core/note_roll.h"

namespace veltrano::win32 {

// Registers the control's window class once.
void register_roll_class(HINSTANCE instance);

// The notes the roll `roll` shows; nullptr shows none. They must outlive the showing.
void show_roll_notes(HWND roll, const RollNotes* notes);
// Where the tune plays, in ms; -1 for nowhere.
void set_roll_play_line(HWND roll, double ms);

}  // namespace veltrano::win32
