// A run on disk as the tests use it: the work files into a folder, then a wait for
// the sort, so that mdl1.tra is complete when the test looks at it.
#pragma once

#include <string>

#include "job/run_job.h"

namespace veltrano::test {

struct DiskRun {
    RunContext context;
    RunResult result;  // the run's, or the sort's when the run succeeded and the sort failed
};

inline DiskRun run_into(const std::string& folder, const std::string& input, RunObserver& observer,
                        const RunOptions& options = {}) {
    DiskRun run;
    set_work_folder(run.context, folder);
    run.context.input_path = input;
    JobResult job = run_conversion(run.context, observer, options);
    run.result = std::move(job.result);
    if (run.result.ok()) {
        RunResult sorted = job.sort.wait();
        if (!sorted.ok()) run.result = std::move(sorted);
    }
    return run;
}

}  // namespace veltrano::test
