// Samples played on the first audio output that opens (through SDL), for the device's
// own sound of the table: mono, signed 16-bit. No window toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltrano {

class SampleOutput {
  public:
    SampleOutput();
    ~SampleOutput();
    SampleOutput(const SampleOutput&) = delete;
    SampleOutput& operator=(const SampleOutput&) = delete;

    // Empty while it works; else why it does not, in words for the user.
    const std::string& unavailable_reason() const { return reason_; }
    // Starts `samples` at `sample_rate` from their beginning, after stopping what played.
    bool play(const std::vector<std::int16_t>& samples, int sample_rate);
    bool playing() const;
    // How far the samples have played, in ms.
    int position_ms() const;
    void stop();

  private:
    std::uint32_t device_ = 0;  // SDL's audio device, 0 when none is open
    bool sdl_audio_ = false;
    int sample_rate_ = 0;
    std::uint32_t queued_bytes_ = 0;
    std::string reason_;
};

}  // namespace veltrano
