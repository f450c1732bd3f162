/*
 * Turns the last command, the pause flag and the player's report into buttons, a state word and a
 * tip, decided in order: unavailable, not loaded, then playing, paused or stopped.
 */
#include "app/core/player_state.h"

#include "app/core/playback.h"

namespace veltrano {

void PlayerState::command(const std::string& command, bool file_named) {
    open_asked_ = command == "open" && file_named;
    paused_ = false;
}

PlayerShown PlayerState::shown(const std::string& unavailable_reason, bool loaded, bool playing,
                               const std::string& file_name) const {
    PlayerShown shown;
    if (!unavailable_reason.empty()) {
        shown.state = kPlaybackUnavailable;
        shown.tip = unavailable_reason;
        return shown;
    }
    // Playing counts only with a file loaded, so play and pause are never both enabled.
    playing = loaded && playing;
    shown.play = loaded && !playing;
    shown.pause = playing;
    shown.stop = loaded;
    if (!loaded) {
        // A file asked for and refused says so; no file says nothing.
        if (open_asked_) shown.state = "Cannot play";
        return shown;
    }
    shown.state = playing ? "Playing" : paused_ ? "Paused" : "Stopped";
    shown.tip = file_name;
    return shown;
}

}  // namespace veltrano
