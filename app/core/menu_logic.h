// What the main window `mdlmenu` decides, free of any window toolkit: the run
// context, the file chooser's state, `Text1`, "Convert" and the messages. The
// toolkit side forwards its events here and draws the state back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/core/note_roll.h"
#include "converter/count_text.h"
#include "converter/note_choice.h"
#include "converter/run_observer.h"
#include "converter/run_result.h"
#include "converter/track_info.h"
#include "job/run_context.h"
#include "job/run_job.h"
#include "platform/file_services.h"

namespace veltrano {

inline constexpr const char* kCaption = "Veltrano ";
inline constexpr const char* kMsgPlaybackUnavailable = "Playback unavailable";

// A run in memory that writes no file, for the roll of the picked file with its choice.
struct PreviewRequest {
    std::int64_t serial = 0;
    std::string input_path;
    NoteChoice choice;
    bool read_info = false;  // the file's tracks too, for the dialog: once a pick
    bool read_notes = true;  // false: the tracks alone, the roll as it is
};

struct PreviewOutcome {
    std::int64_t serial = 0;
    RunResult result;
    RollNotes notes;  // finished
    bool has_info = false;
    FileInfo info;
};

// Runs `request` on the calling thread; any thread will do. `observer` may cancel the
// run (a newer request overtook it), which then ends with status 13 and no notes.
PreviewOutcome run_preview_request(const PreviewRequest& request, RunObserver& observer);

// The services the window asks of its platform. The progress bar and the busy
// pointer show the run it observes.
class MenuPlatform : public RunObserver {
  public:
    virtual std::vector<std::string> volumes() = 0;
    virtual std::string working_folder() = 0;
    virtual std::string work_folder() = 0;
    virtual bool read_folder(const std::string& folder, platform::FolderListing& listing) = 0;
    // Modal; returns when the user has closed it.
    virtual void show_message(const std::string& text) = 0;
    // The status message of a failed run: as show_message, marked as an error.
    virtual void show_failure(const std::string& text) { show_message(text); }
    virtual void set_player_file_name(const std::string& path) = 0;
    virtual void set_player_command(const std::string& command) = 0;
    // The command given last.
    virtual std::string player_command() = 0;
    // The sorted table as a tune (a MIDI file in memory); false when it cannot sound.
    virtual bool play_tune(const std::string& midi_bytes) = 0;
    virtual void stop_tune() = 0;
    // The listing viewer on a text file; it reports its own failures.
    virtual void open_viewer(const std::string& path) = 0;
    virtual void set_clipboard(const std::string& text) = 0;
    // Runs the request off the window's thread and hands its outcome to
    // MenuLogic::preview_done on the window's thread; a newer request may overtake it.
    virtual void start_preview(const PreviewRequest& request) = 0;
    // The preview under way and the one waiting are not wanted any more.
    virtual void cancel_preview() = 0;
    // The desktop's file manager on a folder; false when none could be started.
    virtual bool open_folder(const std::string& folder) = 0;

    // Runs and waits go off the window's thread, one at a time: `work` runs on a thread
    // of its own and reports to the observer it is given (the platform's progress and
    // busy pointer, reached through the window's thread); `done` follows on the
    // window's thread once `work` has returned.
    using BackgroundWork = std::function<void(RunObserver& observer)>;
    virtual void run_in_background(BackgroundWork work, std::function<void()> done) = 0;
    // The observer of the work under way then says it is to stop; its `done` still comes.
    virtual void cancel_background() = 0;
};

// What `lblSummary` says of the run on display.
struct RunSummary {
    std::string counts;        // notes written, how many commented
    std::string left_out;      // how many notes the choice left out, when it chooses
    std::string length;        // m:ss.cc of the last start
    std::string input;         // the file the run read, its full path
    std::string folder;        // where the work files went; "" before a "Convert"
    std::string warning;       // the run's warnings in full, when there are any
    std::string warning_line;  // the same, short enough for the summary
};

// The summary of `run` of `input`; `folder` "" when no work file was written, and the
// notes left out counted when `chooses`.
RunSummary run_summary(const RunResult& run, const std::string& input, const std::string& folder,
                       bool chooses);

// The whole summary, one part a line, as its tooltip gives it.
std::string summary_tip(const RunSummary& summary);

// Screen rectangles in pixels.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect& o) const {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};

// Where a window whose frame is `frame` goes on a screen whose free area is `available`:
// where it is when it fits there, else moved the least distance into it; a window
// larger than the area keeps its top-left corner (caption and menu) on screen.
ScreenRect place_on_screen(const ScreenRect& frame, const ScreenRect& available);

// Where a dialog of `size` goes so that the roll at `roll` stays in sight: left of it,
// else right of it, level with its top, then moved onto the screen.
ScreenRect beside(const ScreenRect& size, const ScreenRect& roll, const ScreenRect& available);

// One line of the directory list: the folders from the root down to the current
// one, then its subfolders one level deeper.
struct FolderEntry {
    std::string path;
    std::string label;
    int depth = 0;
    bool open = false;  // the current folder or one above it
    bool operator==(const FolderEntry& other) const {
        return path == other.path && label == other.label && depth == other.depth &&
               open == other.open;
    }
};

class MenuLogic {
  public:
    explicit MenuLogic(MenuPlatform& platform) : platform_(platform) {}

    void load();
    // The table sort the runs start; "" (the default) finds ours beside the program.
    void set_sorter_path(std::string path) { sorter_path_ = std::move(path); }
    void drive_picked(const std::string& drive);
    void folder_activated(const std::string& folder);
    void pattern_picked(const std::string& combo_text);
    void file_clicked(const std::string& name);
    void file_double_clicked(const std::string& name) { file_clicked(name); }
    // Starts a run; while one goes on, the same button cancels it.
    void convert_clicked();
    // Escape, or closing the window: the run under way is cancelled.
    void cancel_clicked();
    // A file dropped on the window, or named on the command line: picked as if the
    // user had walked to its folder and clicked it.
    void file_dropped(const std::string& path);
    void play_clicked();
    // The tune has played to its end by itself.
    void tune_ended();
    void show_table_clicked();
    void list_clicked();
    void copy_clicked();
    void open_folder_clicked();
    // Why the player cannot sound ("" when it can): "Play table" cannot either.
    void set_playback_problem(std::string reason) { playback_problem_ = std::move(reason); }
    // A preview run is over; an outcome overtaken by a later request or a "Convert" is
    // dropped.
    void preview_done(PreviewOutcome outcome);
    // The dialog changed the choice of the picked file: the roll and summary follow.
    void choice_changed(const NoteChoice& choice);

    std::string caption() const { return caption_; }
    const std::vector<std::string>& drives() const { return drives_; }
    const std::string& drive() const { return drive_; }
    const std::string& folder() const { return folder_; }
    std::vector<FolderEntry> folder_entries() const;
    const std::vector<std::string>& pattern_items() const { return pattern_items_; }
    const std::string& pattern() const { return pattern_; }
    const std::vector<std::string>& files() const { return files_; }
    const std::string& text1() const { return text1_; }
    // The name of the picked file when the file list shows its folder, else "".
    std::string picked_name() const;
    bool convert_enabled() const { return convert_enabled_ || busy_; }
    std::string convert_caption() const { return busy_ ? "Cancel" : "Convert"; }
    // A run, a listing or a wait for the sort goes on: the window takes no other input
    // than its cancel and the player's buttons.
    bool busy() const { return busy_; }
    bool choosing_enabled() const { return !busy_; }
    const RunContext& context() const { return context_; }
    // How the last run ended; success before the first.
    const RunResult& last_run() const { return last_run_; }

    // The choice of the picked file; picking a file resets it to everything in.
    const NoteChoice& choice() const { return choice_; }
    // The picked file's tracks, once its first preview is over.
    bool has_file_info() const { return has_info_; }
    const FileInfo& file_info() const { return info_; }
    bool notes_enabled() const { return has_info_ && !info_.tracks.empty() && !busy_; }
    bool preview_pending() const { return preview_pending_; }

    // The picked file's notes with its choice, from its preview or its "Convert"; shown
    // until another file is picked or a run fails.
    bool result_shown() const { return result_shown_; }
    // Counts the results shown, so that a view sees a new one.
    std::int64_t result_serial() const { return result_serial_; }
    const RollNotes& notes() const { return notes_; }
    RunSummary summary() const;
    // The notes on display are those of the choice.
    bool play_enabled() const {
        return result_shown_ && !preview_pending_ && playback_problem_.empty() && !busy_;
    }
    const std::string& playback_problem() const { return playback_problem_; }
    // mdl1.tra is there, and of this file and choice.
    bool show_table_enabled() const { return table_ready_ && !busy_; }
    bool copy_enabled() const { return table_ready_ && !busy_; }
    bool list_enabled() const { return !context_.input_path.empty() && !busy_; }
    bool tune_playing() const { return tune_playing_; }
    // "Open folder": once the work folder exists.
    bool folder_enabled() const;
    // What the last "Copy table" did, "86 lines copied"; "" until then.
    const std::string& copy_note() const { return copy_note_; }
    std::string play_caption() const { return tune_playing_ ? "Stop" : "Play table"; }

  private:
    // The directory list's path changes: the file list and Text1 follow.
    bool change_folder(const std::string& folder);
    void refilter();
    // Text1, the input path and the player take `path`; "Convert" is enabled.
    void pick(const std::string& path);
    void message(const std::string& text);
    void failure(const std::string& text);
    void stop_tune();
    // The result on display goes: the roll, the summary and the buttons that use it.
    void drop_result();
    void start_preview(bool read_info);
    // Starts `work` off the window's thread, unless a run goes on already.
    bool start_background(MenuPlatform::BackgroundWork work, std::function<void()> done);
    void conversion_done(JobResult& job, RollNotes& notes);
    // Once the sort of the last run has ended, off the window's thread, `then` runs;
    // after a failed or cancelled sort a message comes instead.
    void when_sorted(std::function<void()> then);
    void copy_table();

    MenuPlatform& platform_;
    RunContext context_;
    RunResult last_run_;
    RunResult shown_run_;  // of the notes on display: a preview's or a "Convert"'s
    SortJob sort_;         // of the last successful run
    std::string caption_;
    std::vector<std::string> drives_;
    std::string drive_;
    std::string folder_;
    platform::FolderListing listing_;
    std::vector<std::string> pattern_items_;
    std::string pattern_;
    std::vector<std::string> files_;
    std::string text1_ = "Text1";
    bool convert_enabled_ = false;
    std::string sorter_path_;
    RollNotes notes_;
    NoteChoice choice_;
    FileInfo info_;
    bool has_info_ = false;
    std::int64_t preview_serial_ = 0;
    std::int64_t info_serial_ = -1;  // of the request that reads the picked file's tracks
    bool preview_pending_ = false;
    bool result_shown_ = false;
    bool table_ready_ = false;
    bool converted_ = false;  // the notes on display are a "Convert"'s
    std::int64_t result_serial_ = 0;
    bool tune_playing_ = false;
    std::string playback_problem_;
    std::string copy_note_;
    bool busy_ = false;
};

// Maps the run's single-precision progress onto an int progress bar: a maximum
// beyond kBarLimit is scaled down with every value, never wrapped.
class ProgressScale {
  public:
    static constexpr int kBarLimit = 1 << 30;
    void set_maximum(float maximum);
    int bar_maximum() const { return bar_maximum_; }
    int bar_value(float value) const;

  private:
    double divisor_ = 1;
    int bar_maximum_ = 1;
};

}  // namespace veltrano
