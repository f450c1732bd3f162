// The previews of the picked file on a lane of their own, the latest request winning:
// a newer one takes the place of the one waiting before it starts, and cancels the one
// under way, whose outcome the logic then drops by its serial.
#pragma once

#include <functional>

#include "app/core/preview.h"
#include "app/core/window_host.h"

namespace veltrano {

class PreviewQueue final : public PreviewRunner {
  public:
    using Done = std::function<void(PreviewOutcome outcome)>;

    // `done` gets each outcome on the window's thread; the lane must outlive the queue's
    // last job, or end it first.
    PreviewQueue(WorkLane& lane, Done done) : lane_(lane), done_(std::move(done)) {}

    void start_preview(const PreviewRequest& request) override;
    void cancel_preview() override;

  private:
    void next();

    WorkLane& lane_;
    Done done_;
    PreviewRequest waiting_;
    bool waits_ = false;
};

}  // namespace veltrano
