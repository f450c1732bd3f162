// "Play table" on Windows: the device sound of the table, one voice of square wave
// rendered by the brain, played through waveOut where a wave device exists.
#pragma once

#include <windows.h>

#include <mmsystem.h>

#include <cstdint>
#include <vector>

#include "app/core/table_tune.h"

namespace veltrano::win32 {

class TunePlayer {
  public:
    // The end of the sound comes to `window` as MM_WOM_DONE.
    explicit TunePlayer(HWND window) : window_(window) {}
    ~TunePlayer() { stop(); }
    TunePlayer(const TunePlayer&) = delete;
    TunePlayer& operator=(const TunePlayer&) = delete;

    static bool available() { return waveOutGetNumDevs() > 0; }
    // False when no device takes it.
    bool play(const std::vector<TableSound>& sounds);
    void stop();
    bool playing() const { return device_ != nullptr; }
    // Where the sound is, in ms from its start.
    double position_ms() const;
    // For MM_WOM_DONE: the sound has played to its end.
    void finished() { stop(); }

  private:
    static constexpr int kSampleRate = 22050;

    HWND window_;
    HWAVEOUT device_ = nullptr;
    WAVEHDR header_{};
    std::vector<std::int16_t> samples_;
};

}  // namespace veltrano::win32
