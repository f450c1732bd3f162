/*
 * Renders the sounds to 16-bit mono samples and hands them to a wave device as one buffer. An open
 * device is what counts as playing, so the done message and an early end both go through stop,
 * which a new play also calls first.
 */
#include "app/win32/tune_player.h"

#include "app/core/device_sound.h"

namespace veltrano::win32 {

bool TunePlayer::play(const std::vector<TableSound>& sounds) {
    // The device reads samples_ while it plays, so it must be closed before they are replaced.
    stop();
    if (!available()) return false;
    samples_ = device_sound_pcm16(sounds, kSampleRate);
    if (samples_.empty()) return false;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = kSampleRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = kSampleRate * 2;
    if (waveOutOpen(&device_, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(window_), 0,
                    CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
        device_ = nullptr;
        return false;
    }
    header_ = WAVEHDR{};
    header_.lpData = reinterpret_cast<LPSTR>(samples_.data());
    header_.dwBufferLength = static_cast<DWORD>(samples_.size() * sizeof(std::int16_t));
    if (waveOutPrepareHeader(device_, &header_, sizeof header_) != MMSYSERR_NOERROR ||
        waveOutWrite(device_, &header_, sizeof header_) != MMSYSERR_NOERROR) {
        stop();
        return false;
    }
    return true;
}

void TunePlayer::stop() {
    if (device_ == nullptr) return;
    // A buffer still queued cannot be unprepared; the reset gives it back first.
    waveOutReset(device_);
    waveOutUnprepareHeader(device_, &header_, sizeof header_);
    waveOutClose(device_);
    device_ = nullptr;
}

double TunePlayer::position_ms() const {
    if (device_ == nullptr) return -1;
    MMTIME time{};
    time.wType = TIME_SAMPLES;
    if (waveOutGetPosition(device_, &time, sizeof time) != MMSYSERR_NOERROR) return -1;
    // Sample 11025 at 22050 a second is 500 ms.
    return static_cast<double>(time.u.sample) * 1000.0 / kSampleRate;
}

}  // namespace veltrano::win32
