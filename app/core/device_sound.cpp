/*
 * Renders timed keys as mono square waves, in float or 16-bit form, through one template that both
 * public functions share. The buffer starts silent and each sound overwrites its own span, so gaps
 * stay zero.
 */
#include "app/core/device_sound.h"

#include <algorithm>
#include <cmath>

namespace veltrano {
namespace {

std::size_t sample_at(std::int32_t ms, int sample_rate) {
    return static_cast<std::size_t>(std::llround(static_cast<double>(ms) * sample_rate / 1000.0));
}

// `level` for the high half of each period, `-level` for the low half.
template <typename Sample>
std::vector<Sample> square_waves(const std::vector<TableSound>& sounds, int sample_rate,
                                 Sample level) {
    std::vector<Sample> samples;
    if (sounds.empty() || sample_rate <= 0) return samples;
    // The last sound sets the length, so the list must be in time order; a sound ending later than
    // that is cut.
    samples.resize(sample_at(sounds.back().end_ms, sample_rate), Sample{});
    for (const TableSound& sound : sounds) {
        const std::size_t first = sample_at(sound.start_ms, sample_rate);
        const std::size_t end = std::min(sample_at(sound.end_ms, sample_rate), samples.size());
        const double periods_per_sample = key_frequency(sound.key) / sample_rate;
        for (std::size_t n = first; n < end; ++n) {
            // Phase restarts with each sound. At 44100 Hz key 69 advances 440/44100 of a period
            // per sample: sample 50 (0.499) is still high, 51 (0.509) is low.
            const double phase = static_cast<double>(n - first) * periods_per_sample;
            samples[n] = phase - std::floor(phase) < 0.5 ? level : static_cast<Sample>(-level);
        }
    }
    return samples;
}

}  // namespace

double key_frequency(int key) {
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

std::vector<float> device_sound(const std::vector<TableSound>& sounds, int sample_rate) {
    return square_waves<float>(sounds, sample_rate, kDeviceLevel);
}

std::vector<std::int16_t> device_sound_pcm16(const std::vector<TableSound>& sounds,
                                             int sample_rate) {
    // 8191.75 is cut to 8191.
    return square_waves<std::int16_t>(sounds, sample_rate,
                                      static_cast<std::int16_t>(kDeviceLevel * 32767.0f));
}

}  // namespace veltrano
