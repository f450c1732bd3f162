// What a run shows of itself while it works. The window maps start and finish to the
// busy pointer, the command line to its progress line; the run only calls.
#pragma once

namespace veltrano {

class RunObserver {
  public:
    virtual ~RunObserver() = default;
    virtual void run_started() {}
    // Single-precision like the progress bar it drives; the minimum stays 0.
    virtual void set_progress_maximum(float) {}
    virtual void set_progress_value(float) {}
    virtual void run_finished() {}
    // Asked at every load of the input window, from the run's own thread; true ends
    // the run with status 13. Another thread sets what it reads, so it must be atomic.
    virtual bool cancel_requested() { return false; }
};

// For callers that show nothing.
class SilentObserver final : public RunObserver {};

}  // namespace veltrano
