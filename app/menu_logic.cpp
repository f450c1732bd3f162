/*
 * Keeps the state behind a window that browses folders, plays a picked file and converts it.
 * load() comes first: it sets the folder, drive and pattern that the other handlers start from. A
 * folder change goes through change_folder(), which reads the listing, and refilter() then
 * rebuilds files_ from listing_ and pattern_. A clicked file goes to the player and into
 * context_.input_path, which convert_clicked() checks and runs later. ProgressScale stands apart
 * and maps float progress onto a bar with an integer range.
 */
#include "menu_logic.h"

#include <cmath>

namespace veltrano {
namespace {

// "/a/b" gives "/a"; "/a" and a name without a slash give "/". Repeated calls therefore end at
// "/", which load() needs to leave its loop.
std::string parent_of(const std::string& folder) {
    const std::size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return folder.substr(0, slash);
}

}  // namespace

void MenuLogic::load() {
    caption_ = kCaption;
    set_program_folder(context_, platform_.program_folder());

    // The drive list starts on the volume of the working directory, the lists on
    // the working directory itself; Text1 keeps its design text until a change.
    drives_ = platform_.volumes();
    std::string start = platform_.working_folder();
    if (start.empty() || start[0] != '/') start = "/";
    // Climbs to the nearest readable folder. If even "/" cannot be read, the window opens on it
    // with an empty listing.
    for (;;) {
        if (platform_.read_folder(start, listing_)) break;
        if (start == "/") {
            listing_ = {};
            break;
        }
        start = parent_of(start);
    }
    folder_ = start;
    drive_ = platform::volume_of(folder_, drives_);
    if (drive_.empty()) drive_ = drives_.empty() ? "/" : drives_.front();
    pattern_ = "*.mid";
    refilter();

    pattern_items_ = {"*.*", "*.mid"};
    convert_enabled_ = false;
}

void MenuLogic::drive_picked(const std::string& drive) {
    if (drive == drive_) return;
    // Runs after change_folder() has set drive_ from the volume, so the picked name is the one
    // that stays.
    if (change_folder(drive)) drive_ = drive;
}

void MenuLogic::folder_activated(const std::string& folder) {
    if (folder == folder_) return;
    change_folder(folder);
}

bool MenuLogic::change_folder(const std::string& folder) {
    // An unreadable folder leaves every list on the last readable one.
    if (!platform_.read_folder(folder, listing_)) return false;
    folder_ = folder;
    const std::string volume = platform::volume_of(folder_, drives_);
    if (!volume.empty()) drive_ = volume;
    refilter();
    // Only the text changes: context_.input_path still holds the last file clicked.
    text1_ = folder_;
    return true;
}

void MenuLogic::pattern_picked(const std::string& combo_text) {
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
    text1_ = platform::join_path(folder_, name);
    context_.input_path = text1_;
    // An open player is closed first, and the new name is set before "open" is sent.
    if (platform_.player_command() == "open") platform_.set_player_command("close");
    platform_.set_player_file_name(context_.input_path);
    platform_.set_player_command("open");
    convert_enabled_ = true;
}

void MenuLogic::convert_clicked() {
    const std::string problem =
        platform::input_problem(context_.input_path, platform::InputChoice::listed);
    if (!problem.empty()) {
        message(problem);
        return;
    }
    // Synchronous; the run waits by itself for the sort of an earlier run.
    JobResult job = run_conversion(context_, platform_);
    last_run_ = std::move(job.result);
    sort_ = std::move(job.sort);

    // The bar goes back to 0 after a failed run too. A failure's message takes precedence over a
    // warning.
    platform_.set_progress_value(0);
    if (!last_run_.ok()) {
        message(last_run_.message);
    } else if (!last_run_.warning.empty()) {
        message(last_run_.warning);
    }
}

void MenuLogic::message(const std::string& text) {
    platform_.show_message(text);
}

// For "/usr/share" this gives "/" at depth 0, "/usr" at 1 and "/usr/share" at 2, then the
// subfolders at depth 3 with the flag false. For "/" the loop is skipped and the subfolders get
// depth 1.
std::vector<FolderEntry> MenuLogic::folder_entries() const {
    std::vector<FolderEntry> entries;
    entries.push_back({"/", "/", 0, true});
    std::size_t begin = 1;
    while (begin < folder_.size()) {
        std::size_t end = folder_.find('/', begin);
        if (end == std::string::npos) end = folder_.size();
        entries.push_back({folder_.substr(0, end), folder_.substr(begin, end - begin),
                           static_cast<int>(entries.size()), true});
        begin = end + 1;
    }
    const int depth = static_cast<int>(entries.size());
    for (const std::string& name : listing_.subfolders)
        entries.push_back({platform::join_path(folder_, name), name, depth, false});
    return entries;
}

void ProgressScale::set_maximum(float maximum) {
    // NaN and infinity count as 0, which ends as a bar maximum of 1, so the range is not empty.
    const double wanted = std::isfinite(maximum) ? std::round(static_cast<double>(maximum)) : 0;
    if (wanted > kBarLimit) {
        // A maximum of twice kBarLimit gives divisor 2, and a value of 10 then shows as 5.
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
    // Compared as a double before the cast, because converting a double too large for int is
    // undefined.
    if (scaled >= bar_maximum_) return bar_maximum_;
    return static_cast<int>(scaled);
}

}  // namespace veltrano
