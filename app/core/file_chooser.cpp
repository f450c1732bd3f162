/*
 * Keeps the drive, folder, pattern and file list in step as the user moves through folders. load
 * comes first and finds a folder to start in. Each folder change goes through change_folder, which
 * moves only once the new folder has been read. The file list is derived from the stored listing
 * and the pattern, so a change to either must be followed by refilter.
 */
#include "app/core/file_chooser.h"

#include "platform/folder_path.h"

namespace veltrano {

void FileChooser::load(const std::string& work_folder) {
    drives_ = system_.volumes();
    std::string start = system_.working_folder();
    if (!platform::is_absolute_path(start)) start = platform::root_of(work_folder);
    if (start.empty()) start = "/";
    // Climbs until a folder can be read. The root ends the climb, as its parent is empty or
    // itself; without that test an unreadable root would loop forever.
    for (;;) {
        if (system_.read_folder(start, listing_)) break;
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
    // Text1 keeps its design text until a change.
    pattern_ = "*.mid";
    refilter();
    // Beside the design's two, the files a batch's --recursive takes.
    pattern_items_ = {"*.*", "*.mid", kBatchPattern};
}

void FileChooser::pick_drive(const std::string& drive) {
    if (drive == drive_) return;
    // change_folder may already have set the drive from the folder's volume; the drive the user
    // picked has the last word.
    if (change_folder(drive)) drive_ = drive;
}

void FileChooser::open_folder(const std::string& folder) {
    // Opening the current folder again does nothing, so a picked file's path stays in the path
    // box.
    if (folder != folder_) change_folder(folder);
}

bool FileChooser::change_folder(const std::string& folder) {
    if (!system_.read_folder(folder, listing_)) return false;
    folder_ = folder;
    const std::string volume = platform::volume_of(folder_, drives_);
    if (!volume.empty()) drive_ = volume;
    refilter();
    text1_ = folder_;
    return true;
}

void FileChooser::pick_pattern(const std::string& combo_text) {
    pattern_ = combo_text;
    // A fresh look at the folder, or the last one seen when it went unreadable.
    system_.read_folder(folder_, listing_);
    refilter();
}

void FileChooser::refresh() {
    // A folder that went unreadable keeps the last listing seen.
    platform::FolderListing fresh;
    if (!system_.read_folder(folder_, fresh)) return;
    listing_ = std::move(fresh);
    refilter();
}

bool FileChooser::walk_to(const std::string& folder, const std::string& name) {
    if (folder != folder_ && !change_folder(folder)) return false;
    if (!platform::matches_pattern(name, pattern_)) {
        pattern_ = "*.*";
        refilter();
    }
    return true;
}

void FileChooser::refilter() {
    files_.clear();
    for (const std::string& name : listing_.files) {
        if (platform::matches_pattern(name, pattern_)) files_.push_back(name);
    }
}

std::string FileChooser::path_of(const std::string& name) const {
    return platform::join_path(folder_, name);
}

std::string FileChooser::name_shown(const std::string& path) const {
    const std::string name = platform::split_path(path).name;
    if (name.empty() || name == path) return {};
    // Compares whole paths, so only a file directly in the current folder passes; the pattern is
    // not consulted.
    return path_of(name) == path ? name : std::string();
}

std::vector<FolderEntry> FileChooser::folder_entries() const {
    std::vector<FolderEntry> entries;
    // The size before each push is the depth: three steps get 0, 1 and 2, and the subfolders then
    // all get 3.
    for (const platform::FolderStep& step : platform::folder_chain(folder_))
        entries.push_back({step.path, step.label, static_cast<int>(entries.size()), true});
    const int depth = static_cast<int>(entries.size());
    for (const std::string& name : listing_.subfolders)
        entries.push_back({path_of(name), name, depth, false});
    return entries;
}

}  // namespace veltrano
