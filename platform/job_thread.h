// One job at a time on a thread of its own, for a window whose thread must never wait:
// the worker tells the window through `signal_done` (a queued signal, a posted
// message), and the window's thread then calls hand_back(), which runs `done`.
#pragma once

#include <functional>
#include <thread>

namespace veltrano::platform {

class JobThread {
  public:
    // `signal_done` runs on the worker thread, once a job's work has ended.
    explicit JobThread(std::function<void()> signal_done) : signal_done_(std::move(signal_done)) {}
    // Waits for a job that still runs; its `done` is not called.
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    // False, and nothing runs, while busy.
    bool start(std::function<void()> work, std::function<void()> done);
    bool busy() const { return busy_; }
    // On the window's thread, when `signal_done` has arrived.
    void hand_back();

  private:
    std::function<void()> signal_done_;
    std::thread thread_;
    std::function<void()> done_;
    bool busy_ = false;
};

}  // namespace veltrano::platform
