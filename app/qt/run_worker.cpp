#include "app/qt/run_worker.h"

#include <atomic>
#include <utility>

namespace veltrano {

struct RunWorker::Relay final : public RunObserver, std::enable_shared_from_this<Relay> {
    RunWorker* worker = nullptr;  // the context of the queued calls, on the window's thread
    std::atomic<bool> cancelled{false};
    std::atomic<float> value{0};
    std::atomic<bool> value_waiting{false};

    template <typename Call>
    void queue(Call call) {
        QMetaObject::invokeMethod(worker, std::move(call), Qt::QueuedConnection);
    }
    void run_started() override {
        queue([shown = &worker->shown_] { shown->run_started(); });
    }
    void set_progress_maximum(float maximum) override {
        queue([shown = &worker->shown_, maximum] { shown->set_progress_maximum(maximum); });
    }
    // A run reports every 1000 bytes: the window's thread takes only the latest value.
    void set_progress_value(float latest) override {
        value.store(latest, std::memory_order_relaxed);
        if (value_waiting.exchange(true)) return;
        queue([self = shared_from_this(), shown = &worker->shown_] {
            self->value_waiting.store(false);
            shown->set_progress_value(self->value.load(std::memory_order_relaxed));
        });
    }
    void run_finished() override {
        queue([shown = &worker->shown_] { shown->run_finished(); });
    }
    bool cancel_requested() override { return cancelled.load(std::memory_order_relaxed); }
};

RunWorker::RunWorker(RunObserver& shown, QObject* parent) : QObject(parent), shown_(shown) {}

RunWorker::~RunWorker() {
    // The job sees the cancel and ends soon; job_ then waits for it.
    cancel();
}

bool RunWorker::start(Work work, std::function<void()> done) {
    if (job_.busy()) return false;
    // A fresh relay: a value still queued from an earlier job finds its own.
    relay_ = std::make_shared<Relay>();
    relay_->worker = this;
    return job_.start([relay = relay_, work = std::move(work)] { work(*relay); }, std::move(done));
}

void RunWorker::cancel() {
    if (relay_ != nullptr) relay_->cancelled.store(true);
}

}  // namespace veltrano
