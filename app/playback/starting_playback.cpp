/*
 * Makes a Playback on a worker thread and publishes it through playback_ and ready_ under mutex_.
 * Calls that need the result go through made(), which starts the making if necessary and blocks
 * until ready_ is set. A maker that is empty or returns null yields a NoPlayback, so playback_ is
 * not null once ready.
 */
#include "app/playback/starting_playback.h"

#include <utility>

namespace veltrano {
namespace {

// Stands in when the maker made nothing.
class NoPlayback final : public Playback {
  public:
    std::string unavailable_reason() const override { return kPlaybackUnavailable; }
    bool load(const std::string&) override { return false; }
    bool load_bytes(const std::string&) override { return false; }
    void unload() override {}
    void play() override {}
    void pause() override {}
    void stop() override {}
    bool playing() const override { return false; }
    int position_ticks() const override { return 0; }
};

}  // namespace

StartingPlayback::StartingPlayback(Maker make, bool start_now) : make_(std::move(make)) {
    if (start_now) start();
}

void StartingPlayback::start() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Tested under the lock, so two callers cannot both start a thread and move make_ away twice.
    if (thread_.joinable() || ready_) return;
    thread_ = std::thread([this, make = std::move(make_)] {
        std::unique_ptr<Playback> made = make ? make() : nullptr;
        if (made == nullptr) made = std::make_unique<NoPlayback>();
        {
            const std::lock_guard<std::mutex> done(mutex_);
            playback_ = std::move(made);
            ready_ = true;
        }
        made_.notify_all();
    });
}

StartingPlayback::~StartingPlayback() {
    std::thread making;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        making = std::move(thread_);
    }
    // Joined without the lock: the worker needs mutex_ to publish its result, and holding it here
    // would deadlock.
    if (making.joinable()) making.join();
}

bool StartingPlayback::ready() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return ready_;
}

std::string StartingPlayback::unavailable_reason() const {
    return ready() ? playback_->unavailable_reason() : std::string();
}

Playback& StartingPlayback::made() {
    // Before the lock is taken, as start() locks the same non-recursive mutex.
    start();
    std::unique_lock<std::mutex> lock(mutex_);
    made_.wait(lock, [this] { return ready_; });
    return *playback_;
}

}  // namespace veltrano
