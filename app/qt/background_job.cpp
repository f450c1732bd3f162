#include "app/qt/background_job.h"

namespace veltrano {

BackgroundJob::BackgroundJob(QObject* parent) : QObject(parent) {
    connect(this, &BackgroundJob::worked, this, &BackgroundJob::hand_back, Qt::QueuedConnection);
}

BackgroundJob::~BackgroundJob() {
    if (thread_.joinable()) thread_.join();
}

bool BackgroundJob::start(std::function<void()> work, std::function<void()> done) {
    if (busy_) return false;
    // The thread of the job before has signalled: it ends, if it has not already.
    if (thread_.joinable()) thread_.join();
    busy_ = true;
    done_ = std::move(done);
    thread_ = std::thread([this, work = std::move(work)] {
        work();
        emit worked();
    });
    return true;
}

void BackgroundJob::hand_back() {
    if (thread_.joinable()) thread_.join();
    busy_ = false;
    // The call may start the next job, which takes done_'s place.
    std::function<void()> done = std::move(done_);
    done_ = nullptr;
    if (done) done();
}

}  // namespace veltrano
