#include "app/win32/window_jobs.h"

#include <chrono>
#include <utility>

namespace veltrano::win32 {

struct WindowLane::Relay final : public RunObserver {
    HWND window = nullptr;
    WindowLane* lane = nullptr;
    std::uintptr_t generation = 0;
    std::atomic<bool> cancelled{false};
    std::atomic<float> maximum{0};
    std::atomic<float> value{0};
    std::atomic<bool> value_waiting{false};
    std::chrono::steady_clock::time_point last_post;  // of the run's own thread
    static constexpr std::chrono::milliseconds kValueEvery{15};

    void post(UINT message) {
        PostMessageW(window, message, static_cast<WPARAM>(generation),
                     reinterpret_cast<LPARAM>(lane));
    }
    void run_started() override { post(kMsgRunStarted); }
    void set_progress_maximum(float latest) override {
        maximum.store(latest);
        post(kMsgProgressMaximum);
    }
    // A run reports every 1000 bytes: the window takes only the latest value, and no
    // more often than kValueEvery, so that its queue runs empty between them: Windows
    // makes WM_PAINT only then.
    void set_progress_value(float latest) override {
        value.store(latest, std::memory_order_relaxed);
        const auto now = std::chrono::steady_clock::now();
        if (now - last_post < kValueEvery || value_waiting.exchange(true)) return;
        last_post = now;
        post(kMsgProgressValue);
    }
    void run_finished() override { post(kMsgRunFinished); }
    bool cancel_requested() override { return cancelled.load(std::memory_order_relaxed); }
};

WindowLane::~WindowLane() {
    // The job sees the cancel and ends soon; the job then waits for it.
    cancel();
    job_.reset();
}

void WindowLane::attach(HWND window) {
    window_ = window;
    job_ = std::make_unique<ThreadJob>(window);
}

bool WindowLane::start(Work work, std::function<void()> done) {
    if (job_ == nullptr || job_->busy()) return false;
    // A fresh relay: a report still posted from an earlier job is dropped by its generation.
    relay_ = std::make_shared<Relay>();
    relay_->window = window_;
    relay_->lane = this;
    relay_->generation = ++generation_;
    return job_->start([relay = relay_, work = std::move(work)] { work(*relay); }, std::move(done));
}

void WindowLane::cancel() {
    if (relay_ != nullptr) relay_->cancelled.store(true);
}

void WindowLane::deliver(UINT message, WPARAM generation) {
    if (relay_ == nullptr || generation != relay_->generation) return;
    if (message == kMsgRunStarted) shown_.run_started();
    if (message == kMsgProgressMaximum) shown_.set_progress_maximum(relay_->maximum.load());
    if (message == kMsgProgressValue) {
        relay_->value_waiting.store(false);
        shown_.set_progress_value(relay_->value.load(std::memory_order_relaxed));
    }
    if (message == kMsgRunFinished) shown_.run_finished();
}

}  // namespace veltrano::win32
