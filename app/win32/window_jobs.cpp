#include "app/win32/window_jobs.h"

#include <cstring>
#include <utility>

namespace veltrano::win32 {

ThreadJob::~ThreadJob() {
    if (thread_.joinable()) thread_.join();
}

bool ThreadJob::start(std::function<void()> work, std::function<void()> done) {
    if (busy_) return false;
    // The thread of the job before has posted its end: it ends, if it has not already.
    if (thread_.joinable()) thread_.join();
    busy_ = true;
    done_ = std::move(done);
    thread_ = std::thread([this, work = std::move(work)] {
        work();
        PostMessageW(window_, kMsgJobDone, 0, reinterpret_cast<LPARAM>(this));
    });
    return true;
}

void ThreadJob::hand_back() {
    if (!busy_) return;
    if (thread_.joinable()) thread_.join();
    busy_ = false;
    // The call may start the next job, which takes done_'s place.
    std::function<void()> done = std::move(done_);
    done_ = nullptr;
    if (done) done();
}

void RunRelay::post(UINT message, LPARAM value) {
    PostMessageW(window_, message, static_cast<WPARAM>(generation_), value);
}

void RunRelay::run_started() {
    post(kMsgRunStarted);
}

void RunRelay::set_progress_maximum(float maximum) {
    post(kMsgProgressMaximum, float_bits(maximum));
}

void RunRelay::set_progress_value(float value) {
    value_.store(value, std::memory_order_relaxed);
    if (value_waiting_.exchange(true)) return;
    post(kMsgProgressValue);
}

float RunRelay::take_value() {
    value_waiting_.store(false);
    return value_.load(std::memory_order_relaxed);
}

void RunRelay::run_finished() {
    post(kMsgRunFinished);
}

LPARAM float_bits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return static_cast<LPARAM>(bits);
}

float bits_float(LPARAM bits) {
    const auto low = static_cast<std::uint32_t>(bits);
    float value = 0;
    std::memcpy(&value, &low, sizeof value);
    return value;
}

}  // namespace veltrano::win32
