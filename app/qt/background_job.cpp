/*
 * Runs each job through job_ and has the queued signal call hand_back() on this object's thread.
 */
#include "app/qt/background_job.h"

namespace veltrano {

BackgroundJob::BackgroundJob(QObject* parent) : QObject(parent) {
    connect(
        this, &BackgroundJob::worked, this, [this] { job_.hand_back(); }, Qt::QueuedConnection);
}

bool BackgroundJob::start(std::function<void()> work, std::function<void()> done) {
    return job_.start(std::move(work), std::move(done));
}

}  // namespace veltrano
