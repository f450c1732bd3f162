// The main window `mdlmenu` on Windows: Win32 controls over MenuLogic. Every decision
// is the logic's; this class forwards the controls' events to it, draws its state, and
// is the face it talks to (message boxes, the player, the clipboard, the shell), with
// the lanes its runs and previews go off to.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/core/host_system.h"
#include "app/core/menu_logic.h"
#include "app/core/player_state.h"
#include "app/core/preview_queue.h"
#include "app/core/progress_scale.h"
#include "app/core/screen_rect.h"
#include "app/win32/player.h"
#include "app/win32/tune_player.h"
#include "app/win32/window_jobs.h"

namespace veltrano::win32 {

class NotesDialog;

class MenuWindow final : private WindowFace {
  public:
    MenuWindow(HINSTANCE instance, std::string work_folder);
    ~MenuWindow() override;
    MenuWindow(const MenuWindow&) = delete;
    MenuWindow& operator=(const MenuWindow&) = delete;

    // Makes and shows the window; false when it cannot be made.
    bool create(int show_command);
    HWND handle() const { return window_; }
    // As a drop of the file on the window.
    void pick_file(const std::string& path);

  private:
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
    void command(int id, int code, HWND control);
    void enter_pressed();
    void make_controls();
    void lay_out();
    void set_fonts();
    void draw();
    void draw_folders();
    void draw_files();
    void draw_result();
    void draw_player();
    // Disabling the focused control must not lose the keyboard focus.
    void keep_focus(bool busy);
    void draw_folder_item(const DRAWITEMSTRUCT& item);
    void draw_player_button(const DRAWITEMSTRUCT& item);

    void open_notes();
    void follow_tune();
    void box(const std::string& text, UINT icon);
    int scaled(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }
    HWND control(int id) const { return GetDlgItem(window_, id); }

    // WindowFace
    std::string work_folder() override { return work_folder_; }
    void show_message(const std::string& text) override;
    void show_failure(const std::string& text) override;
    void show_information(const std::string& text) override;
    void work_done() override;
    void set_player_file_name(const std::string& path) override;
    void set_player_command(const std::string& command) override;
    std::string player_command() override;
    bool play_tune(const std::string& midi_bytes) override;
    void stop_tune() override;
    void open_viewer(const std::string& path) override;
    void set_clipboard(const std::string& text) override;
    bool open_folder(const std::string& folder) override;
    void run_started() override;
    void set_progress_maximum(float maximum) override;
    void set_progress_value(float value) override;
    void run_finished() override;

    HINSTANCE instance_;
    std::string work_folder_;
    HWND window_ = nullptr;
    UINT dpi_ = 96;
    HFONT font_ = nullptr;
    HFONT small_font_ = nullptr;
    HostSystem system_;
    // The runs' lane shows its progress here; the previews' shows nothing.
    WindowLane runs_lane_{static_cast<WindowFace&>(*this)};
    SilentObserver preview_shown_;
    WindowLane preview_lane_{preview_shown_};
    PreviewQueue previews_;
    MenuLogic logic_;
    std::unique_ptr<MciPlayer> player_;
    PlayerState player_state_;
    std::unique_ptr<TunePlayer> tune_;
    ProgressScale scale_;
    bool pointer_busy_ = false;
    bool close_after_run_ = false;
    HWND focus_before_run_ = nullptr;
    HWND focus_saved_ = nullptr;  // while the window is not active
    std::vector<std::string> drawn_drives_;
    std::vector<FolderEntry> drawn_folders_;
    std::vector<std::string> drawn_files_;
    std::int64_t drawn_result_ = -1;
    bool drawing_ = false;
    std::unique_ptr<NotesDialog> notes_;
};

}  // namespace veltrano::win32
