#include "platform/job_thread.h"

#include <utility>

namespace veltrano::platform {

JobThread::~JobThread() {
    if (thread_.joinable()) thread_.join();
}

bool JobThread::start(std::function<void()> work, std::function<void()> done) {
    if (busy_) return false;
    // The thread of the job before has signalled: it ends, if it has not already.
    if (thread_.joinable()) thread_.join();
    busy_ = true;
    done_ = std::move(done);
    thread_ = std::thread([this, work = std::move(work)] {
        work();
        signal_done_();
    });
    return true;
}

void JobThread::hand_back() {
    if (!busy_) return;
    if (thread_.joinable()) thread_.join();
    busy_ = false;
    // The call may start the next job, which takes done_'s place.
    std::function<void()> done = std::move(done_);
    done_ = nullptr;
    if (done) done();
}

}  // namespace veltrano::platform
