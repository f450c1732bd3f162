// The player control `mmcinput` on Windows: MCI's sequencer behind Play, Pause and
// Stop, driven from outside only through a file name and a command ("open", "close").
// With no MIDI device it plays nothing and says "Playback unavailable": MCI would
// report a silent success. MCI cannot open names outside the system code page, so it
// opens a copy of the file under a plain temporary name.
#pragma once

#include <windows.h>

#include <string>

namespace veltrano::win32 {

class MciPlayer {
  public:
    // Notifications of the sequencer go to `window` as MM_MCINOTIFY.
    explicit MciPlayer(HWND window) : window_(window) {}
    ~MciPlayer();
    MciPlayer(const MciPlayer&) = delete;
    MciPlayer& operator=(const MciPlayer&) = delete;

    void set_file_name(const std::string& path) { file_name_ = path; }
    const std::string& file_name() const { return file_name_; }
    // Reading gives the command given last, whatever it did.
    const std::string& command() const { return command_; }
    void set_command(const std::string& command);
    // Why it cannot play at all; "" when it can.
    std::string unavailable_reason() const;

    bool loaded() const { return loaded_; }
    bool playing() const { return playing_; }
    void play();
    void pause();
    void stop();
    // The sequencer has played to the end, or was stopped.
    void notified();

  private:
    void close();

    HWND window_;
    std::string file_name_;
    std::string command_;
    std::string copy_;  // the temporary copy MCI opened
    bool loaded_ = false;
    bool playing_ = false;
};

}  // namespace veltrano::win32
