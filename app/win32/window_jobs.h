// Work off the window's thread, as the Win32 window runs it: one job at a time on a
// thread of its own, whose end and whose run's reports come back as posted messages,
// never more than one progress value waiting at a time.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "converter/run_observer.h"

namespace veltrano::win32 {

// Posted to the window; wParam is the job's generation, so that a report of a job
// before is told apart.
inline constexpr UINT kMsgJobDone = WM_APP + 1;  // lParam: the ThreadJob
inline constexpr UINT kMsgRunStarted = WM_APP + 2;
inline constexpr UINT kMsgProgressMaximum = WM_APP + 3;  // lParam: the float's bits
inline constexpr UINT kMsgProgressValue = WM_APP + 4;
inline constexpr UINT kMsgRunFinished = WM_APP + 5;

class ThreadJob {
  public:
    explicit ThreadJob(HWND window) : window_(window) {}
    // Waits for a job that still runs; its `done` is not called.
    ~ThreadJob();
    ThreadJob(const ThreadJob&) = delete;
    ThreadJob& operator=(const ThreadJob&) = delete;

    // `work` runs on a thread of its own, then `done` on the window's thread, from
    // hand_back(); false, and nothing runs, while busy.
    bool start(std::function<void()> work, std::function<void()> done);
    bool busy() const { return busy_; }
    // For kMsgJobDone with this job in lParam.
    void hand_back();

  private:
    HWND window_;
    std::thread thread_;
    std::function<void()> done_;
    bool busy_ = false;
};

// The observer a run on a job's thread reports to: what it reports is posted to the
// window, and the cancel it asks about is an atomic flag.
class RunRelay final : public RunObserver {
  public:
    RunRelay(HWND window, std::uintptr_t generation) : window_(window), generation_(generation) {}
    void run_started() override;
    void set_progress_maximum(float maximum) override;
    // A run reports every 1000 bytes: the window takes only the latest value.
    void set_progress_value(float value) override;
    void run_finished() override;
    bool cancel_requested() override { return cancelled_.load(std::memory_order_relaxed); }

    void cancel() { cancelled_.store(true); }
    std::uintptr_t generation() const { return generation_; }
    // The window's side of kMsgProgressValue: the latest value, and room for the next.
    float take_value();

  private:
    void post(UINT message, LPARAM value = 0);

    HWND window_;
    std::uintptr_t generation_;
    std::atomic<bool> cancelled_{false};
    std::atomic<float> value_{0};
    std::atomic<bool> value_waiting_{false};
};

// A float sent in an LPARAM, and back.
LPARAM float_bits(float value);
float bits_float(LPARAM bits);

}  // namespace veltrano::win32
