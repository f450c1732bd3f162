/*
 * Holds one waiting request behind the running job, whose end callback hands over the outcome and
 * then starts the waiting one.
 */
#include "app/core/preview_queue.h"

#include <memory>

namespace veltrano {

void PreviewQueue::start_preview(const PreviewRequest& request) {
    waiting_ = request;
    waits_ = true;
    if (!lane_.busy()) {
        next();
    } else {
        lane_.cancel();
    }
}

void PreviewQueue::cancel_preview() {
    waits_ = false;
    lane_.cancel();
}

void PreviewQueue::next() {
    if (!waits_) return;
    waits_ = false;
    auto outcome = std::make_shared<PreviewOutcome>();
    // The job keeps its own copy of the request, since waiting_ may be overwritten while it runs.
    lane_.start([request = waiting_, outcome](
                    RunObserver& observer) { *outcome = run_preview_request(request, observer); },
                [this, outcome] {
                    done_(std::move(*outcome));
                    next();
                });
}

}  // namespace veltrano
