// The dialog "Notes - Veltrano" on Windows: a check box for each track and for each
// channel that holds notes, drums, the top voice, the transposition and the key range,
// as NotesForm has them. Window-modal and not waiting: every change goes to the main
// window at once, so that the roll beside it follows; Cancel gives back the choice it
// was opened with.
#pragma once

#include <windows.h>

#include <functional>

#include "app/core/menu_logic.h"
#include "app/core/notes_form.h"
#include "app/core/screen_rect.h"
#include "converter/track_info.h"

namespace veltrano::win32 {

void register_notes_class(HINSTANCE instance);

class NotesDialog {
  public:
    using Changed = std::function<void(const NoteChoice& choice)>;

    // Shown beside `roll` (screen pixels) over `owner`, which it disables until it closes.
    NotesDialog(HINSTANCE instance, HWND owner, const FileInfo& info, const NoteChoice& choice,
                const ScreenRect& roll, Changed changed);
    ~NotesDialog();
    NotesDialog(const NotesDialog&) = delete;
    NotesDialog& operator=(const NotesDialog&) = delete;

    HWND handle() const { return window_; }
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  private:
    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
    void make_controls();
    void show_form(const NotesForm& form);
    // Sets the controls to `form` in place, then as changed().
    void apply(const NotesForm& form);
    NotesForm form() const;
    void changed();
    void list_changed(int list, int row);
    void close(bool accepted);
    int scaled(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }
    HWND control(int id) const { return GetDlgItem(window_, id); }

    HINSTANCE instance_;
    HWND owner_;
    HWND window_ = nullptr;
    UINT dpi_ = 96;
    HFONT font_ = nullptr;
    FileInfo info_;
    NoteChoice opened_with_;
    NotesForm shown_;
    Changed changed_;
    bool filling_ = false;
};

}  // namespace veltrano::win32
