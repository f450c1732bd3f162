// What the player control `mmcinput` asks of a MIDI synthesiser. FluidPlayback is the
// real one; tests of the control give it a fake.
#pragma once

#include <string>

namespace veltrano {

// What the player shows, on every face, when it cannot sound.
inline constexpr const char* kPlaybackUnavailable = "Playback unavailable";

class Playback {
  public:
    virtual ~Playback() = default;
    // False while it is still being made (StartingPlayback); its problem, if any, is
    // known once it is true.
    virtual bool ready() const { return true; }
    // Empty while playback works; else why it does not, in words for the user.
    virtual std::string unavailable_reason() const = 0;
    // False when the file cannot be played; nothing is loaded then.
    virtual bool load(const std::string& path) = 0;
    // The same for a whole MIDI file in memory.
    virtual bool load_bytes(const std::string& midi_bytes) = 0;
    virtual void unload() = 0;
    virtual void play() = 0;
    // Keeps the position for the next play.
    virtual void pause() = 0;
    // Back to the start.
    virtual void stop() = 0;
    virtual bool playing() const = 0;
    // Where the player is in the loaded file, in ticks; 0 with none.
    virtual int position_ticks() const = 0;
};

}  // namespace veltrano
