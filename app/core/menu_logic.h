// What the main window `mdlmenu` decides, free of any window toolkit. It joins the file
// chooser, the run controller and the result on display to the window's events: the
// face forwards its events here and draws the state of the three back.
#pragma once

#include <cstdint>
#include <string>

#include "app/core/file_chooser.h"
#include "app/core/playback.h"
#include "app/core/preview.h"
#include "app/core/run_controller.h"
#include "app/core/run_summary.h"
#include "app/core/shown_result.h"
#include "app/core/window_host.h"
#include "converter/note_choice.h"
#include "job/run_context.h"

namespace veltrano {

inline constexpr const char* kCaption = "Veltrano ";
inline constexpr const char* kMsgPlaybackUnavailable = kPlaybackUnavailable;

// Above this a table is not put on the clipboard: 1.96 GB took the window from 1.2 GB
// to 4.5 GB of memory.
inline constexpr std::int64_t kClipboardLimitBytes = 64000000;

// Why a table of `table_bytes` at `table_path` is not copied, "" when it may be: it
// names "Show table" and the file instead.
std::string clipboard_refusal(std::int64_t table_bytes, const std::string& table_path);

class MenuLogic {
  public:
    // The runs go on `runs`, whose progress `face` shows; the previews on `previews`.
    MenuLogic(WindowFace& face, WindowSystem& system, WorkLane& runs, PreviewRunner& previews);

    void load();
    void drive_picked(const std::string& drive);
    void folder_activated(const std::string& folder);
    void pattern_picked(const std::string& combo_text);
    // Something changed in the folder the lists show.
    void folder_changed_on_disk() { chooser_.refresh(); }
    void file_clicked(const std::string& name);
    void file_double_clicked(const std::string& name) { file_clicked(name); }
    // Starts a run; while one goes on, the same button cancels it.
    void convert_clicked();
    // Escape, or closing the window: the run under way is cancelled.
    void cancel_clicked();
    // A file dropped on the window, or named on the command line: picked as if the
    // user had walked to its folder and clicked it.
    void file_dropped(const std::string& path);
    // "Play table": the General MIDI tune of the table, or the device's own sound of it.
    enum class TuneSound { general_midi, device };
    void play_clicked(TuneSound sound = TuneSound::general_midi);
    // The tune has played to its end by itself.
    void tune_ended();
    void show_table_clicked();
    void list_clicked();
    void copy_clicked();
    void open_folder_clicked();
    // The file manager that "Open folder" started gave up (`why`, as it said it): the
    // window says so and shows the folder's path instead.
    void folder_not_opened(const std::string& folder, const std::string& why);
    // Why the player cannot sound ("" when it can): "Play table" cannot either.
    void set_playback_problem(std::string reason) { playback_problem_ = std::move(reason); }
    // A preview run is over; an outcome overtaken by a later request or a "Convert" is
    // dropped.
    void preview_done(PreviewOutcome outcome);
    // The dialog changed the choice of the picked file: the roll and summary follow.
    void choice_changed(const NoteChoice& choice);

    const FileChooser& chooser() const { return chooser_; }
    // The table sort the runs start: RunController::set_sorter_path.
    RunController& runs() { return runs_; }
    const RunController& runs() const { return runs_; }
    // The picked file's notes with its choice, from its preview or its "Convert".
    const ShownResult& shown() const { return shown_; }
    // The preview under way has read `fraction` (0 to 1) of what it reads.
    void preview_progress(double fraction) { shown_.preview_progress(fraction); }
    std::string preview_status() const { return shown_.preview_status(context_.input_path); }
    std::string take_preview_note() { return shown_.take_preview_note(); }

    const std::string& caption() const { return caption_; }
    const RunContext& context() const { return context_; }
    // A run, a listing or a wait for the sort goes on: the window takes no other input
    // than its cancel and the player's buttons.
    bool busy() const { return runs_.busy(); }
    bool choosing_enabled() const { return !busy(); }
    // The name of the picked file when the file list shows its folder, else "".
    std::string picked_name() const { return chooser_.name_shown(context_.input_path); }
    bool convert_enabled() const { return convert_enabled_ || busy(); }
    std::string convert_caption() const { return busy() ? "Cancel" : "Convert"; }
    RunSummary summary() const { return shown_.summary(context_.input_path, context_.work_folder); }
    bool notes_enabled() const {
        return shown_.has_file_info() && !shown_.file_info().tracks.empty() && !busy();
    }
    // The notes on display are those of the choice.
    bool play_enabled() const {
        return shown_.result_shown() && !shown_.preview_pending() && playback_problem_.empty() &&
               !busy();
    }
    const std::string& playback_problem() const { return playback_problem_; }
    bool show_table_enabled() const { return shown_.table_ready() && !busy(); }
    bool copy_enabled() const { return shown_.table_ready() && !busy(); }
    bool list_enabled() const { return !context_.input_path.empty() && !busy(); }
    bool tune_playing() const { return tune_playing_; }
    // "Open folder": once the work folder exists.
    bool folder_enabled() const;
    // What the last "Copy table" did, "86 lines copied"; "" until then.
    const std::string& copy_note() const { return copy_note_; }
    std::string play_caption() const { return tune_playing_ ? "Stop" : "Play table"; }

  private:
    // Text1, the input path and the player take `path`; "Convert" is enabled.
    void pick(const std::string& path);
    void message(const std::string& text);
    void failure(const std::string& text);
    void stop_tune();
    // The result on display goes: the roll, the summary and the buttons that use it.
    void drop_result();
    // `gathered`: the run collected the notes; else the ones on display are its own.
    void conversion_done(RollNotes& notes, bool gathered);
    // Once the sort of the last run has ended, `then` runs; after a failed or cancelled
    // sort a message comes instead.
    void when_sorted(std::function<void()> then);
    void copy_table();

    WindowFace& face_;
    WindowSystem& system_;
    FileChooser chooser_;
    RunController runs_;
    ShownResult shown_;
    RunContext context_;
    std::string caption_;
    bool convert_enabled_ = false;
    bool tune_playing_ = false;
    std::string playback_problem_;
    std::string copy_note_;
};

}  // namespace veltrano
