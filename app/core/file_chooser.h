// The file chooser's state: the drive list, the directory list, the pattern, the file
// list and `Text1`, the path box that shows the folder or the picked file.
#pragma once

#include <string>
#include <vector>

#include "app/core/window_host.h"
#include "platform/file_services.h"

namespace veltrano {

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

// The pattern of the files that a batch's --recursive takes.
inline constexpr const char* kBatchPattern = "*.mid; *.midi; *.kar";

class FileChooser {
  public:
    explicit FileChooser(WindowSystem& system) : system_(system) {}

    // The drive list starts on the volume of the working folder, the lists on the
    // working folder itself, or the nearest readable one above it; one the system
    // cannot name gives the root of `work_folder`.
    void load(const std::string& work_folder);
    // An unreadable folder or drive leaves every list on the last readable one.
    void pick_drive(const std::string& drive);
    void open_folder(const std::string& folder);
    void pick_pattern(const std::string& combo_text);
    // Files or folders came or went in the folder shown: the lists read it again.
    void refresh();
    // The lists walk to `folder` and the pattern widens to show `name`, as if the user
    // had done it; false when the folder cannot be read (the lists stay).
    bool walk_to(const std::string& folder, const std::string& name);
    // `Text1` shows the picked file.
    void show_pick(const std::string& path) { text1_ = path; }

    // A name of the file list as a path.
    std::string path_of(const std::string& name) const;
    // The name of `path` when the file list shows its folder, else "".
    std::string name_shown(const std::string& path) const;

    const std::vector<std::string>& drives() const { return drives_; }
    const std::string& drive() const { return drive_; }
    const std::string& folder() const { return folder_; }
    std::vector<FolderEntry> folder_entries() const;
    const std::vector<std::string>& pattern_items() const { return pattern_items_; }
    const std::string& pattern() const { return pattern_; }
    const std::vector<std::string>& files() const { return files_; }
    const std::string& text1() const { return text1_; }

  private:
    // The directory list's path changes: the file list and Text1 follow.
    bool change_folder(const std::string& folder);
    void refilter();

    WindowSystem& system_;
    std::vector<std::string> drives_;
    std::string drive_;
    std::string folder_;
    platform::FolderListing listing_;
    std::vector<std::string> pattern_items_;
    std::string pattern_;
    std::vector<std::string> files_;
    std::string text1_ = "Text1";
};

}  // namespace veltrano
