#include "job/batch.h"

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

struct Walk {
    std::set<std::string> walked;
    std::vector<BatchItem>& items;
    std::vector<SkippedEntry>* skipped;
    NameSystem system;
};

// False, with `skipped` told, for an entry that the walk leaves out by its name.
bool taken(Walk& walk, const std::string& path, const std::string& name, bool is_folder) {
    const std::string reason = walk_skip_reason(name, is_folder, walk.system);
    if (reason.empty()) return true;
    if (walk.skipped != nullptr) walk.skipped->push_back({path, reason});
    return false;
}

// Depth first, so that a folder's files stay together in the order and in the report.
bool walk_folder(const std::string& folder, Walk& walk, std::string& problem) {
    std::vector<std::string> names;
    if (!platform::list_folder(folder, names)) {
        problem = cannot_read_message(folder, platform::error_text(platform::last_error()));
        return false;
    }
    std::vector<std::string> files;
    std::vector<std::string> subfolders;
    for (const std::string& name : names) {
        platform::FileInfo info;
        if (!platform::path_info(platform::join_path(folder, name), info)) continue;
        if (info.kind == platform::FileKind::folder) {
            subfolders.push_back(name);
        } else if (info.kind == platform::FileKind::regular &&
                   platform::matches_pattern(name, kBatchPattern)) {
            files.push_back(name);
        }
    }
    std::sort(files.begin(), files.end(), platform::less_ignoring_case);
    std::sort(subfolders.begin(), subfolders.end(), platform::less_ignoring_case);
    for (const std::string& file : files) {
        const std::string path = platform::join_path(folder, file);
        if (taken(walk, path, file, false)) walk.items.push_back({path, batch_name(path)});
    }
    for (const std::string& subfolder : subfolders) {
        const std::string path = platform::join_path(folder, subfolder);
        if (!taken(walk, path, subfolder, true)) continue;
        // A link back up the tree would walk it forever.
        if (!walk.walked.insert(platform::canonical_path(path)).second) continue;
        if (!walk_folder(path, walk, problem)) return false;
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

std::string folder_for(const std::string& output_dir, const BatchItem& item) {
    return platform::join_path(output_dir, item.name) + "/";
}

}  // namespace

std::string batch_name(const std::string& path) {
    return folder_name(platform::name_of(path));
}

bool find_batch_inputs(const std::vector<std::string>& arguments, bool recursive,
                       std::vector<BatchItem>& items, std::string& problem,
                       std::vector<SkippedEntry>* skipped, NameSystem system) {
    items.clear();
    if (skipped != nullptr) skipped->clear();
    Walk walk{{}, items, skipped, system};
    for (const std::string& argument : arguments) {
        if (recursive && platform::is_folder(argument)) {
            if (!walk.walked.insert(platform::canonical_path(argument)).second) continue;
            if (!walk_folder(argument, walk, problem)) return false;
        } else {
            items.push_back({argument, batch_name(argument)});
        }
    }
    return true;
}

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
    for (std::size_t i = 0; i < items.size(); ++i)
        keys.emplace_back(folded_name(items[i].name), i);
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
    outcome.message = result.ok() ? result.warning : result.message;
    outcome.notes_written = result.notes_written;
    outcome.commented = result.commented_records;
    outcome.left_out = result.notes_left_out;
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
    RunOptions run = options.run;
    run.sort_here = true;
    return file_outcome(item.input, folder,
                        work_spec(options.work).run(context, observer, run).result);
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
        for (std::size_t i = next++; i < items.size() && !cancelled(); i = next++) {
            {
                std::lock_guard<std::mutex> lock(told);
                observer.file_started(i, items[i].input);
            }
            FileOutcome outcome = run_batch_file(items[i], options);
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
