/*
 * Words the viewer's messages and carries out a save: check the stamp, ask if it differs, merge
 * the edits, replace the file, then refresh what is remembered of it.
 */
#include "app/core/viewer_save.h"

namespace veltrano {

std::string cannot_show_message(const std::string& reason) {
    return "The file cannot be shown.\n" + reason;
}

std::string changed_on_disk_question(const std::string& path) {
    return path + " has changed on disk since it was opened.\nReplace it with this window's text?";
}

std::string save_failed_message(const std::string& reason) {
    return "The file was not saved.\n" + reason;
}

std::string close_question(const std::string& file_name) {
    return "Save the changes to " + file_name + " before closing?";
}

bool save_edits(ViewerFiles& files, ReadText& file, const std::vector<std::string>& edited,
                ViewerQuestions& ask) {
    // A run may have written a new table or listing since this one was read.
    if (file_stamp(files, file.path) != file.stamp &&
        !ask.replace_changed_file(changed_on_disk_question(file.path)))
        return false;
    const std::string bytes = merge_edits(file.lines, edited);
    const FileStatus status = files.replace_file(file.path, bytes);
    if (!status.ok()) {
        ask.save_failed(save_failed_message(status.message));
        return false;
    }
    // Only a successful save gets here; a refusal or failure leaves the lines and stamp as they
    // were for another try. The new stamp keeps the next save from taking this one's own write for
    // a change by someone else.
    file.lines = split_lines(bytes);
    file.stamp = file_stamp(files, file.path);
    return true;
}

}  // namespace veltrano
