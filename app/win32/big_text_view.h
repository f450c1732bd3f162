// The listing viewer's view of a file too large for an edit control: the file stays on
// disk (TextFile), its line index grows a step at a time, and only the lines in sight
// are read and drawn. Read-only; it scrolls by the bars, the wheel and the keys, finds
// text and prints.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/core/text_file.h"
#include "app/core/viewer_find.h"

namespace veltrano::win32 {

void register_big_text_class(HINSTANCE instance);

// A child window of `parent` over `file`, which it owns.
HWND make_big_text_view(HINSTANCE instance, HWND parent, int id, HFONT font,
                        std::unique_ptr<TextFile> file);

// The next match after the one shown, from the top when none is, or going up, the one
// before it, from the end when none is, going round as the brain's find does; brought
// into sight, the view's window text is then its line.
FindResult big_text_find(HWND view, const FindRequest& request);

// For printing: the number of lines, once the index is whole, and one line of them.
std::size_t big_text_line_count(HWND view);
std::string big_text_line(HWND view, std::size_t line);

}  // namespace veltrano::win32
