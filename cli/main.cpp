// veltrano-convert: one conversion run, or one event listing, from the command line, for
// scripts and batches.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file_services.h"
#include "listing_job.h"
#include "run_job.h"
#include "system_file.h"
#include "system_process.h"

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitNoInput = 66;
constexpr std::uint64_t kProgressFromBytes = 4ULL * 1024 * 1024;

const char kUsage[] =
    "usage: veltrano-convert [--output-dir DIR] [--no-wait] FILE.mid\n"
    "       veltrano-convert --list [--output-dir DIR] FILE.mid\n"
    "Writes the note table of FILE.mid to DIR/RES_FILE.TXT, DIR/mdl.bat and, sorted,\n"
    "DIR/mdl1.tra (DIR defaults to the current directory). With --list it writes\n"
    "instead DIR/##mdl.lst, one line for every event of FILE.mid as the conversion\n"
    "reads it (offset in hex, chunk, ticks, ms, kind, the event, the note record a\n"
    "note-off finishes), and last the run's status; no work file is touched.\n"
    "  --list            write the event listing DIR/##mdl.lst instead of converting\n"
    "  --output-dir DIR  where the three work files, or the listing, go\n"
    "  --no-wait         return without waiting for the sort to finish mdl1.tra\n"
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

int main(int argc, char** argv) {
    // A closed standard descriptor would be taken by the next file the run opens, and
    // the sort's redirections would then mix up the work files.
    veltrano::platform::prepare_standard_streams();
    const std::vector<std::string> args = veltrano::platform::program_arguments(argc, argv);
    std::string output_dir = ".";
    std::string input;
    bool wait = true;
    bool list = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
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
        } else if (arg == "--output-dir" && i + 1 < args.size()) {
            output_dir = args[++i];
        } else if (arg.rfind("--output-dir=", 0) == 0) {
            output_dir = arg.substr(13);
        } else if (arg == "--") {
            if (i + 1 < args.size() && input.empty()) input = args[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "veltrano-convert: unknown option %s\n%s", arg.c_str(), kUsage);
            return kExitUsage;
        } else if (input.empty()) {
            input = arg;
        } else {
            std::fputs(kUsage, stderr);
            return kExitUsage;
        }
    }
    if (input.empty()) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    // A file named here is the user's explicit choice, hidden or not.
    const std::string problem =
        veltrano::platform::input_problem(input, veltrano::platform::InputChoice::named);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return kExitNoInput;
    }

    // mdl.bat names the work files by full path, as the window's runs do.
    const std::string resolved = veltrano::platform::canonical_path(output_dir);
    if (!resolved.empty()) output_dir = resolved;

    veltrano::RunContext context;
    veltrano::set_program_folder(context, output_dir);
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
        if (listed.ok()) return 0;
        std::fprintf(stderr, "%s\n", listed.message.c_str());
        return listed.status_code();
    }
    veltrano::JobResult job = veltrano::run_conversion(context, observer);
    veltrano::RunResult result = std::move(job.result);
    if (result.ok() && wait) {
        progress.show_sorting();
        veltrano::RunResult sorted = job.sort.wait();
        if (!sorted.ok()) result = std::move(sorted);
    }
    progress.sort_done();
    if (!result.ok()) {
        std::fprintf(stderr, "%s\n", result.message.c_str());
        return result.status_code();
    }
    if (!result.warning.empty()) std::fprintf(stderr, "%s\n", result.warning.c_str());
    return 0;
}
