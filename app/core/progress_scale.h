// Maps the run's single-precision progress onto an int progress bar: a maximum beyond
// kBarLimit is scaled down with every value, never wrapped.
#pragma once

namespace veltrano {

class ProgressScale {
  public:
    static constexpr int kBarLimit = 1 << 30;
    void set_maximum(float maximum);
    int bar_maximum() const { return bar_maximum_; }
    int bar_value(float value) const;

  private:
    double divisor_ = 1;
    int bar_maximum_ = 1;
};

}  // namespace veltrano
