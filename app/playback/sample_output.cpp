/*
 * Plays a finished buffer of samples by handing it whole to SDL's audio queue. play() opens a
 * device for each tune, and playing() and position_ms() work from how much of the queue is left.
 * stop() closes the device, which also drops what is still queued.
 */
#include "app/playback/sample_output.h"

#include <SDL.h>

namespace veltrano {

SampleOutput::SampleOutput() {
    // Without the hint SDL takes SIGINT and SIGTERM, and the program no longer ends on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl_audio_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!sdl_audio_) reason_ = std::string("No audio output: ") + SDL_GetError();
}

SampleOutput::~SampleOutput() {
    // The device must close before the audio subsystem it belongs to.
    stop();
    if (sdl_audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SampleOutput::play(const std::vector<std::int16_t>& samples, int sample_rate) {
    stop();
    if (!sdl_audio_ || samples.empty()) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = sample_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 2048;
    // Queued, not called back: the whole tune is rendered already.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ == 0) {
        reason_ = std::string("No audio output: ") + SDL_GetError();
        return false;
    }
    // Kept as the total from which position_ms() subtracts what is still queued.
    queued_bytes_ = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
    if (SDL_QueueAudio(device_, samples.data(), queued_bytes_) != 0) {
        stop();
        return false;
    }
    sample_rate_ = sample_rate;
    // SDL opens a device paused, so sound starts only here, with the queue already filled.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

bool SampleOutput::playing() const {
    return device_ != 0 && SDL_GetQueuedAudioSize(device_) > 0;
}

int SampleOutput::position_ms() const {
    if (device_ == 0 || sample_rate_ <= 0) return 0;
    // At 44100 Hz, 88200 bytes gone from the queue are 44100 samples, which gives 1000 ms.
    const std::uint32_t played = queued_bytes_ - SDL_GetQueuedAudioSize(device_);
    return static_cast<int>(static_cast<double>(played) / sizeof(std::int16_t) * 1000 /
                            sample_rate_);
}

void SampleOutput::stop() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
}

}  // namespace veltrano
