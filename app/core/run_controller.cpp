/*
 * Hands each job to the lane as two closures, one that works and one that reports, which share
 * their results through objects both own. start() is the gate they pass, and busy_ stays set from
 * there until the reporting half begins. convert() leaves its sort in sort_, where when_sorted()
 * later picks it up.
 */
#include "app/core/run_controller.h"

#include <chrono>
#include <memory>
#include <utility>

#include "job/listing_job.h"
#include "job/run_job.h"

namespace veltrano {

bool RunController::start(WorkLane::Work work, std::function<void()> done) {
    if (busy_) return false;
    busy_ = true;
    return lane_.start(std::move(work), [this, done = std::move(done)] {
        // Cleared before done, so that a done which calls convert() or list() is not turned away
        // by the run it reports on.
        busy_ = false;
        done();
        if (handed_back_) handed_back_();
    });
}

void RunController::cancel() {
    if (busy_) lane_.cancel();
}

bool RunController::convert(const RunContext& context, const NoteChoice& choice, bool gather,
                            std::function<void(RollNotes& notes)> done) {
    RunOptions options;
    options.sorter_path = sorter_path_;
    options.choice = choice;
    auto job = std::make_shared<JobResult>();
    auto notes = std::make_shared<RollNotes>();
    return start(
        [job, notes, context, options, gather, &system = system_](RunObserver& observer) mutable {
            // The closure holds notes, so this raw pointer stays good for the whole run; it is set
            // in the closure's own copy of options, hence mutable.
            if (gather) options.notes = notes.get();
            // The run waits by itself for the sort of an earlier run.
            *job = run_conversion(context, observer, options);
            // Millions of notes take a while to sort and to free: not on the window's thread.
            if (job->result.ok()) {
                notes->finish();
            } else {
                system.run_aside(
                    [gone = std::make_shared<RollNotes>(std::move(*notes))] { gone->clear(); });
            }
        },
        [this, job, notes, done = std::move(done)] {
            // The members are set here, before done, so that done can already read last_run().
            last_run_ = std::move(job->result);
            sort_ = std::move(job->sort);
            // The work half moved these notes out on failure, and a moved-from object need not be
            // empty.
            if (!last_run_.ok()) notes->clear();
            done(*notes);
        });
}

bool RunController::list(const RunContext& context, const NoteChoice& choice,
                         std::function<void(const RunResult& listed)> done) {
    auto listed = std::make_shared<RunResult>();
    return start([listed, context, choice](
                     RunObserver& observer) { *listed = run_listing(context, observer, choice); },
                 [listed, done = std::move(done)] { done(*listed); });
}

void RunController::when_sorted(std::function<void(const RunResult& sorted)> done) {
    // On this path done runs before when_sorted() returns, without busy_ or handed_back_.
    if (sort_.finished()) {
        done(sort_.wait());
        return;
    }
    auto sorted = std::make_shared<RunResult>();
    start(
        [this, sorted](RunObserver& observer) {
            constexpr std::chrono::milliseconds kLookEvery{10};
            observer.run_started();
            // The window takes no other input meanwhile: nothing else touches sort_.
            while (!sort_.wait_for(kLookEvery)) {
                if (observer.cancel_requested()) {
                    // wait() below still fetches how the stopped sort ended.
                    sort_.cancel();
                    break;
                }
            }
            *sorted = sort_.wait();
            observer.run_finished();
        },
        [sorted, done = std::move(done)] { done(*sorted); });
}

}  // namespace veltrano
