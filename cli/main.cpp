// veltrano-convert: one conversion run, one event listing, or a file's tracks, from the
// command line, for scripts and batches.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/batch_command.h"
#include "cli/batch_report.h"
#include "cli/info_text.h"
#include "cli/options.h"
#include "job/listing_job.h"
#include "job/preview_job.h"
#include "job/run_job.h"
#include "platform/file_services.h"
#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "platform/system_file.h"
#include "platform/system_process.h"

namespace {

constexpr std::uint64_t kProgressFromBytes = 4ULL * 1024 * 1024;

// A text progress bar on a terminal, redrawn only when the percentage moves.
class TerminalProgress final : public veltrano::RunObserver {
  public:
    void set_progress_maximum(float maximum) override { maximum_ = maximum; }
    // Once the bar is full the sort may still run; the line says so until it is done.
    void show_sorting() {
        if (shown_ < 0) return;
        std::fputs(" sorting...", stderr);
        sorting_ = true;
    }
    // The sort is over: its line is cleared.
    void sort_done() {
        if (!sorting_) return end_line();
        std::fputs("\r\033[K", stderr);
        sorting_ = false;
        shown_ = -1;
    }
    void end_line() {
        if (shown_ >= 0) std::fputs("\n", stderr);
        shown_ = -1;
    }
    void set_progress_value(float value) override {
        if (maximum_ <= 0) return;
        const int percent = static_cast<int>(100.0 * value / maximum_);
        if (percent == shown_) return;
        shown_ = percent;
        char bar[41];
        std::memset(bar, ' ', 40);
        std::memset(bar, '#', static_cast<std::size_t>(percent * 40 / 100));
        bar[40] = '\0';
        std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
    }

  private:
    float maximum_ = 0;
    int shown_ = -1;
    bool sorting_ = false;
};

bool interrupted() {
    return veltrano::platform::interrupt_signal() != 0;
}

// SIGINT or SIGTERM asks the run to stop, through whichever observer shows it.
class Interruptible final : public veltrano::RunObserver {
  public:
    explicit Interruptible(veltrano::RunObserver& shown) : shown_(shown) {}
    void run_started() override { shown_.run_started(); }
    void set_progress_maximum(float maximum) override { shown_.set_progress_maximum(maximum); }
    void set_progress_value(float value) override { shown_.set_progress_value(value); }
    void run_finished() override { shown_.run_finished(); }
    bool cancel_requested() override { return interrupted(); }

  private:
    veltrano::RunObserver& shown_;
};

// A cancelled run ends as the interrupt that cancelled it would have ended it.
int exit_code(const veltrano::RunResult& result, int code) {
    if (result.status != veltrano::Status::cancelled) return code;
    return veltrano::platform::interrupt_exit_code(veltrano::platform::interrupt_signal());
}

}  // namespace

// The row of a single run's report, written as a batch writes its rows.
int with_report(const std::string& report_path, const veltrano::FileOutcome& outcome) {
    if (report_path.empty()) return outcome.status;
    std::string reason;
    if (veltrano::platform::write_text_file(report_path, veltrano::batch_report({outcome}), reason))
        return outcome.status;
    std::fprintf(stderr, "%s\n", veltrano::cannot_write_message(report_path, reason).c_str());
    return outcome.status != 0 ? outcome.status
                               : static_cast<int>(veltrano::Status::cannot_write_file);
}

int main(int argc, char** argv) {
    // A closed standard descriptor would be taken by the next file the run opens, and
    // the sort's redirections would then mix up the work files.
    veltrano::platform::prepare_standard_streams();
    namespace cli = veltrano::cli;
    std::vector<std::string> args = veltrano::platform::program_arguments(argc, argv);
    args.erase(args.begin());  // the program's own name
    const cli::Parsed parsed = cli::parse_options(args);
    if (!parsed.ok()) {
        std::fprintf(stderr, "veltrano-convert: %s\n%s", parsed.error.c_str(), cli::kUsage);
        return cli::kExitUsage;
    }
    const cli::Options& options = parsed.options;
    if (options.mode == cli::Mode::help) {
        std::fputs(cli::kUsage, stdout);
        return 0;
    }
    if (options.mode == cli::Mode::version) {
        std::puts("veltrano-convert " VELTRANO_VERSION);
        return 0;
    }
    std::string output_dir = options.output_dir;
    veltrano::BatchCommand batch;
    batch.inputs = options.inputs;
    batch.recursive = options.recursive;
    batch.has_output_dir = options.has_output_dir;
    batch.report_path = options.report_path;
    batch.options.jobs = options.jobs;
    batch.options.run.choice = options.choice;
    if (veltrano::is_batch(batch)) {
        batch.options.output_dir = output_dir;
        batch.options.list = options.mode == cli::Mode::list;
        batch.options.wait = options.wait;
        return veltrano::run_batch_command(
            batch, veltrano::platform::is_console(veltrano::platform::StandardStream::error));
    }
    const std::string input = batch.inputs.front();
    // A file named here is the user's explicit choice, hidden or not.
    const std::string problem =
        veltrano::platform::input_problem(input, veltrano::platform::InputChoice::named);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        veltrano::FileOutcome never_ran;
        never_ran.input = input;
        never_ran.status = veltrano::kExitNoInput;
        never_ran.message = problem;
        return with_report(batch.report_path, never_ran);
    }

    // mdl.bat names the work files by full path, as the window's runs do.
    const std::string resolved = veltrano::platform::canonical_path(output_dir);
    if (!resolved.empty()) output_dir = resolved;

    veltrano::RunContext context;
    veltrano::set_work_folder(context, output_dir);
    context.input_path = input;

    if (options.mode == cli::Mode::info) {
        const veltrano::FileInfo info = veltrano::read_file_info(input, nullptr, &options.choice);
        std::fputs(cli::info_lines(info).c_str(), stdout);
        if (!info.result.ok()) std::fprintf(stderr, "%s\n", info.result.message.c_str());
        return info.result.status_code();
    }

    veltrano::SilentObserver silent;
    TerminalProgress progress;
    veltrano::platform::FileInfo info;
    const bool show_progress =
        veltrano::platform::is_console(veltrano::platform::StandardStream::error) &&
        veltrano::platform::path_info(input, info) && info.size_bytes > kProgressFromBytes;
    Interruptible observer(show_progress ? static_cast<veltrano::RunObserver&>(progress) : silent);
    veltrano::platform::catch_interrupts();
    if (options.mode == cli::Mode::list) {
        // The listing says all; even the time-wrap warning stands in it.
        const veltrano::RunResult listed = veltrano::run_listing(context, observer, options.choice);
        progress.end_line();
        if (!listed.ok()) std::fprintf(stderr, "%s\n", listed.message.c_str());
        return exit_code(listed,
                         with_report(batch.report_path,
                                     veltrano::file_outcome(input, context.work_folder, listed)));
    }
    veltrano::RunOptions run_options;
    run_options.choice = options.choice;
    veltrano::JobResult job = veltrano::run_conversion(context, observer, run_options);
    veltrano::RunResult result = std::move(job.result);
    if (result.ok() && options.wait) {
        progress.show_sorting();
        veltrano::RunResult sorted = veltrano::wait_unless_cancelled(job.sort, interrupted);
        if (!sorted.ok()) result.fail(sorted.status, std::move(sorted.message));
    }
    progress.sort_done();
    if (!result.ok()) {
        std::fprintf(stderr, "%s\n", result.message.c_str());
    } else if (!result.warning.empty()) {
        std::fprintf(stderr, "%s\n", result.warning.c_str());
    }
    return exit_code(
        result,
        with_report(batch.report_path, veltrano::file_outcome(input, context.work_folder, result)));
}
