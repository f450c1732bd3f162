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
#include "job/outputs.h"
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
        veltrano::platform::write_text(veltrano::platform::StandardStream::error,
                                       veltrano::platform::line_clearer());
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

// SIGINT or SIGTERM asks the run to stop, through whichever observer shows it.
class Interruptible final : public veltrano::RunObserver {
  public:
    explicit Interruptible(veltrano::RunObserver& shown) : shown_(shown) {}
    void run_started() override { shown_.run_started(); }
    void set_progress_maximum(float maximum) override { shown_.set_progress_maximum(maximum); }
    void set_progress_value(float value) override { shown_.set_progress_value(value); }
    void run_finished() override { shown_.run_finished(); }
    bool cancel_requested() override { return veltrano::platform::interrupted(); }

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
    veltrano::print_line(veltrano::cannot_write_message(report_path, reason));
    return outcome.status != 0 ? outcome.status
                               : static_cast<int>(veltrano::Status::cannot_write_file);
}

namespace {

// --info: one line per track on standard output.
int print_info(const std::string& input, const veltrano::NoteChoice& choice) {
    const veltrano::FileInfo info = veltrano::read_file_info(input, nullptr, &choice);
    std::fputs(veltrano::cli::info_lines(info).c_str(), stdout);
    if (!info.result.ok()) veltrano::print_line(info.result.message);
    return info.result.status_code();
}

// The work of `command` on the input of `context`, with a progress bar on a terminal
// for a large file; a work that writes the table waits for the sort unless told not to.
int run_work(const veltrano::RunContext& context, const veltrano::BatchCommand& command) {
    veltrano::SilentObserver silent;
    TerminalProgress progress;
    veltrano::platform::FileInfo info;
    const bool show_progress =
        veltrano::platform::is_console(veltrano::platform::StandardStream::error) &&
        veltrano::platform::path_info(context.input_path, info) &&
        info.size_bytes > kProgressFromBytes;
    Interruptible observer(show_progress ? static_cast<veltrano::RunObserver&>(progress) : silent);
    const veltrano::WorkSpec& work = veltrano::work_spec(command.options.work);
    veltrano::JobResult job = work.run(context, observer, command.options.run);
    veltrano::RunResult result = std::move(job.result);
    veltrano::warn_of_empty_choice(context.input_path, command.options.run.choice, result);
    if (work.writes_output(veltrano::Output::table)) {
        if (result.ok() && command.options.wait) {
            progress.show_sorting();
            veltrano::RunResult sorted =
                veltrano::wait_unless_cancelled(job.sort, veltrano::platform::interrupted);
            if (!sorted.ok()) result.fail(sorted.status, std::move(sorted.message));
        }
        progress.sort_done();
    } else {
        progress.end_line();
    }
    if (!result.ok()) {
        veltrano::print_line(result.message);
    } else if (work.tells_warning && !result.warning.empty()) {
        veltrano::print_line(result.warning);
    }
    return exit_code(result, with_report(command.report_path,
                                         veltrano::file_outcome(context.input_path,
                                                                context.work_folder, result)));
}

// One input: checked first, then --info, or the work in the output folder.
int run_single(const veltrano::cli::Options& options) {
    const veltrano::BatchCommand& command = options.command;
    const std::string& input = command.inputs.front();
    // A file named here is the user's explicit choice, hidden or not.
    const std::string problem =
        veltrano::platform::input_problem(input, veltrano::platform::InputChoice::named);
    if (!problem.empty()) {
        // Named as a batch names it, so that a script's log says which file was missing.
        const std::string line = input.empty() ? problem : veltrano::failure_line(input, problem);
        veltrano::print_line(line);
        veltrano::FileOutcome never_ran;
        never_ran.input = input;
        never_ran.status = veltrano::kExitNoInput;
        never_ran.message = problem;
        return with_report(command.report_path, never_ran);
    }
    if (options.mode == veltrano::cli::Mode::info)
        return print_info(input, command.options.run.choice);

    // A missing output folder is made, with its parents, as mkdir -p makes it.
    std::string output_dir = command.options.output_dir;
    std::string reason;
    if (!veltrano::platform::make_folders(output_dir, reason)) {
        veltrano::print_line(veltrano::cannot_write_message(output_dir, reason));
        veltrano::FileOutcome never_ran;
        never_ran.input = input;
        never_ran.status = static_cast<int>(veltrano::Status::cannot_write_file);
        never_ran.message = veltrano::cannot_write_message(output_dir, reason);
        return with_report(command.report_path, never_ran);
    }
    // mdl.bat names the work files by full path, as the window's runs do.
    const std::string resolved = veltrano::platform::canonical_path(output_dir);
    if (!resolved.empty()) output_dir = resolved;
    veltrano::RunContext context;
    veltrano::set_work_folder(context, output_dir);
    context.input_path = input;
    return run_work(context, command);
}

}  // namespace

int main(int argc, char** argv) {
    // A closed standard descriptor would be taken by the next file the run opens, and
    // the sort's redirections would then mix up the work files.
    veltrano::platform::prepare_standard_streams();
    // Before anything else, so that an interrupt never ends a run by the default action,
    // and a limit on the file size gives a status instead of SIGXFSZ.
    veltrano::platform::catch_interrupts();
    veltrano::platform::ignore_file_size_signal();
    namespace cli = veltrano::cli;
    std::vector<std::string> args = veltrano::platform::program_arguments(argc, argv);
    args.erase(args.begin());  // the program's own name
    const cli::Parsed parsed = cli::parse_options(args);
    if (!parsed.ok()) {
        // The error stays in sight: the help is one option away.
        veltrano::print_line("veltrano-convert: " + parsed.error);
        veltrano::print_line(cli::kTryHelp);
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
    if (veltrano::is_batch(options.command))
        return veltrano::run_batch_command(
            options.command,
            veltrano::platform::is_console(veltrano::platform::StandardStream::error));
    return run_single(options);
}
