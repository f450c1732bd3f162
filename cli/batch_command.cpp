/*
 * Takes a batch from its inputs to one exit status. The inputs become a list of items, and the
 * checks on folder, names and report end the command early through refuse(), so run_batch starts
 * only once they have all passed. While it runs, BatchProgress hears of each file and keeps one
 * redrawn line on standard error, giving way to lines about failures and warnings. The outcomes
 * that come back decide the status and fill the report; an interrupt is asked for both during the
 * run and after it.
 */
#include "cli/batch_command.h"

#include <chrono>
#include <cstdio>

#include "cli/batch_report.h"
#include "job/run_files.h"
#include "platform/file_services.h"
#include "platform/interrupt.h"
#include "platform/system_process.h"

namespace veltrano {
namespace {

constexpr int kExitUsage = 64;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

// The pool's calls come one at a time, so this needs no lock of its own.
class BatchProgress final : public BatchObserver {
  public:
    BatchProgress(std::size_t all, bool show) : all_(all), show_(show) {}

    void file_started(std::size_t, const std::string& input) override {
        in_hand_ = input;
        draw(false);
    }
    void file_finished(std::size_t, const FileOutcome& outcome) override {
        ++done_;
        if (outcome.status != 0) ++failed_;
        // A cancel is told once for the whole batch.
        const std::string& told = outcome.message.empty() ? outcome.warning : outcome.message;
        // A file that succeeded with a warning gets a line here too, though only a nonzero status
        // counts as failed.
        if (!told.empty() && outcome.status != static_cast<int>(Status::cancelled)) {
            // The progress line has no line end, so without this the message would be joined to
            // it.
            clear();
            print_line(failure_line(outcome.input, told));
        }
        draw(!told.empty());
    }
    void end() {
        if (!show_) return;
        // With no file in hand the last line shows the counts alone, and the forced draw keeps the
        // throttle from leaving old counts there.
        in_hand_.clear();
        draw(true);
        std::fputs("\n", stderr);
    }

  private:
    void clear() {
        if (shown_) platform::write_text(platform::StandardStream::error, platform::line_clearer());
        shown_ = false;
    }
    void draw(bool now) {
        if (!show_) return;
        const auto time = std::chrono::steady_clock::now();
        // After a draw at 0 ms, unforced calls at 40 and 90 ms are dropped and one at 100 ms
        // draws. Nothing is lost by that, as a draw reads the current counts and name.
        if (!now && shown_ && time - drawn_ < kRedrawEvery) return;
        drawn_ = time;
        platform::write_text(
            platform::StandardStream::error,
            platform::line_clearer() + progress_text(done_, all_, failed_, in_hand_));
        shown_ = true;
    }

    std::size_t all_;
    bool show_;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
    std::string in_hand_;
    // True while a progress line stands on the terminal; drawn_ counts only then, so the first
    // draw is never held back.
    bool shown_ = false;
    std::chrono::steady_clock::time_point drawn_;
};

int refuse(int status, const std::string& message) {
    print_line("veltrano-convert: " + message);
    return status;
}

}  // namespace

void print_line(const std::string& line) {
    platform::write_text(platform::StandardStream::error, line + "\n");
}

int run_batch_command(const BatchCommand& command, bool show_progress) {
    if (!command.has_output_dir)
        return refuse(kExitUsage, "more than one input, or --recursive, needs --output-dir DIR");
    std::vector<BatchItem> items;
    std::string problem;
    std::vector<SkippedEntry> skipped;
    if (!find_batch_inputs(command.inputs, command.recursive, items, problem, &skipped))
        return refuse(static_cast<int>(Status::cannot_read_input), problem);
    // Skipped entries are told but do not change the exit status.
    for (const SkippedEntry& entry : skipped) {
        print_line("veltrano-convert: skipped " + on_one_line(entry.path) + ": " + entry.reason);
    }
    if (items.empty()) return refuse(kExitNoInput, "no *.mid, *.midi or *.kar file found");
    problem = folder_name_problem(items);
    if (problem.empty()) problem = same_name_problem(items, command.options.output_dir);
    if (!problem.empty()) return refuse(kExitUsage, problem);
    BatchOptions options = command.options;
    // A missing output folder is made, with its parents, as mkdir -p makes it.
    std::string made_reason;
    if (!platform::make_folders(options.output_dir, made_reason)) {
        return refuse(static_cast<int>(Status::cannot_write_file),
                      cannot_write_message(options.output_dir, made_reason));
    }
    // Each file's mdl.bat names its work files by full path, as a single run's does.
    const std::string resolved = platform::canonical_path(options.output_dir);
    if (resolved.empty() || !platform::is_folder(resolved)) {
        return refuse(static_cast<int>(Status::cannot_write_file),
                      cannot_write_message(options.output_dir, "not a folder"));
    }
    options.output_dir = resolved;
    // A report that cannot be written is known before the first file runs.
    std::string reason;
    // An empty list of outcomes writes the header row alone; the full report replaces it after the
    // run.
    if (!command.report_path.empty() &&
        !platform::write_text_file(command.report_path, batch_report({}), reason)) {
        return refuse(static_cast<int>(Status::cannot_write_file),
                      cannot_write_message(command.report_path, reason));
    }

    options.cancel_requested = platform::interrupted;
    BatchProgress progress(items.size(), show_progress);
    const std::vector<FileOutcome> outcomes = run_batch(items, options, progress);
    progress.end();
    int status = batch_exit_status(outcomes);
    if (platform::interrupted()) {
        // Failed files count as finished, only cancelled ones do not: 10 outcomes with 3 cancelled
        // give "after 7 of 10 files".
        std::size_t finished = 0;
        for (const FileOutcome& outcome : outcomes)
            finished += outcome.status != static_cast<int>(Status::cancelled);
        std::fprintf(stderr, "veltrano-convert: %s after %zu of %zu files\n", kMsgCancelled,
                     finished, outcomes.size());
        // As a single run that an interrupt cancelled ends.
        status = platform::interrupt_exit_code(platform::interrupt_signal());
    }
    if (!command.report_path.empty() &&
        !platform::write_text_file(command.report_path, batch_report(outcomes), reason)) {
        print_line(cannot_write_message(command.report_path, reason));
        // A status the batch already has is kept, so a failed report shows in it only when all
        // else went well.
        if (status == 0) status = static_cast<int>(Status::cannot_write_file);
    }
    return status;
}

}  // namespace veltrano
