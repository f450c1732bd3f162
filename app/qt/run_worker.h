// The Qt lane of the window's work: a BackgroundJob for runs that show themselves and
// can be cancelled (a conversion, a listing, a wait for the sort, a preview): what the job's run
// reports reaches an observer on the window's thread through queued calls, never more than one
// progress value waiting at a time; the cancel it asks about is an atomic flag.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "app/core/window_host.h"
#include "app/qt/background_job.h"
#include "converter/run_observer.h"

namespace veltrano {

class RunWorker final : public QObject, public WorkLane {
  public:
    // `shown` sees the job's run on the window's thread; it must outlive the worker.
    explicit RunWorker(RunObserver& shown, QObject* parent = nullptr);
    // Cancels the job under way and waits for it; its `done` is not called.
    ~RunWorker() override;

    bool busy() const override { return job_.busy(); }
    // Starts `work`; `done` follows on the window's thread once it has returned.
    // False, starting nothing, while a job is under way.
    bool start(Work work, std::function<void()> done) override;
    // The job's observer says from now on that the run is to stop.
    void cancel() override;

    struct Relay;  // the job's observer, shared with its thread

  private:
    RunObserver& shown_;
    std::shared_ptr<Relay> relay_;
    BackgroundJob job_;
};

}  // namespace veltrano
