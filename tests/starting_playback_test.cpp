// The playback made aside: nothing to report until it is made, every call that needs it
// waits for it and then reaches it, and a maker that makes nothing leaves a reason.
#include "app/playback/starting_playback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>

namespace veltrano {
namespace {

class LoggedPlayback final : public Playback {
  public:
    explicit LoggedPlayback(std::string& log, std::string reason = {})
        : log_(log), reason_(std::move(reason)) {}
    std::string unavailable_reason() const override { return reason_; }
    bool load(const std::string& path) override {
        log_ += "load " + path + "; ";
        return true;
    }
    bool load_bytes(const std::string&) override { return true; }
    void unload() override { log_ += "unload; "; }
    void play() override {
        log_ += "play; ";
        playing_ = true;
    }
    void pause() override {}
    void stop() override { playing_ = false; }
    bool playing() const override { return playing_; }
    int position_ticks() const override { return 7; }

  private:
    std::string& log_;
    std::string reason_;
    bool playing_ = false;
};

TEST(StartingPlayback, ReportsNothingUntilMadeThenForwardsEveryCall) {
    std::string log;
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    StartingPlayback playback([&log, gate] {
        gate.wait();
        return std::make_unique<LoggedPlayback>(log, "No audio device");
    });
    // Still being made: no problem yet, nothing playing, and nothing waits for it.
    EXPECT_FALSE(playback.ready());
    EXPECT_EQ(playback.unavailable_reason(), "");
    EXPECT_FALSE(playback.playing());
    EXPECT_EQ(playback.position_ticks(), 0);

    go.set_value();
    // A call that needs it waits until it is made.
    EXPECT_TRUE(playback.load("a.mid"));
    EXPECT_TRUE(playback.ready());
    EXPECT_EQ(playback.unavailable_reason(), "No audio device");
    playback.play();
    EXPECT_TRUE(playback.playing());
    EXPECT_EQ(playback.position_ticks(), 7);
    playback.unload();
    EXPECT_EQ(log, "load a.mid; play; unload; ");
}

TEST(StartingPlayback, MadeLaterOnlyOnceStartedOrNeeded) {
    std::string log;
    std::atomic<int> made{0};
    StartingPlayback later(
        [&log, &made] {
            ++made;
            return std::make_unique<LoggedPlayback>(log);
        },
        false);
    EXPECT_FALSE(later.ready());
    EXPECT_EQ(made.load(), 0);
    // A call that needs it starts the making itself.
    EXPECT_TRUE(later.load("b.mid"));
    later.start();
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(log, "load b.mid; ");
}

TEST(StartingPlayback, MakerThatMakesNothingLeavesAReason) {
    StartingPlayback playback([] { return std::unique_ptr<Playback>(); });
    EXPECT_FALSE(playback.load("a.mid"));
    EXPECT_TRUE(playback.ready());
    EXPECT_EQ(playback.unavailable_reason(), "Playback unavailable");
}

TEST(StartingPlayback, GoesAwayBeforeItIsMadeWithoutHarm) {
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    std::string log;
    auto playback = std::make_unique<StartingPlayback>([gate, &log] {
        gate.wait();
        return std::make_unique<LoggedPlayback>(log);
    });
    std::thread release([&go] { go.set_value(); });
    // Waits for the maker, then frees what it made.
    playback.reset();
    release.join();
    EXPECT_EQ(log, "");
}

}  // namespace
}  // namespace veltrano
