/*
 * Converts many MIDI files in one go, each into a folder of its own under the output folder.
 * find_batch_inputs() turns arguments into items, walking folders when asked;
 * folder_name_problem() and same_name_problem() then check the folder names. run_batch() does not
 * repeat those checks, so a caller has to make them first, or two files could write into one
 * folder. Its threads draw items from a shared counter and pass each to run_batch_file(), while
 * one lock covers the results and the observer calls. batch_exit_status() reduces the results to
 * one number.
 */
#include "job/batch.h"

#include "job/preview_job.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "platform/file_services.h"
#include "platform/system_file.h"

namespace veltrano {
namespace {

// State shared by the whole search, across all arguments: the canonical folders already entered,
// the list being filled, and the report of skipped entries, which may be null.
struct Walk {
    std::set<std::string> walked;
    std::vector<BatchItem>& items;
    std::vector<SkippedEntry>* skipped;
    platform::PathStyle system;
};

void skip(Walk& walk, const std::string& path, const std::string& reason) {
    if (walk.skipped != nullptr) walk.skipped->push_back({path, reason});
}

// False, with `problem` set, when the folder's own name cannot be found, which tells
// whether a link led back to it; `first_time` says whether it was walked before.
bool first_walk(Walk& walk, const std::string& folder, bool& first_time, std::string& problem) {
    // Two paths to one folder have the same canonical path. A link inside a folder that leads back
    // to it is therefore found in the set, and the walk does not go round for ever.
    const std::string canonical = platform::canonical_path(folder);
    if (canonical.empty()) {
        problem = cannot_read_message(folder, platform::error_text(platform::last_error()));
        return false;
    }
    first_time = walk.walked.insert(canonical).second;
    return true;
}

// Depth first, so that a folder's files stay together in the order and in the report.
// Names are judged before the system is asked about them: Windows takes "con.mid" for
// its device and cannot even look at "a?b.mid".
bool walk_folder(const std::string& folder, Walk& walk, std::string& problem) {
    std::vector<std::string> names;
    if (!platform::list_folder(folder, names)) {
        problem = cannot_read_message(folder, platform::error_text(platform::last_error()));
        return false;
    }
    // Sorted so that the order of the batch does not depend on the order in which the system lists
    // names.
    std::sort(names.begin(), names.end(), platform::less_ignoring_case);
    std::vector<std::string> subfolders;
    for (const std::string& name : names) {
        const std::string path = platform::join_path(folder, name);
        const bool wanted = platform::matches_pattern(name, kBatchPattern);
        const std::string by_name = walk_skip_reason(name, true, walk.system);
        if (!by_name.empty()) {
            // A hidden name may be asked about; the others only named.
            if (wanted || (name[0] == '.' && platform::is_folder(path))) skip(walk, path, by_name);
            continue;
        }
        platform::FileInfo info;
        const bool known = platform::path_info(path, info);
        // Folders are recognised before the pattern is applied: one named "songs" must be entered
        // though it does not match, and one with a matching name is entered rather than taken as a
        // file.
        if (known && info.kind == platform::FileKind::folder) {
            subfolders.push_back(name);
        } else if (!wanted) {
            // Tested before the failures below, so an entry that does not match the pattern is
            // passed over without a report, even when the system cannot describe it.
            continue;
        } else if (!known) {
            // No other system call has come since path_info() failed, so last_error() still tells
            // why.
            skip(walk, path, platform::error_text(platform::last_error()));
        } else if (info.kind != platform::FileKind::regular) {
            skip(walk, path, "not a regular file");
        } else if (const std::string as_file = walk_skip_reason(name, false, walk.system);
                   !as_file.empty()) {
            skip(walk, path, as_file);
        } else {
            walk.items.push_back({path, batch_name(path)});
        }
    }
    // Subfolders wait until the folder's own files are listed. A subfolder that cannot be read
    // ends the whole walk with `problem` set, unlike a single file, which is just skipped.
    for (const std::string& subfolder : subfolders) {
        const std::string path = platform::join_path(folder, subfolder);
        bool first_time = false;
        if (!first_walk(walk, path, first_time, problem)) return false;
        if (first_time && !walk_folder(path, walk, problem)) return false;
    }
    return true;
}

// A file's run as a single run has it, cancelled when the batch is.
class BatchRunObserver final : public RunObserver {
  public:
    // A null function means that the run cannot be cancelled. With several jobs the function is
    // called from several threads at once, so it must allow that.
    explicit BatchRunObserver(bool (*asked)()) : cancel_requested_(asked) {}
    bool cancel_requested() override { return cancel_requested_ != nullptr && cancel_requested_(); }

  private:
    bool (*cancel_requested_)();
};

std::string folder_for(const std::string& output_dir, const BatchItem& item) {
    return platform::join_path(output_dir, item.name) + "/";
}

}  // namespace

// Works from what name_of() returns, so equally named files in different folders get the same
// batch name; same_name_problem() looks for such pairs.
std::string batch_name(const std::string& path) {
    return folder_name(platform::name_of(path));
}

bool find_batch_inputs(const std::vector<std::string>& arguments, bool recursive,
                       std::vector<BatchItem>& items, std::string& problem,
                       std::vector<SkippedEntry>* skipped, platform::PathStyle system) {
    items.clear();
    if (skipped != nullptr) skipped->clear();
    // One Walk serves all arguments, so a folder given twice, or given along with its parent, is
    // walked once.
    Walk walk{{}, items, skipped, system};
    for (const std::string& argument : arguments) {
        if (recursive && platform::is_folder(argument)) {
            bool first_time = false;
            if (!first_walk(walk, argument, first_time, problem)) return false;
            if (first_time && !walk_folder(argument, walk, problem)) return false;
        } else {
            // A path named outright is taken as it stands: neither the pattern nor the skip rules
            // apply, and naming it twice gives two items.
            items.push_back({argument, batch_name(argument)});
        }
    }
    return true;
}

// Reports the first item in the given order whose folder name is unusable, or "" when there is
// none.
std::string folder_name_problem(const std::vector<BatchItem>& items) {
    for (const BatchItem& item : items) {
        const std::string problem = folder_name_problem(item.name);
        if (!problem.empty()) return on_one_line(item.input) + ": " + problem;
    }
    return {};
}

std::string same_name_problem(const std::vector<BatchItem>& items, const std::string& output_dir) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(items.size());
    // Each folded name keeps its item's index, so the items can be found again after sorting,
    // which puts equal names side by side.
    for (std::size_t i = 0; i < items.size(); ++i)
        keys.emplace_back(folded_name(items[i].name), i);
    // Stable, so the pair named is the first two in the order given.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // items.size() stands for "none found". It is larger than any index, so the first pair found
    // replaces it.
    std::size_t first = items.size();
    std::size_t second = items.size();
    for (std::size_t k = 1; k < keys.size(); ++k) {
        if (keys[k].first != keys[k - 1].first) continue;
        const std::size_t a = std::min(keys[k - 1].second, keys[k].second);
        const std::size_t b = std::max(keys[k - 1].second, keys[k].second);
        // Picks the pair whose later item comes first in the given order. For folded names x, y,
        // y, x the pairs are 0 and 3, and 1 and 2; the second pair is reported because 2 is less
        // than 3.
        if (b < second || (b == second && a < first)) {
            first = a;
            second = b;
        }
    }
    if (second == items.size()) return {};
    return on_one_line(items[first].input) + " and " + on_one_line(items[second].input) +
           " would both be written to " +
           on_one_line(platform::join_path(output_dir, items[first].name)) +
           platform::kPathSeparator;
}

FileOutcome file_outcome(const std::string& input, const std::string& folder,
                         const RunResult& result) {
    FileOutcome outcome;
    outcome.input = input;
    outcome.folder = folder;
    outcome.status = result.status_code();
    // A warning is passed on from a run that succeeded and a message from one that failed; the
    // counts below are copied in both cases.
    if (result.ok()) {
        outcome.warning = result.warning;
    } else {
        outcome.message = result.message;
    }
    outcome.notes_written = result.notes_written;
    outcome.commented = result.commented_records;
    outcome.left_out = result.notes_left_out;
    // Rounds to the nearest whole ms, halves away from zero: 1234.5 becomes 1235.
    outcome.length_ms = std::llround(result.last_start_ms);
    return outcome;
}

FileOutcome run_batch_file(const BatchItem& item, const BatchOptions& options) {
    std::string folder =
        platform::join_path(options.output_dir, item.name) + platform::kPathSeparator;
    FileOutcome outcome;
    outcome.input = item.input;
    outcome.folder = folder;
    // The file first, as a single run checks it before it touches any output.
    const std::string problem = platform::input_problem(item.input, platform::InputChoice::named);
    // Returns before make_folder(), so an unusable input leaves no empty folder behind.
    if (!problem.empty()) {
        outcome.status = kExitNoInput;
        outcome.message = problem;
        return outcome;
    }
    std::string reason;
    if (!platform::make_folder(folder, reason)) {
        // Put in the form of a failed run, so that it goes through file_outcome() and has the same
        // shape as a failure during conversion.
        RunResult failed;
        failed.fail(Status::cannot_write_file, cannot_write_message(folder, reason));
        return file_outcome(item.input, folder, failed);
    }
    RunContext context;
    set_work_folder(context, folder);
    context.input_path = item.input;
    BatchRunObserver observer(options.cancel_requested);
    // A copy, because the options are shared by all threads of the batch and sort_here is changed
    // here.
    RunOptions run = options.run;
    run.sort_here = true;
    RunResult result = work_spec(options.work).run(context, observer, run).result;
    // Has to come before file_outcome(), which copies the warning out of the result.
    warn_of_empty_choice(item.input, run.choice, result);
    return file_outcome(item.input, folder, result);
}

int default_jobs() {
    // The standard lets hardware_concurrency() return 0 when the number is not known.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

std::vector<FileOutcome> run_batch(const std::vector<BatchItem>& items, const BatchOptions& options,
                                   BatchObserver& observer) {
    std::vector<FileOutcome> outcomes(items.size());
    // Each file starts out as cancelled, so those that no thread takes up after a cancel already
    // have the right outcome. The list has its full size from here on and does not move while
    // threads write to it.
    for (std::size_t i = 0; i < items.size(); ++i) {
        outcomes[i].input = items[i].input;
        outcomes[i].folder = folder_for(options.output_dir, items[i]);
        outcomes[i].status = static_cast<int>(Status::cancelled);
        outcomes[i].message = kMsgCancelled;
    }
    auto cancelled = [&] {
        return options.cancel_requested != nullptr && options.cancel_requested();
    };
    std::atomic<std::size_t> next{0};
    std::mutex told;
    auto work = [&] {
        // next++ hands each index to exactly one thread. A cancel stops new files from starting,
        // while a file already running learns of it through its BatchRunObserver.
        for (std::size_t i = next++; i < items.size() && !cancelled(); i = next++) {
            {
                std::lock_guard<std::mutex> lock(told);
                observer.file_started(i, items[i].input);
            }
            // Runs outside the lock, or the files would be converted one at a time.
            FileOutcome outcome = run_batch_file(items[i], options);
            // Observer calls do not overlap, though they come from different threads. The lock is
            // held during the call, so a slow observer holds up the others.
            std::lock_guard<std::mutex> lock(told);
            outcomes[i] = std::move(outcome);
            observer.file_finished(i, outcomes[i]);
        }
    };
    const int wanted = options.jobs > 0 ? options.jobs : default_jobs();
    // No more threads than files. With 8 jobs and 3 files this is 3: two in the pool and the
    // calling thread.
    const std::size_t threads =
        std::min<std::size_t>(static_cast<std::size_t>(wanted), items.size());
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) {
        // A system out of threads runs the batch on those it has, down to this one.
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    // The calling thread works too, which is why the pool starts counting at 1. With no items this
    // returns at once.
    work();
    // The threads use locals of this function by reference, so all of them must have ended before
    // it returns.
    for (std::thread& thread : pool)
        thread.join();
    return outcomes;
}

// Takes the first failure in item order, not in order of time: statuses 0, 13, 1 give 13. An empty
// batch gives 0.
int batch_exit_status(const std::vector<FileOutcome>& outcomes) {
    for (const FileOutcome& outcome : outcomes) {
        if (outcome.status != 0) return outcome.status;
    }
    return 0;
}

}  // namespace veltrano
