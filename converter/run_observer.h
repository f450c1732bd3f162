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
};

// For callers that show nothing.
class SilentObserver final : public RunObserver {
  public:
    void set_progress_maximum(float) override {}
    void set_progress_value(float) override {}
    void show_busy_pointer() override {}
    void show_normal_pointer() override {}
};

}  // namespace veltrano
