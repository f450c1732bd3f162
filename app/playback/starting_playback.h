// A Playback that is made on a thread of its own, so that the window shows without
// waiting for it: a synthesiser loads its soundfont and opens the audio device first,
// which takes longer than the rest of the window's start. Until it is made it reports
// no problem and ready() is false; a call that needs it waits for it.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/core/playback.h"

namespace veltrano {

class StartingPlayback final : public Playback {
  public:
    using Maker = std::function<std::unique_ptr<Playback>()>;

    // With `start_now` false the making waits for start(), or for the first call that
    // needs the playback.
    explicit StartingPlayback(Maker make, bool start_now = true);
    // Waits for the making thread.
    ~StartingPlayback() override;
    StartingPlayback(const StartingPlayback&) = delete;
    StartingPlayback& operator=(const StartingPlayback&) = delete;

    // Starts the making, once.
    void start();
    bool ready() const override;

    std::string unavailable_reason() const override;
    bool load(const std::string& path) override { return made().load(path); }
    bool load_bytes(const std::string& midi_bytes) override {
        return made().load_bytes(midi_bytes);
    }
    void unload() override { made().unload(); }
    void play() override { made().play(); }
    void pause() override { made().pause(); }
    void stop() override { made().stop(); }
    // Once ready() is true, playback_ is set for good and read without the lock.
    bool playing() const override { return ready() && playback_->playing(); }
    int position_ticks() const override { return ready() ? playback_->position_ticks() : 0; }

  private:
    // Starts the making if it has not started, and waits for it.
    Playback& made();

    mutable std::mutex mutex_;
    std::condition_variable made_;
    std::unique_ptr<Playback> playback_;  // set once, under mutex_
    bool ready_ = false;
    Maker make_;
    std::thread thread_;
};

}  // namespace veltrano
