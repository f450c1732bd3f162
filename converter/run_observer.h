// What a conversion run shows of itself while it works: the progress bar and the
// application-wide pointer. Front ends implement it; the run only calls it.
#pragma once

namespace veltrano {

class RunObserver {
  public:
    virtual ~RunObserver() = default;
    // Single-precision like the progress bar it drives; the minimum stays 0.
    virtual void set_progress_maximum(float maximum) = 0;
    virtual void set_progress_value(float value) = 0;
    virtual void show_busy_pointer() = 0;
    virtual void show_normal_pointer() = 0;
    // True when no call above ever changes the input file. The run then reads the file
    // ahead of the window in large blocks; a change made from inside a call would go
    // unseen in bytes already read, so observers that promise nothing keep one read
    // per window load.
    virtual bool leaves_input_unchanged() const { return false; }
};

// For callers that show nothing.
class SilentObserver final : public RunObserver {
  public:
    void set_progress_maximum(float) override {}
    void set_progress_value(float) override {}
    void show_busy_pointer() override {}
    void show_normal_pointer() override {}
    bool leaves_input_unchanged() const override { return true; }
};

}  // namespace veltrano
