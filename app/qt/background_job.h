// Runs work off the window's thread, one job at a time, and hands its end back on the
// window's thread through a queued signal: the window never waits for a run.
#pragma once

#include <QObject>
#include <functional>

#include "platform/job_thread.h"

namespace veltrano {

class BackgroundJob : public QObject {
    Q_OBJECT

  public:
    explicit BackgroundJob(QObject* parent = nullptr);
    // `work` runs on a thread of its own, then `done` on this object's thread; false,
    // and nothing runs, while busy.
    bool start(std::function<void()> work, std::function<void()> done);
    bool busy() const { return job_.busy(); }

  signals:
    // From the worker thread; received queued on this object's.
    void worked();

  private:
    // Waits, when destroyed, for a job that still runs; its `done` is not called.
    platform::JobThread job_{[this] { emit worked(); }};
};

}  // namespace veltrano
