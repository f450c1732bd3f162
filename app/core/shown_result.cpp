#include "app/core/shown_result.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/folder_path.h"

namespace veltrano {

void ShownResult::free_aside(RollNotes&& notes) {
    // Also when there are none: what the run freed on its way goes back then.
    system_.run_aside([gone = std::make_shared<RollNotes>(std::move(notes))] { gone->clear(); });
}

void ShownResult::picked(const std::string& input_path) {
    drop();
    choice_ = {};
    info_ = {};
    has_info_ = false;
    start_preview(input_path, true);
}

void ShownResult::start_preview(const std::string& input_path, bool read_info) {
    PreviewRequest request;
    request.serial = ++preview_serial_;
    request.input_path = input_path;
    request.choice = choice_;
    request.read_info = read_info;
    if (read_info) info_serial_ = request.serial;
    preview_pending_ = true;
    preview_fraction_ = 0;
    preview_started_ = system_.clock_seconds();
    previews_.start_preview(request);
}

std::string ShownResult::preview_status(const std::string& input) const {
    if (!preview_pending_) return {};
    const int percent = static_cast<int>(std::clamp(preview_fraction_, 0.0, 1.0) * 100);
    const std::string name = platform::split_path(input).name;
    return (result_shown_ ? std::string("Applying the choice") : "Reading " + name) + ": " +
           std::to_string(percent) + " %";
}

bool ShownResult::choose(const std::string& input_path, const NoteChoice& choice) {
    if (choice == choice_) return false;
    choice_ = choice;
    start_preview(input_path, false);
    return true;
}

bool ShownResult::preview_done(PreviewOutcome outcome) {
    // The tracks stay the picked file's whatever overtook the run that read them; a
    // read cut short by a "Convert" is made again after it.
    if (outcome.has_info && outcome.serial == info_serial_ &&
        outcome.info.result.status != Status::cancelled) {
        info_ = std::move(outcome.info);
        has_info_ = true;
    }
    if (outcome.serial != preview_serial_ || !preview_pending_) {
        free_aside(std::move(outcome.notes));
        return false;
    }
    preview_pending_ = false;
    preview_note_ = preview_done_note(system_.clock_seconds() - preview_started_);
    shown_run_ = std::move(outcome.result);
    shown_choice_ = choice_;
    free_aside(std::exchange(notes_, std::move(outcome.notes)));
    // A broken file's summary says why; a cancelled read shows nothing.
    result_shown_ = shown_run_.status != Status::cancelled;
    ++result_serial_;
    return true;
}

bool ShownResult::converting() {
    const bool gather =
        !result_shown_ || preview_pending_ || shown_choice_ != choice_ || !shown_run_.ok();
    // A cancel leaves mdl1.tra as it was: the table it held stands again.
    table_before_run_ = table_made_;
    table_made_ = false;
    // A preview still under way is overtaken, and would read the file beside the run.
    previews_.cancel_preview();
    preview_pending_ = false;
    return gather;
}

void ShownResult::converted(const RunResult& run, RollNotes& notes, bool gathered,
                            const std::string& input_path) {
    if (run.ok()) {
        // The file changed since its preview: its notes are read again.
        const bool stale = !gathered && notes_.size() != run.notes_written + run.notes_left_out;
        if (gathered) free_aside(std::exchange(notes_, std::move(notes)));
        shown_run_ = run;
        shown_choice_ = choice_;
        result_shown_ = true;
        // The choice cannot change during the run: it is the one the run took.
        table_made_ = true;
        table_choice_ = choice_;
        if (stale) start_preview(input_path, false);
    } else if (run.status != Status::cancelled) {
        drop();
    } else {
        table_made_ = table_before_run_;
    }
    ++result_serial_;
    if (!has_info_) {
        // The dialog's tracks, whose read the run cut short.
        PreviewRequest request;
        request.serial = ++preview_serial_;
        request.input_path = input_path;
        request.read_info = true;
        request.read_notes = false;
        info_serial_ = request.serial;
        previews_.start_preview(request);
    }
}

void ShownResult::drop() {
    free_aside(std::exchange(notes_, RollNotes{}));
    result_shown_ = false;
    table_made_ = false;
}

bool ShownResult::table_matches(const NoteChoice& choice) const {
    return table_made_ && choice == table_choice_;
}

RunSummary ShownResult::summary(const std::string& input, const std::string& folder) const {
    if (!result_shown_) return {};
    return run_summary(shown_run_, input, table_matches(shown_choice_) ? folder : "",
                       choice_.chooses());
}

}  // namespace veltrano
