// The player control's buttons, state and tip, as every face shows them.
#include "app/core/player_state.h"

#include <gtest/gtest.h>

#include "app/core/playback.h"

namespace veltrano {
namespace {

TEST(PlayerState, ButtonsAndWordsFollowThePlayer) {
    const std::string kReason = "No audio device could be opened";
    const struct {
        const char* name;
        std::string reason;
        bool named;  // "open" was given a file
        bool loaded;
        bool playing;
        // The first flag is true only for a loaded file at rest, the second only for one that
        // plays, the third for both. A reason clears all three and becomes the tip.
        PlayerShown shown;
    } kCases[] = {
        {"no file", "", false, false, false, {false, false, false, "", ""}},
        {"a file that cannot be played",
         "",
         true,
         false,
         false,
         {false, false, false, "Cannot play", ""}},
        {"loaded", "", true, true, false, {true, false, true, "Stopped", "tune.mid"}},
        {"playing", "", true, true, true, {false, true, true, "Playing", "tune.mid"}},
        {"unloaded while playing", "", true, false, true, {false, false, false, "Cannot play", ""}},
        {"no device",
         kReason,
         true,
         true,
         true,
         {false, false, false, kPlaybackUnavailable, kReason}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        PlayerState state;
        // With no file named the state word stays empty, though shown() is still passed
        // "tune.mid"; named but not loaded gives "Cannot play".
        state.command("open", c.named);
        EXPECT_EQ(state.shown(c.reason, c.loaded, c.playing, "tune.mid"), c.shown);
    }
}

TEST(PlayerState, APauseShowsUntilPlayStopOrTheNextFile) {
    // shown() is told loaded and not playing whatever was pressed, so "Paused" can come only from
    // what the state remembers.
    const auto after = [](void (*press)(PlayerState&)) {
        PlayerState state;
        state.command("open", true);
        state.paused();
        press(state);
        return state.shown("", true, false, "tune.mid").state;
    };
    EXPECT_EQ(after([](PlayerState&) {}), "Paused");
    EXPECT_EQ(after([](PlayerState& s) { s.stopped(); }), "Stopped");
    // played() ends the pause, but the playing argument is still false, hence "Stopped" and not
    // "Playing".
    EXPECT_EQ(after([](PlayerState& s) { s.played(); }), "Stopped");
    EXPECT_EQ(after([](PlayerState& s) { s.command("open", true); }), "Stopped");
    // Closed, nothing is said of a file.
    PlayerState state;
    state.command("open", true);
    // Without the close, an open file that is not loaded would read "Cannot play".
    state.command("close", true);
    EXPECT_EQ(state.shown("", false, false, "tune.mid").state, "");
}

}  // namespace
}  // namespace veltrano
