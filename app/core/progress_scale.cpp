/*
 * Fits a float range onto an int bar through one divisor, set with the maximum and applied to each
 * value.
 */
#include "app/core/progress_scale.h"

#include <cmath>

namespace veltrano {

void ProgressScale::set_maximum(float maximum) {
    const double wanted = std::isfinite(maximum) ? std::round(static_cast<double>(maximum)) : 0;
    // A maximum of 2^31 gives divisor 2, so value 2^30 lands on 2^29, half the bar.
    if (wanted > kBarLimit) {
        divisor_ = wanted / kBarLimit;
        bar_maximum_ = kBarLimit;
    } else {
        divisor_ = 1;
        bar_maximum_ = wanted < 1 ? 1 : static_cast<int>(wanted);
    }
}

int ProgressScale::bar_value(float value) const {
    if (!(value > 0)) return 0;  // also NaN
    const double scaled = std::round(static_cast<double>(value) / divisor_);
    if (scaled >= bar_maximum_) return bar_maximum_;
    return static_cast<int>(scaled);
}

}  // namespace veltrano
