// veltrano-convert: one conversion run, or one event listing, from the command line, for
// scripts and batches.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "batch_command.h"
#include "batch_report.h"
#include "file_services.h"
#include "listing_job.h"
#include "output_file.h"
#include "run_job.h"
#include "system_file.h"
#include "system_process.h"

namespace {

constexpr int kExitUsage = 64;
constexpr std::uint64_t kProgressFromBytes = 4ULL * 1024 * 1024;

const char kUsage[] =
    "usage: veltrano-convert [--output-dir DIR] [--no-wait] FILE.mid\n"
    "       veltrano-convert --list [--output-dir DIR] FILE.mid\n"
    "       veltrano-convert [OPTIONS] --output-dir DIR [--recursive] [--jobs N]\n"
    "                        [--report FILE.csv] FILE.mid|FOLDER...\n"
    "Writes the note table of FILE.mid to DIR/RES_FILE.TXT, DIR/mdl.bat and, sorted,\n"
    "DIR/mdl1.tra (DIR defaults to the current directory). With --list it writes\n"
    "instead DIR/##mdl.lst, one line for every event of FILE.mid as the conversion\n"
    "reads it (offset in hex, chunk, ticks, ms, kind, the event, the note record a\n"
    "note-off finishes), and last the run's status; no work file is touched.\n"
    "  --list            write the event listing DIR/##mdl.lst instead of converting\n"
    "  --output-dir DIR  where the three work files, or the listing, go\n"
    "  --no-wait         return without waiting for the sort to finish mdl1.tra\n"
    "Two or more inputs, or --recursive, make a batch: each FILE goes into DIR/NAME/,\n"
    "NAME being its file name without the extension, with every option above.\n"
    "  --recursive       take the *.mid, *.midi and *.kar files of each FOLDER and below\n"
    "  --jobs N          run N files at once (default: the number of cores)\n"
    "  --report FILE.csv write one row per input: file, folder, status, message,\n"
    "                    notes written, commented, left out, length in ms\n"
    "  --help            show this text\n"
    "  --version         show the version\n";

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

}  // namespace

// A whole number from 1 to 4096, else 0.
int jobs_value(const std::string& text) {
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int jobs = std::atoi(text.c_str());
    return jobs <= 4096 ? jobs : 0;
}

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
    const std::vector<std::string> args = veltrano::platform::program_arguments(argc, argv);
    const std::size_t count = args.size();
    std::string output_dir = ".";
    std::string input;
    bool wait = true;
    bool list = false;
    veltrano::BatchCommand batch;
    for (std::size_t i = 1; i < count; ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::puts("veltrano-convert " VELTRANO_VERSION);
            return 0;
        } else if (arg == "--list") {
            list = true;
        } else if (arg == "--no-wait") {
            wait = false;
        } else if (arg == "--output-dir" && i + 1 < count) {
            output_dir = args[++i];
            batch.has_output_dir = true;
        } else if (arg.rfind("--output-dir=", 0) == 0) {
            output_dir = arg.substr(13);
            batch.has_output_dir = true;
        } else if (arg == "--recursive") {
            batch.recursive = true;
        } else if ((arg == "--jobs" && i + 1 < count) || arg.rfind("--jobs=", 0) == 0) {
            const std::string value = arg == "--jobs" ? args[++i] : arg.substr(7);
            batch.options.jobs = jobs_value(value);
            if (batch.options.jobs == 0) {
                std::fprintf(stderr, "veltrano-convert: --jobs takes 1 to 4096, not %s\n",
                             value.c_str());
                return kExitUsage;
            }
        } else if (arg == "--report" && i + 1 < count) {
            batch.report_path = args[++i];
        } else if (arg.rfind("--report=", 0) == 0) {
            batch.report_path = arg.substr(9);
        } else if (arg == "--") {
            for (++i; i < count; ++i)
                batch.inputs.push_back(args[i]);
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "veltrano-convert: unknown option %s\n%s", arg.c_str(), kUsage);
            return kExitUsage;
        } else {
            batch.inputs.push_back(arg);
        }
    }
    if (batch.inputs.empty()) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    if (veltrano::is_batch(batch)) {
        batch.options.output_dir = output_dir;
        batch.options.list = list;
        batch.options.wait = wait;
        return veltrano::run_batch_command(
            batch, veltrano::platform::is_console(veltrano::platform::StandardStream::error));
    }
    input = batch.inputs.front();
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

    veltrano::SilentObserver silent;
    TerminalProgress progress;
    veltrano::platform::FileInfo info;
    const bool show_progress =
        veltrano::platform::is_console(veltrano::platform::StandardStream::error) &&
        veltrano::platform::path_info(input, info) && info.size_bytes > kProgressFromBytes;
    veltrano::RunObserver& observer =
        show_progress ? static_cast<veltrano::RunObserver&>(progress) : silent;
    if (list) {
        // The listing says all; even the time-wrap warning stands in it.
        const veltrano::RunResult listed = veltrano::run_listing(context, observer);
        progress.end_line();
        if (!listed.ok()) std::fprintf(stderr, "%s\n", listed.message.c_str());
        return with_report(batch.report_path,
                           veltrano::file_outcome(input, context.work_folder, listed));
    }
    veltrano::JobResult job = veltrano::run_conversion(context, observer);
    veltrano::RunResult result = std::move(job.result);
    if (result.ok() && wait) {
        progress.show_sorting();
        veltrano::RunResult sorted = job.sort.wait();
        if (!sorted.ok()) result.fail(sorted.status, std::move(sorted.message));
    }
    progress.sort_done();
    if (!result.ok()) {
        std::fprintf(stderr, "%s\n", result.message.c_str());
    } else if (!result.warning.empty()) {
        std::fprintf(stderr, "%s\n", result.warning.c_str());
    }
    return with_report(batch.report_path,
                       veltrano::file_outcome(input, context.work_folder, result));
}
