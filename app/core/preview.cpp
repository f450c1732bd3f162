#include "app/core/preview.h"

#include "job/preview_job.h"

namespace veltrano {

PreviewOutcome run_preview_request(const PreviewRequest& request, RunObserver& observer) {
    PreviewOutcome outcome;
    outcome.serial = request.serial;
    if (request.read_info) {
        outcome.info = read_file_info(request.input_path, &observer);
        outcome.has_info = true;
    }
    if (!request.read_notes) return outcome;
    outcome.result = run_preview(request.input_path, observer, outcome.notes, request.choice);
    // A broken file shows the notes read before the break.
    if (outcome.result.status != Status::cancelled) {
        outcome.notes.finish();
    } else {
        outcome.notes.clear();
    }
    return outcome;
}

}  // namespace veltrano
