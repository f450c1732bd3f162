/*
 * Keeps one table that ties each work to its option, the outputs it writes and the function that
 * runs it, and looks works up in it by value or by option.
 */
#include "job/outputs.h"

#include <iterator>

#include "job/listing_job.h"
#include "job/run_job.h"

namespace veltrano {
namespace {

// records gives 1, batch 2 and table 4, so the conversion's `writes` is 7. The eight bits leave
// room for eight outputs.
constexpr std::uint8_t bit(Output output) {
    return static_cast<std::uint8_t>(1u << static_cast<int>(output));
}

JobResult listing_work(const RunContext& context, RunObserver& observer,
                       const RunOptions& options) {
    JobResult job;
    job.result = run_listing(context, observer, options.choice);
    return job;
}

// In the order of Work.
const WorkSpec kWorks[] = {
    {Work::conversion, "", bit(Output::records) | bit(Output::batch) | bit(Output::table), true,
     run_conversion},
    {Work::listing, "--list", bit(Output::listing), false, listing_work},
};

}  // namespace

// The value of `work` is the index, so an entry out of order would run another work.
const WorkSpec& work_spec(Work work) {
    return kWorks[static_cast<int>(work)];
}

const WorkSpec* work_of_option(const std::string& option) {
    for (const WorkSpec& spec : kWorks) {
        // The default work has an empty option; skipping it keeps an empty argument from selecting
        // it.
        if (*spec.option != '\0' && option == spec.option) return &spec;
    }
    return nullptr;
}

const WorkSpec* works_begin() {
    return std::begin(kWorks);
}
const WorkSpec* works_end() {
    return std::end(kWorks);
}

}  // namespace veltrano
