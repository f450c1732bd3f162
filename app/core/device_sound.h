// The device's own sound of the table tune: one voice, a hard square wave, silence
// between the sounds. Rendered into samples, since a toolkit's square oscillator is
// band-limited and does not buzz like the device. No toolkit.
#pragma once

#include <cstdint>
#include <vector>

#include "app/core/table_tune.h"

namespace veltrano {

// The peak of the wave: a full-scale square is painfully loud.
inline constexpr float kDeviceLevel = 0.25f;

// Equal temperament, A4 (key 69) at 440 Hz.
double key_frequency(int key);

// Mono samples from 0 ms to the last sound's end; each sound's wave starts high at its
// first sample.
std::vector<float> device_sound(const std::vector<TableSound>& sounds, int sample_rate);

// The same as signed 16-bit samples, for the sound outputs that take those.
std::vector<std::int16_t> device_sound_pcm16(const std::vector<TableSound>& sounds,
                                             int sample_rate);

}  // namespace veltrano
