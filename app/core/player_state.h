// What the player control shows, decided here so that every face shows the same: the
// buttons that work, the state in words and its tip. The face tells what was pressed and
// asks, the player tells whether it plays.
#pragma once

#include <string>

namespace veltrano {

struct PlayerShown {
    bool play = false;
    bool pause = false;
    bool stop = false;
    std::string state;
    // Why it cannot play, or the loaded file's name.
    std::string tip;
    bool operator==(const PlayerShown& o) const {
        return play == o.play && pause == o.pause && stop == o.stop && state == o.state &&
               tip == o.tip;
    }
};

class PlayerState {
  public:
    // The control's command ("open", "close"), with a file named or not.
    void command(const std::string& command, bool file_named);
    void played() { paused_ = false; }
    void paused() { paused_ = true; }
    void stopped() { paused_ = false; }

    // `unavailable_reason` is "" while the player can play; `file_name` is the loaded
    // file's, without its folder.
    PlayerShown shown(const std::string& unavailable_reason, bool loaded, bool playing,
                      const std::string& file_name) const;

  private:
    bool open_asked_ = false;  // "open" with a file, whatever the player made of it
    bool paused_ = false;
};

}  // namespace veltrano
