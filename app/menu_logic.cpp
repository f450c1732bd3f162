#include "menu_logic.h"

#include <cmath>

#include "run.h"
#include "sort_step.h"

namespace veltrano {
namespace {

// Passes the run's calls on, remembering whether the hourglass is still up so
// that no message box appears under it.
class PointerWatch final : public RunObserver {
  public:
    explicit PointerWatch(RunObserver& target) : target_(target) {}
    void set_progress_maximum(float maximum) override { target_.set_progress_maximum(maximum); }
    void set_progress_value(float value) override { target_.set_progress_value(value); }
    void show_busy_pointer() override {
        busy_ = true;
        target_.show_busy_pointer();
    }
    void show_normal_pointer() override {
        busy_ = false;
        target_.show_normal_pointer();
    }
    void ensure_normal() {
        if (busy_) show_normal_pointer();
    }

  private:
    RunObserver& target_;
    bool busy_ = false;
};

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
    for (;;) {
        if (platform_.read_folder(start, listing_)) break;
        if (start == "/") {
            listing_ = {};
            break;
        }
        start = parent_of(start);
    }
    folder_ = start;
    drive_ = mdlmods::volume_of(folder_, drives_);
    if (drive_.empty()) drive_ = drives_.empty() ? "/" : drives_.front();
    pattern_ = "*.mid";
    refilter();

    pattern_items_ = {"*.*", "*.mid"};
    convert_enabled_ = false;
}

void MenuLogic::drive_picked(const std::string& drive) {
    if (drive == drive_) return;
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
    const std::string volume = mdlmods::volume_of(folder_, drives_);
    if (!volume.empty()) drive_ = volume;
    refilter();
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
        if (mdlmods::matches_pattern(name, pattern_)) files_.push_back(name);
    }
}

void MenuLogic::file_clicked(const std::string& name) {
    text1_ = mdlmods::join_path(folder_, name);
    context_.input_path = text1_;
    if (platform_.player_command() == "open") platform_.set_player_command("close");
    platform_.set_player_file_name(context_.input_path);
    platform_.set_player_command("open");
    convert_enabled_ = true;
}

void MenuLogic::convert_clicked() {
    if (context_.input_path.empty()) {
        message(kMsgSpecifyInput);
        return;
    }
    if (!mdlmods::file_exists(context_.input_path)) {
        message(kMsgInputMissing);
        return;
    }
    context_.status_code = 0;
    context_.status_message.clear();

    PointerWatch observer(platform_);
    // Synchronous; the run waits by itself for the sort of an earlier run.
    const pid_t sort_pid = run_conversion(context_, observer);
    reap_sort_later(sort_pid);
    observer.ensure_normal();

    platform_.set_progress_value(0);
    if (context_.status_code != 0) {
        message(context_.status_message);
    } else if (!context_.warning.empty()) {
        message(context_.warning);
    }
}

void MenuLogic::message(const std::string& text) {
    platform_.show_message(text);
}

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
        entries.push_back({mdlmods::join_path(folder_, name), name, depth, false});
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
