/*
 * Decides what each event of the main window does and what the user is told when it cannot be
 * done. A picked path goes to the chooser, the run context, the player and the preview.
 * Conversions, listings and waits for the sort go through runs_ and come back as callbacks, which
 * update the result on display, open a viewer or report a failure. Meanwhile busy() turns away new
 * picks and choices, and the convert button cancels. load must run before the events, as it sets
 * the work folder and fills the chooser.
 */
#include "app/core/menu_logic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/core/table_tune.h"
#include "converter/count_text.h"
#include "platform/folder_path.h"

namespace veltrano {

// The callback holds a reference to the face, which must therefore outlive this object and its
// runs.
MenuLogic::MenuLogic(WindowFace& face, WindowSystem& system, WorkLane& runs,
                     PreviewRunner& previews)
    : face_(face),
      system_(system),
      chooser_(system),
      runs_(runs, system, [&face] { face.work_done(); }),
      shown_(previews, system) {}

void MenuLogic::load() {
    caption_ = kCaption;
    // Comes before the chooser's load, which falls back on the root of this folder.
    set_work_folder(context_, face_.work_folder());
    chooser_.load(context_.work_folder);
    convert_enabled_ = false;
}

void MenuLogic::drive_picked(const std::string& drive) {
    if (!busy()) chooser_.pick_drive(drive);
}

void MenuLogic::folder_activated(const std::string& folder) {
    if (!busy()) chooser_.open_folder(folder);
}

void MenuLogic::pattern_picked(const std::string& combo_text) {
    if (!busy()) chooser_.pick_pattern(combo_text);
}

void MenuLogic::file_clicked(const std::string& name) {
    if (!busy()) pick(chooser_.path_of(name));
}

void MenuLogic::pick(const std::string& path) {
    stop_tune();
    chooser_.show_pick(path);
    context_.input_path = path;
    // A player that was last told to open is closed first, so that the file name does not change
    // under an open file.
    if (face_.player_command() == "open") face_.set_player_command("close");
    face_.set_player_file_name(context_.input_path);
    face_.set_player_command("open");
    convert_enabled_ = true;
    shown_.picked(context_.input_path);
}

void MenuLogic::preview_done(PreviewOutcome outcome) {
    if (shown_.preview_done(std::move(outcome))) stop_tune();
}

void MenuLogic::choice_changed(const NoteChoice& choice) {
    if (busy() || context_.input_path.empty()) return;
    if (shown_.choose(context_.input_path, choice)) stop_tune();
}

void MenuLogic::convert_clicked() {
    if (busy()) {
        cancel_clicked();
        return;
    }
    // Tested at the click, since the file may have changed or gone after the pick. A refusal
    // returns before anything is touched, so a playing tune goes on.
    const std::string problem = system_.input_problem(context_.input_path);
    if (!problem.empty()) {
        message(problem);
        return;
    }
    // The roll and summary on display stay until the run is over, and after a cancel.
    // When they are the preview's of this very choice, they are the run's notes too, and
    // the run need not gather them again.
    stop_tune();
    // True when the run has to gather the notes itself. The callback keeps the value, because
    // conversion_done must know whether `notes` was filled or the notes on display are the run's
    // own.
    const bool gather = shown_.converting();
    runs_.convert(context_, shown_.choice(), gather,
                  [this, gather](RollNotes& notes) { conversion_done(notes, gather); });
}

void MenuLogic::cancel_clicked() {
    runs_.cancel();
}

void MenuLogic::conversion_done(RollNotes& notes, bool gathered) {
    const RunResult& run = runs_.last_run();
    shown_.converted(run, notes, gathered, context_.input_path);
    face_.set_progress_value(0);
    // A cancelled run is not ok() either, so it is tested first; otherwise the user's own cancel
    // would be shown as a failure.
    if (run.status == Status::cancelled) {
        face_.show_information(run.message);
    } else if (!run.ok()) {
        failure(run.message);
    } else if (!run.warning.empty()) {
        message(run.warning);
    }
}

void MenuLogic::message(const std::string& text) {
    face_.show_message(text);
}

void MenuLogic::failure(const std::string& text) {
    face_.show_failure(text);
}

void MenuLogic::drop_result() {
    stop_tune();
    shown_.drop();
}

void MenuLogic::file_dropped(const std::string& dropped) {
    if (busy()) return;
    std::string path = dropped;
    // A relative name is taken from the working folder: with /music there, song.mid becomes
    // /music/song.mid.
    if (!platform::is_absolute_path(path))
        path = platform::join_path(system_.working_folder(), path);
    const std::string problem = system_.input_problem(path);
    if (!problem.empty()) {
        message(problem);
        return;
    }
    const auto [folder, name] = platform::split_path(path);
    // A folder that can be passed but not read: the lists stay, the pick is made.
    if (!chooser_.walk_to(folder, name)) {
        pick(path);
        return;
    }
    file_clicked(name);
}

void MenuLogic::stop_tune() {
    if (!tune_playing_) return;
    face_.stop_tune();
    tune_playing_ = false;
}

void MenuLogic::play_clicked(TuneSound sound) {
    // Comes before the play_enabled test: a listing can start while a tune plays, and the tune
    // must still be stoppable when busy() forbids starting one.
    if (tune_playing_) {
        stop_tune();
        return;
    }
    if (!play_enabled()) return;
    const std::vector<TableSound> sounds = table_sounds(shown_.notes().table_records());
    const bool playing = sound == TuneSound::device ? face_.play_device_sound(sounds)
                                                    : face_.play_tune(table_midi(sounds));
    if (!playing) {
        message(kMsgPlaybackUnavailable);
        return;
    }
    // Set only once the face has started playing; set earlier, a refused start would leave the
    // button on "Stop" with nothing to stop.
    tune_playing_ = true;
}

void MenuLogic::tune_ended() {
    // The tune is already over, so only the flag is cleared and the face is not told to stop.
    tune_playing_ = false;
}

void MenuLogic::when_sorted(std::function<void()> then) {
    // The table is complete only after the sort, so whatever reads it belongs in `then`, which is
    // moved into the callback because the wait can outlast this call.
    runs_.when_sorted([this, then = std::move(then)](const RunResult& sorted) {
        if (sorted.ok()) {
            then();
            return;
        }
        // A stopped sort leaves the earlier table: the result on display is not in it.
        if (sorted.status == Status::cancelled) drop_result();
        failure(sorted.message);
    });
}

void MenuLogic::show_table_clicked() {
    if (!show_table_enabled()) return;
    when_sorted([this] { face_.open_viewer(context_.path(Output::table)); });
}

void MenuLogic::copy_clicked() {
    if (!copy_enabled()) return;
    when_sorted([this] { copy_table(); });
}

std::string clipboard_refusal(std::int64_t table_bytes, const std::string& table_path) {
    // A table of exactly 64000000 bytes is still copied. A size of -1, for a file that cannot be
    // queried, passes too, and the read that follows reports the problem. MB here means a million
    // bytes: 65500000 gives "65.5 MB" against a limit of "64 MB".
    if (table_bytes <= kClipboardLimitBytes) return {};
    char size[32];
    std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(table_bytes) / 1e6);
    return "The table is " + std::string(size) + ", more than a clipboard can sensibly hold (" +
           std::to_string(kClipboardLimitBytes / 1000000) +
           " MB). \"Show table\" shows it, or open the file itself:\n" + table_path;
}

void MenuLogic::copy_table() {
    // The size is asked before the read, so that a table over the limit is never loaded into
    // memory.
    const std::string refusal = clipboard_refusal(system_.file_size(context_.path(Output::table)),
                                                  context_.path(Output::table));
    if (!refusal.empty()) {
        copy_note_.clear();
        message(refusal);
        return;
    }
    // A read that fails part of the way gives no table at all, not the first part of it.
    std::string text;
    const platform::FileStatus read = system_.read_whole_file(context_.path(Output::table), text);
    if (!read.ok()) {
        message(cannot_read_message(context_.path(Output::table), std::strerror(read.error)));
        return;
    }
    // The table's lines end in CR LF; text on this system's clipboard in LF.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    face_.set_clipboard(text);
    // Counts line ends, so a last line without an LF is not included.
    const auto lines = std::count(text.begin(), text.end(), '\n');
    copy_note_ = grouped(lines) + (lines == 1 ? " line copied" : " lines copied");
}

bool MenuLogic::folder_enabled() const {
    // Asks the system at each call, so the answer follows a work folder that is created or removed
    // while the window is open.
    return !busy() && !context_.work_folder.empty() && system_.is_folder(context_.work_folder);
}

void MenuLogic::open_folder_clicked() {
    if (!folder_enabled()) return;
    if (!face_.open_folder(context_.work_folder))
        folder_not_opened(context_.work_folder, "no file manager could be started");
}

void MenuLogic::folder_not_opened(const std::string& folder, const std::string& why) {
    face_.show_message("The folder cannot be opened (" + why + "). It is:\n" + folder);
}

// Works from the picked file and its choice, so no conversion has to come first. It leaves the
// result on display and a playing tune alone.
void MenuLogic::list_clicked() {
    if (busy()) return;
    const std::string problem = system_.input_problem(context_.input_path);
    if (!problem.empty()) {
        message(problem);
        return;
    }
    // Like a conversion: off the window's thread, with progress bar and busy pointer.
    runs_.list(context_, shown_.choice(), [this](const RunResult& listed) {
        face_.set_progress_value(0);
        if (!listed.ok()) failure(listed.message);
        // A failed listing ends with its status line: what was written still shows.
        if (system_.is_regular_file(context_.path(Output::listing)))
            face_.open_viewer(context_.path(Output::listing));
    });
}

}  // namespace veltrano
