// The main window `mdlmenu` on Windows: Win32 controls over MenuLogic. Every decision
// is the logic's; this class forwards the controls' events to it, draws its state,
// and is the platform it talks to (folders, message boxes, the player, the clipboard,
// the shell, and the threads that runs and previews go off to).
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/core/menu_logic.h"
#include "app/win32/player.h"
#include "app/win32/tune_player.h"
#include "app/win32/window_jobs.h"

namespace veltrano::win32 {

class NotesDialog;

class MenuWindow final : private MenuPlatform {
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
    void next_preview();
    void open_notes();
    void follow_tune();
    void box(const std::string& text, UINT icon);
    int scaled(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }
    HWND control(int id) const { return GetDlgItem(window_, id); }

    // MenuPlatform
    std::vector<std::string> volumes() override;
    std::string working_folder() override;
    std::string work_folder() override { return work_folder_; }
    bool read_folder(const std::string& folder, platform::FolderListing& listing) override;
    void show_message(const std::string& text) override;
    void show_failure(const std::string& text) override;
    void set_player_file_name(const std::string& path) override;
    void set_player_command(const std::string& command) override;
    std::string player_command() override;
    bool play_tune(const std::string& midi_bytes) override;
    void stop_tune() override;
    void open_viewer(const std::string& path) override;
    void set_clipboard(const std::string& text) override;
    void start_preview(const PreviewRequest& request) override;
    void cancel_preview() override;
    bool open_folder(const std::string& folder) override;
    void run_in_background(BackgroundWork work, std::function<void()> done) override;
    void cancel_background() override;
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
    MenuLogic logic_;
    std::unique_ptr<MciPlayer> player_;
    std::unique_ptr<TunePlayer> tune_;
    ProgressScale scale_;
    bool pointer_busy_ = false;
    bool close_after_run_ = false;
    HWND focus_before_run_ = nullptr;
    std::vector<std::string> drawn_drives_;
    std::vector<FolderEntry> drawn_folders_;
    std::vector<std::string> drawn_files_;
    std::int64_t drawn_result_ = -1;
    bool drawing_ = false;
    std::unique_ptr<NotesDialog> notes_;

    // The run, listing or wait under way, and what it reports through.
    std::unique_ptr<ThreadJob> worker_;
    std::shared_ptr<RunRelay> relay_;
    std::uintptr_t generation_ = 0;

    // Only the latest preview request waits: a newer one overtakes it before it starts,
    // and cancels the one under way, whose outcome would be dropped.
    struct PreviewStop final : RunObserver {
        bool cancel_requested() override { return stop.load(std::memory_order_relaxed); }
        std::atomic<bool> stop{false};
    };
    PreviewRequest waiting_preview_;
    bool preview_waits_ = false;
    std::shared_ptr<PreviewStop> preview_stop_;
    std::unique_ptr<ThreadJob> preview_job_;
};

}  // namespace veltrano::win32
