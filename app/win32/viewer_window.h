// The listing viewer `Mdldisp` on Windows: a text file (a note table, an event
// listing) in a window of its own, editable and saved with Ctrl+S up to the editor's
// limit, read in place and read-only above it; Find (Ctrl+F, F3) through the common
// find dialog and Print (Ctrl+P) through the common print dialog.
#pragma once

#include <windows.h>

#include <string>

namespace veltrano::win32 {

void register_viewer_class(HINSTANCE instance);

// Opens a viewer on `path`; a file that cannot be read gives a message box instead.
void open_viewer(HINSTANCE instance, HWND owner, const std::string& path);

// The viewers' keys and the find dialog's messages; true when `message` was theirs.
bool viewer_message(MSG& message);

// Closes every viewer, as the main window closes; one with unsaved changes asks first.
// False when one stays open.
bool close_viewers();

}  // namespace veltrano::win32
