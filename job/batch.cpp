#include "job/batch.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "job/listing_job.h"
#include "platform/file_services.h"
#include "platform/system_file.h"

namespace veltrano {
namespace {

std::string lower_case(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Depth first, so that a folder's files stay together in the order and in the report.
bool walk_folder(const std::string& folder, std::set<std::string>& walked,
                 std::vector<BatchItem>& items, std::string& problem) {
    platform::FolderListing listing;
    std::string reason;
    if (!platform::read_folder(folder, listing, reason)) {
        problem = cannot_read_message(folder, reason);
        return false;
    }
    for (const std::string& file : listing.files) {
        if (!platform::matches_pattern(file, kBatchPattern)) continue;
        const std::string path = platform::join_path(folder, file);
        items.push_back({path, batch_name(path)});
    }
    for (const std::string& subfolder : listing.subfolders) {
        const std::string path = platform::join_path(folder, subfolder);
        // A link back up the tree would walk it forever.
        if (!walked.insert(platform::canonical_path(path)).second) continue;
        if (!walk_folder(path, walked, items, problem)) return false;
    }
    return true;
}

// A file's run as a single run has it, cancelled when the batch is.
class BatchRunObserver final : public RunObserver {
  public:
    explicit BatchRunObserver(bool (*asked)()) : cancel_requested_(asked) {}
    bool cancel_requested() override { return cancel_requested_ != nullptr && cancel_requested_(); }

  private:
    bool (*cancel_requested_)();
};

bool never() {
    return false;
}

std::string folder_for(const std::string& output_dir, const BatchItem& item) {
    return platform::join_path(output_dir, item.name) + "/";
}

}  // namespace

std::string batch_name(const std::string& path) {
    std::string name = platform::name_of(path);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

bool find_batch_inputs(const std::vector<std::string>& arguments, bool recursive,
                       std::vector<BatchItem>& items, std::string& problem) {
    items.clear();
    std::set<std::string> walked;
    for (const std::string& argument : arguments) {
        if (recursive && platform::is_folder(argument)) {
            if (!walked.insert(platform::canonical_path(argument)).second) continue;
            if (!walk_folder(argument, walked, items, problem)) return false;
        } else {
            items.push_back({argument, batch_name(argument)});
        }
    }
    return true;
}

std::string same_name_problem(const std::vector<BatchItem>& items, const std::string& output_dir) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        keys.emplace_back(lower_case(items[i].name), i);
    // Stable, so the pair named is the first two in the order given.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t first = items.size();
    std::size_t second = items.size();
    for (std::size_t k = 1; k < keys.size(); ++k) {
        if (keys[k].first != keys[k - 1].first) continue;
        const std::size_t a = std::min(keys[k - 1].second, keys[k].second);
        const std::size_t b = std::max(keys[k - 1].second, keys[k].second);
        if (b < second || (b == second && a < first)) {
            first = a;
            second = b;
        }
    }
    if (second == items.size()) return {};
    return items[first].input + " and " + items[second].input + " would both be written to " +
           platform::join_path(output_dir, items[first].name) + platform::kPathSeparator;
}

FileOutcome file_outcome(const std::string& input, const std::string& folder,
                         const RunResult& result) {
    FileOutcome outcome;
    outcome.input = input;
    outcome.folder = folder;
    outcome.status = result.status_code();
    outcome.message = result.ok() ? result.warning : result.message;
    outcome.notes_written = result.notes_written;
    outcome.commented = result.commented_records;
    outcome.left_out = result.notes_left_out;
    outcome.length_ms = std::llround(result.last_start_ms);
    return outcome;
}

FileOutcome run_batch_file(const BatchItem& item, const BatchOptions& options,
                           SortJob& left_running) {
    std::string folder =
        platform::join_path(options.output_dir, item.name) + platform::kPathSeparator;
    FileOutcome outcome;
    outcome.input = item.input;
    outcome.folder = folder;
    // The file first, as a single run checks it before it touches any output.
    const std::string problem = platform::input_problem(item.input, platform::InputChoice::named);
    if (!problem.empty()) {
        outcome.status = kExitNoInput;
        outcome.message = problem;
        return outcome;
    }
    std::string reason;
    if (!platform::make_folder(folder, reason)) {
        RunResult failed;
        failed.fail(Status::cannot_write_file, cannot_write_message(folder, reason));
        return file_outcome(item.input, folder, failed);
    }
    RunContext context;
    set_work_folder(context, folder);
    context.input_path = item.input;
    BatchRunObserver observer(options.cancel_requested);
    if (options.list)
        return file_outcome(item.input, folder, run_listing(context, observer, options.run.choice));
    JobResult job = run_conversion(context, observer, options.run);
    if (job.result.ok() && options.wait) {
        RunResult sorted = wait_unless_cancelled(
            job.sort, options.cancel_requested != nullptr ? options.cancel_requested : never);
        if (!sorted.ok()) job.result.fail(sorted.status, std::move(sorted.message));
    } else {
        left_running = std::move(job.sort);
    }
    return file_outcome(item.input, folder, job.result);
}

int default_jobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

std::vector<FileOutcome> run_batch(const std::vector<BatchItem>& items, const BatchOptions& options,
                                   BatchObserver& observer) {
    std::vector<FileOutcome> outcomes(items.size());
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
        // Without waiting, a thread still lets only one sort run on behind it.
        SortJob left_running;
        for (std::size_t i = next++; i < items.size() && !cancelled(); i = next++) {
            left_running.wait();
            {
                std::lock_guard<std::mutex> lock(told);
                observer.file_started(i, items[i].input);
            }
            FileOutcome outcome = run_batch_file(items[i], options, left_running);
            std::lock_guard<std::mutex> lock(told);
            outcomes[i] = std::move(outcome);
            observer.file_finished(i, outcomes[i]);
        }
    };
    const int wanted = options.jobs > 0 ? options.jobs : default_jobs();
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
    work();
    for (std::thread& thread : pool)
        thread.join();
    return outcomes;
}

int batch_exit_status(const std::vector<FileOutcome>& outcomes) {
    for (const FileOutcome& outcome : outcomes) {
        if (outcome.status != 0) return outcome.status;
    }
    return 0;
}

}  // namespace veltrano
