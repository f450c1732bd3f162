// Playback through FluidSynth with a General MIDI soundfont, either on the first audio
// driver that opens or, for tests, rendered by the caller through render().
#pragma once

#include <fluidsynth.h>

#include <string>

#include "app/core/playback.h"

namespace veltrano {

// The soundfont to play with: TimGM6mb at its standard path, else any .sf2 under
// /usr/share/sounds/sf2; "" when there is none.
std::string find_soundfont();

class FluidPlayback final : public Playback {
  public:
    enum class Output { audio_device, caller_renders };

    explicit FluidPlayback(Output output = Output::audio_device,
                           const std::string& soundfont = find_soundfont());
    ~FluidPlayback() override;
    FluidPlayback(const FluidPlayback&) = delete;
    FluidPlayback& operator=(const FluidPlayback&) = delete;

    std::string unavailable_reason() const override { return reason_; }
    bool load(const std::string& path) override;
    bool load_bytes(const std::string& midi_bytes) override;
    void unload() override;
    void play() override;
    void pause() override;
    void stop() override;
    bool playing() const override;
    int position_ticks() const override;

    // The driver that opened, "" with Output::caller_renders or when none did.
    const std::string& driver_name() const { return driver_name_; }
    // Output::caller_renders only: the next `frames` samples of both channels; the
    // player advances with them.
    bool render(float* left, float* right, int frames);

  private:
    bool open_audio_driver();
    bool make_player();

    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    fluid_player_t* player_ = nullptr;
    std::string path_;
    std::string bytes_;  // the file in memory, when one was loaded so
    bool paused_ = false;
    bool sdl_audio_ = false;
    std::string driver_name_;
    std::string reason_;
};

}  // namespace veltrano
