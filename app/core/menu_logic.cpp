#include "app/core/menu_logic.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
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

// One pass of a preview fills its share of the whole preview's progress.
class PassShare final : public RunObserver {
  public:
    PassShare(RunObserver& whole, double from, double share)
        : whole_(whole), from_(from), share_(share) {}
    void set_progress_maximum(float maximum) override { maximum_ = maximum; }
    // A run's bar ends at the file length + 101, its last load at the length + 1: the
    // rest is the work after the reading, which a preview does not do.
    void set_progress_value(float value) override {
        const double read_end = static_cast<double>(maximum_) - 100;
        if (!(read_end > 0)) return;
        const double done = std::min(1.0, static_cast<double>(value) / read_end);
        whole_.set_progress_value(
            static_cast<float>(kPreviewProgressMaximum * (from_ + share_ * done)));
    }
    bool cancel_requested() override { return whole_.cancel_requested(); }

  private:
    RunObserver& whole_;
    double from_;
    double share_;
    float maximum_ = 0;
};

}  // namespace

PreviewOutcome run_preview_request(const PreviewRequest& request, RunObserver& observer) {
    PreviewOutcome outcome;
    outcome.serial = request.serial;
    observer.set_progress_maximum(kPreviewProgressMaximum);
    // Both passes read the whole file: each has half of the bar.
    const double info_share = request.read_info && request.read_notes ? 0.5 : 1;
    if (request.read_info) {
        PassShare pass(observer, 0, info_share);
        outcome.info = read_file_info(request.input_path, &pass);
        outcome.has_info = true;
    }
    if (!request.read_notes) return outcome;
    PassShare pass(observer, request.read_info ? info_share : 0,
                   1 - (request.read_info ? info_share : 0));
    outcome.result = run_preview(request.input_path, pass, outcome.notes, request.choice);
    // A broken file shows the notes read before the break.
    if (outcome.result.status != Status::cancelled) {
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
    preview_fraction_ = 0;
    preview_started_ = std::chrono::steady_clock::now();
    platform_.start_preview(request);
}

std::string MenuLogic::preview_status() const {
    if (!preview_pending_) return {};
    const int percent = static_cast<int>(std::clamp(preview_fraction_, 0.0, 1.0) * 100);
    const std::size_t slash = context_.input_path.find_last_of('/');
    const std::string name =
        slash == std::string::npos ? context_.input_path : context_.input_path.substr(slash + 1);
    return (result_shown_ ? std::string("Applying the choice") : "Reading " + name) + ": " +
           std::to_string(percent) + " %";
}

std::string preview_done_note(double seconds) {
    // Under a second the roll itself is sign enough.
    if (!(seconds >= 1)) return {};
    char text[32];
    std::snprintf(text, sizeof text, "Read in %.1f s", seconds);
    return text;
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
    preview_note_ = preview_done_note(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - preview_started_).count());
    stop_tune();
    shown_run_ = std::move(outcome.result);
    shown_choice_ = choice_;
    free_aside(std::exchange(notes_, std::move(outcome.notes)));
    // A broken file's summary says why; a cancelled read shows nothing.
    result_shown_ = shown_run_.status != Status::cancelled;
    ++result_serial_;
}

void MenuLogic::choice_changed(const NoteChoice& choice) {
    if (busy_ || context_.input_path.empty() || choice == choice_) return;
    choice_ = choice;
    stop_tune();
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
    // The roll and summary on display stay until the run is over, and after a cancel.
    // When they are the preview's of this very choice, they are the run's notes too, and
    // the run need not gather them again.
    const bool gather =
        !result_shown_ || preview_pending_ || shown_choice_ != choice_ || !shown_run_.ok();
    stop_tune();
    table_made_ = false;
    // A preview still under way is overtaken, and would read the file beside the run.
    platform_.cancel_preview();
    preview_pending_ = false;
    RunOptions options;
    options.sorter_path = sorter_path_;
    options.choice = choice_;
    auto job = std::make_shared<JobResult>();
    auto notes = std::make_shared<RollNotes>();
    start_background(
        [job, notes, context = context_, options, gather](RunObserver& observer) mutable {
            if (gather) options.notes = notes.get();
            // The run waits by itself for the sort of an earlier run.
            *job = run_conversion(context, observer, options);
            // Millions of notes take a while to sort and to free: not on the window's thread.
            if (job->result.ok()) {
                notes->finish();
            } else {
                free_aside(std::move(*notes));
            }
        },
        [this, job, notes, gather] { conversion_done(*job, *notes, gather); });
}

void MenuLogic::cancel_clicked() {
    if (busy_) platform_.cancel_background();
}

void MenuLogic::conversion_done(JobResult& job, RollNotes& notes, bool gathered) {
    last_run_ = std::move(job.result);
    sort_ = std::move(job.sort);
    const bool cancelled = last_run_.status == Status::cancelled;
    if (last_run_.ok()) {
        // The file changed since its preview: its notes are read again.
        const bool stale =
            !gathered && notes_.size() != last_run_.notes_written + last_run_.notes_left_out;
        if (gathered) free_aside(std::exchange(notes_, std::move(notes)));
        shown_run_ = last_run_;
        shown_choice_ = choice_;
        result_shown_ = true;
        // The choice cannot change during the run: it is the one the run took.
        table_made_ = true;
        table_choice_ = choice_;
        if (stale) start_preview(false);
    } else if (!cancelled) {
        drop_result();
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
    if (cancelled) {
        platform_.show_information(last_run_.message);
    } else if (!last_run_.ok()) {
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
    table_made_ = false;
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
    when_sorted([this] { platform_.open_viewer(context_.path(Output::table)); });
}

void MenuLogic::copy_clicked() {
    if (!copy_enabled()) return;
    when_sorted([this] { copy_table(); });
}

void MenuLogic::copy_table() {
    // A read that fails part of the way gives no table at all, not the first part of it.
    std::string text;
    const platform::FileStatus read = platform::read_whole_file(context_.path(Output::table), text);
    if (!read.ok()) {
        message(cannot_read_message(context_.path(Output::table), std::strerror(read.error)));
        return;
    }
    // The table's lines end in CR LF; text on this system's clipboard in LF.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    platform_.set_clipboard(text);
    const auto lines = std::count(text.begin(), text.end(), '\n');
    copy_note_ = grouped(lines) + (lines == 1 ? " line copied" : " lines copied");
}

bool MenuLogic::table_matches(const NoteChoice& choice) const {
    return table_made_ && choice == table_choice_;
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
            if (platform::is_regular_file(context_.path(Output::listing)))
                platform_.open_viewer(context_.path(Output::listing));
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
    return run_summary(shown_run_, context_.input_path,
                       table_matches(shown_choice_) ? context_.work_folder : "", choice_.chooses());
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
    if (!run.ok()) {
        std::string line = run.message;
        for (std::size_t at = line.find("\r\n"); at != std::string::npos; at = line.find("\r\n"))
            line.replace(at, 2, " ");
        while (line.find("  ") != std::string::npos)
            line.erase(line.find("  "), 1);
        summary.failure = line + " \"List events\" shows the events up to there.";
    }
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
    if (!summary.failure.empty()) tip += "\n" + summary.failure;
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
