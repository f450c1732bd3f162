#include "converter/input_window.h"

#include <algorithm>
#include <cstring>

namespace veltrano {

InputWindow::InputWindow(ByteSource& source, std::int64_t file_length, RunObserver& observer)
    : source_(source), observer_(observer), bytes_left_(file_length) {}

void InputWindow::refill() {
    const int kept = loaded_ == 0 ? 0 : kLookAhead;
    int count;
    if (bytes_left_ > kLoadSize) {
        count = kLoadSize;
        end_ = kBlockSize + kept;
    } else {
        count = static_cast<int>(bytes_left_);
        end_ = kept + bytes_left_;
    }
    if (observer_.cancel_requested()) {
        fault_ = Fault::cancelled;
        bytes_left_ = 0;
        end_ = 0;
        return;
    }
    bytes_left_ -= count;
    if (count > 0 && !source_.read(load_position_ - 1, &bytes_[kept + 1], count)) {
        fault_ = Fault::read_error;
        read_error_ = source_.reason();
        bytes_left_ = 0;
        end_ = 0;
        return;
    }
    loaded_ = kept + count;
    std::memset(&bytes_[loaded_ + 1], ' ', kBlankTail);
    load_position_ += count;
    observer_.set_progress_value(static_cast<float>(load_position_));
}

// An advance may carry the position far past the window end (a long meta event);
// refill as often as it takes to bring the wanted byte in.
bool InputWindow::catch_up() {
    while (position_ >= end_) {
        if (fault_ != Fault::none) return false;
        if (bytes_left_ == 0) {
            fault_ = Fault::end_of_file;
            return false;
        }
        // The look-ahead becomes the front of the new window; the tail goes with the rest.
        std::memmove(&bytes_[1], &bytes_[static_cast<std::size_t>(end_ + 1)], kLookAhead);
        loaded_ = kLookAhead;
        position_ -= end_;
        dropped_ += end_;
        refill();
    }
    return fault_ == Fault::none;
}

int InputWindow::take(std::int64_t index, int count, std::uint8_t* out) const {
    const std::int64_t available = loaded_ + kBlankTail - index + 1;
    if (index < 1 || available <= 0) return 0;
    const int n = static_cast<int>(std::min<std::int64_t>(count, available));
    std::memcpy(out, &bytes_[static_cast<std::size_t>(index)], n);
    return n;
}

}  // namespace veltrano
