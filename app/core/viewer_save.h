// The listing viewer's save and close, and why it did not open: decided and worded here
// so that every face says the same; a face only shows its boxes.
#pragma once

#include <string>
#include <vector>

#include "app/core/text_edits.h"
#include "app/core/text_file.h"
#include "app/core/viewer_host.h"

namespace veltrano {

// The face's boxes, each shown until the user answers.
class ViewerQuestions {
  public:
    enum class CloseAnswer { save, discard, keep };
    virtual ~ViewerQuestions() = default;
    // True: the file changed on disk is replaced all the same.
    virtual bool replace_changed_file(const std::string& question) = 0;
    virtual void save_failed(const std::string& message) = 0;
    virtual CloseAnswer close_with_edits(const std::string& question) = 0;
};

// The file as the viewer read it: what a save needs to keep what the user did not change,
// and to tell that a run has written the file since.
struct ReadText {
    std::string path;
    std::vector<FileLine> lines;
    FileStamp stamp;
};

// Why a viewer did not open on a file.
std::string cannot_show_message(const std::string& reason);
std::string changed_on_disk_question(const std::string& path);
std::string save_failed_message(const std::string& reason);
std::string close_question(const std::string& file_name);

// Saves the edited texts (one per line) over `file`, asking first when the file has
// changed on disk since it was read, and telling a failure. True when saved: `file` then
// holds what was written.
bool save_edits(ViewerFiles& files, ReadText& file, const std::vector<std::string>& edited,
                ViewerQuestions& ask);

// Whether a viewer may close: at once without edits; else as the user answers, a save
// only when it succeeds. `save` saves the edits (through save_edits).
template <typename Save>
bool may_close(bool modified, const std::string& file_name, ViewerQuestions& ask, Save save) {
    if (!modified) return true;
    switch (ask.close_with_edits(close_question(file_name))) {
        case ViewerQuestions::CloseAnswer::discard:
            return true;
        case ViewerQuestions::CloseAnswer::save:
            return save();
        case ViewerQuestions::CloseAnswer::keep:
            break;
    }
    return false;
}

}  // namespace veltrano
