#include "app/core/menu_logic.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "app/core/notes_form.h"
#include "app/core/table_tune.h"
#include "job/listing_job.h"
#include "job/preview_job.h"

namespace veltrano {
namespace {

// Frees on a thread of its own, a little later: freeing a gigabyte of notes holds the
// process's memory map for some 100 ms, and the window's thread would wait for it.
void free_aside(RollNotes&& notes) {
    std::thread([gone = std::move(notes)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        gone.clear();
    }).detach();
}

}  // namespace

PreviewOutcome run_preview_request(const PreviewRequest& request, RunObserver& observer) {
    PreviewOutcome outcome;
    outcome.serial = request.serial;
    if (request.read_info) {
        outcome.info = read_file_info(request.input_path, &observer);
        outcome.has_info = true;
    }
    if (!request.read_notes) return outcome;
    outcome.result = run_preview(request.input_path, observer, outcome.notes, request.choice);
    if (outcome.result.ok()) {
        outcome.notes.finish();
    } else {
        outcome.notes.clear();
    }
    return outcome;
}

void MenuLogic::load() {
    caption_ = kCaption;
    set_work_folder(context_, platform_.work_folder());

    // The drive list starts on the volume of the working directory, the lists on
    // the working directory itself; Text1 keeps its design text until a change.
    drives_ = platform_.volumes();
    std::string start = platform_.working_folder();
    // A working folder the system cannot name: the root of the work folder's.
    if (!platform::is_absolute_path(start)) start = platform::root_of(context_.work_folder);
    if (start.empty()) start = "/";
    for (;;) {
        if (platform_.read_folder(start, listing_)) break;
        const std::string parent = platform::parent_folder(start);
        if (parent.empty() || parent == start) {
            listing_ = {};
            break;
        }
        start = parent;
    }
    folder_ = start;
    drive_ = platform::volume_of(folder_, drives_);
    if (drive_.empty()) drive_ = drives_.empty() ? platform::root_of(folder_) : drives_.front();
    pattern_ = "*.mid";
    refilter();

    pattern_items_ = {"*.*", "*.mid"};
    convert_enabled_ = false;
}

void MenuLogic::drive_picked(const std::string& drive) {
    if (busy_ || drive == drive_) return;
    if (change_folder(drive)) drive_ = drive;
}

void MenuLogic::folder_activated(const std::string& folder) {
    if (busy_ || folder == folder_) return;
    change_folder(folder);
}

bool MenuLogic::change_folder(const std::string& folder) {
    // An unreadable folder leaves every list on the last readable one.
    if (!platform_.read_folder(folder, listing_)) return false;
    folder_ = folder;
    const std::string volume = platform::volume_of(folder_, drives_);
    if (!volume.empty()) drive_ = volume;
    refilter();
    text1_ = folder_;
    return true;
}

void MenuLogic::pattern_picked(const std::string& combo_text) {
    if (busy_) return;
    pattern_ = combo_text;
    // A fresh look at the folder, or the last one seen when it went unreadable.
    platform_.read_folder(folder_, listing_);
    refilter();
}

void MenuLogic::refilter() {
    files_.clear();
    for (const std::string& name : listing_.files) {
        if (platform::matches_pattern(name, pattern_)) files_.push_back(name);
    }
}

void MenuLogic::file_clicked(const std::string& name) {
    if (busy_) return;
    pick(platform::join_path(folder_, name));
}

void MenuLogic::pick(const std::string& path) {
    drop_result();
    text1_ = path;
    context_.input_path = text1_;
    if (platform_.player_command() == "open") platform_.set_player_command("close");
    platform_.set_player_file_name(context_.input_path);
    platform_.set_player_command("open");
    convert_enabled_ = true;
    choice_ = {};
    info_ = {};
    has_info_ = false;
    start_preview(true);
}

void MenuLogic::start_preview(bool read_info) {
    PreviewRequest request;
    request.serial = ++preview_serial_;
    request.input_path = context_.input_path;
    request.choice = choice_;
    request.read_info = read_info;
    if (read_info) info_serial_ = request.serial;
    preview_pending_ = true;
    platform_.start_preview(request);
}

void MenuLogic::preview_done(PreviewOutcome outcome) {
    // The tracks stay the picked file's whatever overtook the run that read them; a
    // read cut short by a "Convert" is made again after it.
    if (outcome.has_info && outcome.serial == info_serial_ &&
        outcome.info.result.status != Status::cancelled) {
        info_ = std::move(outcome.info);
        has_info_ = true;
    }
    if (outcome.serial != preview_serial_ || !preview_pending_) {
        free_aside(std::move(outcome.notes));
        return;
    }
    preview_pending_ = false;
    stop_tune();
    shown_run_ = std::move(outcome.result);
    converted_ = false;
    free_aside(std::exchange(notes_, std::move(outcome.notes)));
    result_shown_ = shown_run_.ok();
    ++result_serial_;
}

void MenuLogic::choice_changed(const NoteChoice& choice) {
    if (busy_ || context_.input_path.empty() || choice == choice_) return;
    choice_ = choice;
    stop_tune();
    // mdl1.tra holds the table of the choice before.
    table_ready_ = false;
    start_preview(false);
}

bool MenuLogic::start_background(MenuPlatform::BackgroundWork work, std::function<void()> done) {
    if (busy_) return false;
    busy_ = true;
    platform_.run_in_background(std::move(work), [this, done = std::move(done)] {
        busy_ = false;
        done();
    });
    return true;
}

void MenuLogic::convert_clicked() {
    if (busy_) {
        cancel_clicked();
        return;
    }
    const std::string problem =
        platform::input_problem(context_.input_path, platform::InputChoice::listed);
    if (!problem.empty()) {
        message(problem);
        return;
    }
    drop_result();
    // The run shows the notes itself: a preview still under way is overtaken, and would
    // read the file beside it.
    platform_.cancel_preview();
    preview_pending_ = false;
    RunOptions options;
    options.sorter_path = sorter_path_;
    options.choice = choice_;
    auto job = std::make_shared<JobResult>();
    auto notes = std::make_shared<RollNotes>();
    start_background(
        [job, notes, context = context_, options](RunObserver& observer) mutable {
            options.notes = notes.get();
            // The run waits by itself for the sort of an earlier run.
            *job = run_conversion(context, observer, options);
            // Millions of notes take a while to sort and to free: not on the window's thread.
            if (job->result.ok()) {
                notes->finish();
            } else {
                free_aside(std::move(*notes));
            }
        },
        [this, job, notes] { conversion_done(*job, *notes); });
}

void MenuLogic::cancel_clicked() {
    if (busy_) platform_.cancel_background();
}

void MenuLogic::conversion_done(JobResult& job, RollNotes& notes) {
    last_run_ = std::move(job.result);
    sort_ = std::move(job.sort);
    std::swap(notes_, notes);
    if (last_run_.ok()) {
        shown_run_ = last_run_;
        converted_ = true;
        result_shown_ = true;
        table_ready_ = true;
    } else {
        notes_.clear();
    }
    ++result_serial_;
    if (!has_info_) {
        // The dialog's tracks, whose read the run cut short.
        PreviewRequest request;
        request.serial = ++preview_serial_;
        request.input_path = context_.input_path;
        request.read_info = true;
        request.read_notes = false;
        info_serial_ = request.serial;
        platform_.start_preview(request);
    }

    platform_.set_progress_value(0);
    if (!last_run_.ok()) {
        failure(last_run_.message);
    } else if (!last_run_.warning.empty()) {
        message(last_run_.warning);
    }
}

void MenuLogic::message(const std::string& text) {
    platform_.show_message(text);
}

void MenuLogic::failure(const std::string& text) {
    platform_.show_failure(text);
}

void MenuLogic::drop_result() {
    stop_tune();
    free_aside(std::exchange(notes_, RollNotes{}));
    result_shown_ = false;
    table_ready_ = false;
    converted_ = false;
}

void MenuLogic::file_dropped(const std::string& dropped) {
    if (busy_) return;
    std::string path = dropped;
    if (!platform::is_absolute_path(path))
        path = platform::join_path(platform_.working_folder(), path);
    // The file list shows only what passes the file-exists test: nothing else can be
    // walked to and clicked.
    const std::string problem = platform::input_problem(path, platform::InputChoice::listed);
    if (!problem.empty()) {
        message(problem);
        return;
    }
    const auto [folder, name] = platform::split_path(path);
    if (folder != folder_ && !change_folder(folder)) {
        // A folder that can be passed but not read: the lists stay, the pick is made.
        pick(path);
        return;
    }
    if (!platform::matches_pattern(name, pattern_)) {
        pattern_ = "*.*";
        refilter();
    }
    file_clicked(name);
}

void MenuLogic::stop_tune() {
    if (!tune_playing_) return;
    platform_.stop_tune();
    tune_playing_ = false;
}

void MenuLogic::play_clicked() {
    if (tune_playing_) {
        stop_tune();
        return;
    }
    if (!play_enabled()) return;
    const std::string tune = table_midi(table_sounds(notes_.table_records()));
    if (!platform_.play_tune(tune)) {
        message(kMsgPlaybackUnavailable);
        return;
    }
    tune_playing_ = true;
}

void MenuLogic::tune_ended() {
    tune_playing_ = false;
}

void MenuLogic::when_sorted(std::function<void()> then) {
    auto sorted = std::make_shared<RunResult>();
    auto finish = [this, sorted, then = std::move(then)] {
        if (sorted->ok()) {
            then();
            return;
        }
        // A stopped sort leaves the earlier table: the result on display is not in it.
        if (sorted->status == Status::cancelled) drop_result();
        failure(sorted->message);
    };
    if (sort_.finished()) {
        *sorted = sort_.wait();
        finish();
        return;
    }
    start_background(
        [this, sorted](RunObserver& observer) {
            constexpr std::chrono::milliseconds kLookEvery{10};
            observer.run_started();
            // The window takes no other input meanwhile: nothing else touches sort_.
            while (!sort_.wait_for(kLookEvery)) {
                if (observer.cancel_requested()) {
                    sort_.cancel();
                    break;
                }
            }
            *sorted = sort_.wait();
            observer.run_finished();
        },
        std::move(finish));
}

void MenuLogic::show_table_clicked() {
    if (!show_table_enabled()) return;
    when_sorted([this] { platform_.open_viewer(context_.sorted_file_path); });
}

void MenuLogic::copy_clicked() {
    if (!copy_enabled()) return;
    when_sorted([this] { copy_table(); });
}

void MenuLogic::copy_table() {
    // A read that fails part of the way gives no table at all, not the first part of it.
    std::string text;
    const platform::FileStatus read = platform::read_whole_file(context_.sorted_file_path, text);
    if (!read.ok()) {
        message(cannot_read_message(context_.sorted_file_path, std::strerror(read.error)));
        return;
    }
    // The table's lines end in CR LF; text on this system's clipboard in LF.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    platform_.set_clipboard(text);
    const auto lines = std::count(text.begin(), text.end(), '\n');
    copy_note_ = grouped(lines) + (lines == 1 ? " line copied" : " lines copied");
}

bool MenuLogic::folder_enabled() const {
    return !busy_ && !context_.work_folder.empty() && platform::is_folder(context_.work_folder);
}

void MenuLogic::open_folder_clicked() {
    if (!folder_enabled()) return;
    if (!platform_.open_folder(context_.work_folder))
        message("The folder cannot be opened: " + context_.work_folder);
}

void MenuLogic::list_clicked() {
    if (busy_) return;
    const std::string problem =
        platform::input_problem(context_.input_path, platform::InputChoice::listed);
    if (!problem.empty()) {
        message(problem);
        return;
    }
    // Like a conversion: off the window's thread, with progress bar and busy pointer.
    auto listed = std::make_shared<RunResult>();
    start_background(
        [listed, context = context_, choice = choice_](RunObserver& observer) {
            *listed = run_listing(context, observer, choice);
        },
        [this, listed] {
            platform_.set_progress_value(0);
            if (!listed->ok()) failure(listed->message);
            // A failed listing ends with its status line: what was written still shows.
            if (platform::is_regular_file(context_.listing_path))
                platform_.open_viewer(context_.listing_path);
        });
}

std::string MenuLogic::picked_name() const {
    const std::string& path = context_.input_path;
    const std::string name = platform::split_path(path).name;
    if (name.empty() || name == path) return {};
    return platform::join_path(folder_, name) == path ? name : std::string();
}

RunSummary MenuLogic::summary() const {
    if (!result_shown_) return {};
    // A pick drops the result on display: what is shown is of the picked file.
    return run_summary(shown_run_, context_.input_path, converted_ ? context_.work_folder : "",
                       choice_.chooses());
}

RunSummary run_summary(const RunResult& run, const std::string& input, const std::string& folder,
                       bool chooses) {
    RunSummary summary;
    summary.counts = grouped(run.notes_written) +
                     (run.notes_written == 1 ? " note written, " : " notes written, ") +
                     grouped(run.commented_records) + " commented";
    if (chooses) summary.left_out = grouped(run.notes_left_out) + " left out";
    summary.length = "Length " + minutes_text(run.last_start_ms);
    summary.input = input;
    summary.folder = folder;
    summary.warning = run.warning;
    // Besides the wrap, a run warns only of keys transposed out of 0-127.
    const bool wrapped = summary.warning.find(kWarnTimeWrap) != std::string::npos;
    const bool outside =
        wrapped ? summary.warning.size() > std::strlen(kWarnTimeWrap) : !summary.warning.empty();
    if (wrapped && outside) {
        summary.warning_line = "Times wrap; keys past 0-127 left out";
    } else if (wrapped) {
        summary.warning_line = "Times past 999.99 s wrap around";
    } else if (!summary.warning.empty()) {
        summary.warning_line = "Keys past 0-127 left out";
    }
    return summary;
}

std::string summary_tip(const RunSummary& summary) {
    std::string tip = summary.counts + "\n" + summary.length + " of " + summary.input;
    if (!summary.left_out.empty()) tip += ", " + summary.left_out;
    if (!summary.folder.empty()) tip += "\nFiles in " + summary.folder;
    if (!summary.warning.empty()) tip += "\n" + summary.warning;
    return tip;
}

ScreenRect place_on_screen(const ScreenRect& frame, const ScreenRect& available) {
    auto fit = [](int at, int size, int area_at, int area_size) {
        if (at + size > area_at + area_size) at = area_at + area_size - size;
        return std::max(at, area_at);
    };
    return {fit(frame.left, frame.width, available.left, available.width),
            fit(frame.top, frame.height, available.top, available.height), frame.width,
            frame.height};
}

ScreenRect beside(const ScreenRect& size, const ScreenRect& roll, const ScreenRect& available) {
    ScreenRect place{roll.left - size.width, roll.top, size.width, size.height};
    if (place.left < available.left) place.left = roll.left + roll.width;
    if (place.left + place.width > available.left + available.width)
        place.left = roll.left - size.width;
    return place_on_screen(place, available);
}

std::vector<FolderEntry> MenuLogic::folder_entries() const {
    std::vector<FolderEntry> entries;
    for (const platform::FolderStep& step : platform::folder_chain(folder_))
        entries.push_back({step.path, step.label, static_cast<int>(entries.size()), true});
    const int depth = static_cast<int>(entries.size());
    for (const std::string& name : listing_.subfolders)
        entries.push_back({platform::join_path(folder_, name), name, depth, false});
    return entries;
}

void ProgressScale::set_maximum(float maximum) {
    const double wanted = std::isfinite(maximum) ? std::round(static_cast<double>(maximum)) : 0;
    if (wanted > kBarLimit) {
        divisor_ = wanted / kBarLimit;
        bar_maximum_ = kBarLimit;
    } else {
        divisor_ = 1;
        bar_maximum_ = wanted < 1 ? 1 : static_cast<int>(wanted);
    }
}

int ProgressScale::bar_value(float value) const {
    if (!(value > 0)) return 0;  // also NaN
    const double scaled = std::round(static_cast<double>(value) / divisor_);
    if (scaled >= bar_maximum_) return bar_maximum_;
    return static_cast<int>(scaled);
}

}  // namespace veltrano
