// Work off the window's thread, as the Win32 window runs it: one job at a time on a
// thread of its own, whose end and whose run's reports come back as posted messages,
// never more than one progress value waiting at a time.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/core/window_host.h"
#include "converter/run_observer.h"
#include "platform/job_thread.h"

namespace veltrano::win32 {

// Posted to the window. The reports of a run carry its job's generation in wParam, so
// that a report of a job before is told apart, and their lane in lParam.
inline constexpr UINT kMsgJobDone = WM_APP + 1;  // lParam: the ThreadJob
inline constexpr UINT kMsgRunStarted = WM_APP + 2;
inline constexpr UINT kMsgProgressMaximum = WM_APP + 3;
inline constexpr UINT kMsgProgressValue = WM_APP + 4;
inline constexpr UINT kMsgRunFinished = WM_APP + 5;

class ThreadJob {
  public:
    explicit ThreadJob(HWND window)
        : job_([this, window] {
              PostMessageW(window, kMsgJobDone, 0, reinterpret_cast<LPARAM>(this));
          }) {}

    // `work` runs on a thread of its own, then `done` on the window's thread, from
    // hand_back(); false, and nothing runs, while busy.
    bool start(std::function<void()> work, std::function<void()> done) {
        return job_.start(std::move(work), std::move(done));
    }
    bool busy() const { return job_.busy(); }
    // For kMsgJobDone with this job in lParam.
    void hand_back() { job_.hand_back(); }

  private:
    // Waits, when destroyed, for a job that still runs; its `done` is not called.
    platform::JobThread job_;
};

// The Win32 lane of the window's work (WorkLane): a ThreadJob whose run reports to an
// observer on the window's thread through posted messages, never more than one
// progress value waiting at a time; the cancel it asks about is an atomic flag.
class WindowLane final : public WorkLane {
  public:
    // `shown` sees the lane's runs on the window's thread; it must outlive the lane.
    explicit WindowLane(RunObserver& shown) : shown_(shown) {}
    // Cancels the job under way and waits for it; its `done` is not called.
    ~WindowLane() override;
    // The window the reports are posted to; before the first start.
    void attach(HWND window);
    bool start(Work work, std::function<void()> done) override;
    void cancel() override;
    bool busy() const override { return job_ != nullptr && job_->busy(); }
    // For kMsgRunStarted to kMsgRunFinished with this lane in lParam: a report of the
    // job under way reaches the observer, a late one of a job before is dropped.
    void deliver(UINT message, WPARAM generation);

    struct Relay;  // the job's observer, shared with its thread

  private:
    RunObserver& shown_;
    HWND window_ = nullptr;
    std::unique_ptr<ThreadJob> job_;
    std::shared_ptr<Relay> relay_;
    std::uintptr_t generation_ = 0;
};

}  // namespace veltrano::win32
