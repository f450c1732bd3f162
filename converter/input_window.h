// The sliding input window: the MIDI file passes through it in loads of 1100 bytes,
// 1000 consumed per load and 100 kept as look-ahead, with a tail of 9 blanks behind
// the loaded bytes. Indexes into the window count from 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "converter/byte_source.h"
#include "converter/run_observer.h"

namespace veltrano {

class InputWindow {
  public:
    static constexpr int kBlockSize = 1000;
    static constexpr int kLookAhead = 100;
    static constexpr int kBlankTail = 9;
    static constexpr int kLoadSize = kBlockSize + kLookAhead;

    enum class Fault { none, end_of_file, read_error, cancelled };

    InputWindow(ByteSource& source, std::int64_t file_length, RunObserver& observer);

    void refill();

    // The next byte, or 0 with fault() set when there is none; a fault is sticky.
    std::uint8_t read_next() {
        if (position_ >= end_ && !catch_up()) return 0;
        return bytes_[static_cast<std::size_t>(++position_)];
    }
    void step_back() { --position_; }

    // For a reader that decodes straight from the window: how many bytes can be read
    // before a refill is due, where they begin, and how many of them it used.
    std::int64_t readable() const { return end_ - position_; }
    const std::uint8_t* next_bytes() const {
        return &bytes_[static_cast<std::size_t>(position_ + 1)];
    }
    void consume(int count) { position_ += count; }
    // The bytes passed over are never looked at; the next read notices the end of file.
    void advance(std::int64_t count) { position_ += count; }

    // Copies up to `count` window bytes from `index` into `out`; fewer when the take
    // reaches behind the blank tail. Moves nothing.
    int take(std::int64_t index, int count, std::uint8_t* out) const;

    std::int64_t position() const { return position_; }
    std::int64_t end() const { return end_; }
    std::int64_t file_position() const { return dropped_ + position_; }
    std::int64_t bytes_left() const { return bytes_left_; }

    Fault fault() const { return fault_; }
    const std::string& read_error() const { return read_error_; }

  private:
    bool catch_up();

    ByteSource& source_;
    RunObserver& observer_;
    // Index 0 is unused so that window indexes stay 1-based.
    std::array<std::uint8_t, 1 + kLookAhead + kLoadSize + kBlankTail> bytes_{};
    std::int64_t position_ = 0;
    std::int64_t end_ = 0;
    std::int64_t dropped_ = 0;  // file bytes dropped in front of the window
    std::int64_t bytes_left_;
    std::int64_t load_position_ = 1;
    int loaded_ = 0;  // loaded bytes in the window, blank tail excluded
    Fault fault_ = Fault::none;
    std::string read_error_;
};

}  // namespace veltrano
