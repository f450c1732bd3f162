// veltrano-convert: one conversion run, or one event listing, from the command line, for
// scripts and batches.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file_services.h"
#include "interrupt.h"
#include "listing_job.h"
#include "run_job.h"

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitNoInput = 66;
constexpr long long kProgressFromBytes = 4LL * 1024 * 1024;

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

// SIGINT or SIGTERM asks the run to stop, through whichever observer shows it.
class Interruptible final : public veltrano::RunObserver {
  public:
    explicit Interruptible(veltrano::RunObserver& shown) : shown_(shown) {}
    void run_started() override { shown_.run_started(); }
    void set_progress_maximum(float maximum) override { shown_.set_progress_maximum(maximum); }
    void set_progress_value(float value) override { shown_.set_progress_value(value); }
    void run_finished() override { shown_.run_finished(); }
    bool cancel_requested() override { return veltrano::platform::interrupt_signal() != 0; }

  private:
    veltrano::RunObserver& shown_;
};

// Waits for the sort, stopping it when an interrupt comes first.
veltrano::RunResult wait_for_sort(veltrano::SortJob& sort) {
    constexpr std::chrono::milliseconds kLookEvery{2};
    while (!sort.wait_for(kLookEvery)) {
        if (veltrano::platform::interrupt_signal() != 0) {
            sort.cancel();
            break;
        }
    }
    return sort.wait();
}

// A cancelled run ends as the interrupt that cancelled it would have ended it.
int exit_code(const veltrano::RunResult& result) {
    if (result.status == veltrano::Status::cancelled)
        return veltrano::platform::interrupt_exit_code(veltrano::platform::interrupt_signal());
    return result.status_code();
}

// A closed standard descriptor would be taken by the next file the run opens, and the
// sort's redirections would then mix up the work files.
void open_missing_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDWR) != fd) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    open_missing_standard_descriptors();
    std::string output_dir = ".";
    std::string input;
    bool wait = true;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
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
        } else if (arg == "--output-dir" && i + 1 < argc) {
            output_dir = argv[++i];
        } else if (arg.rfind("--output-dir=", 0) == 0) {
            output_dir = arg.substr(13);
        } else if (arg == "--") {
            if (i + 1 < argc && input.empty()) input = argv[++i];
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
    char resolved[PATH_MAX];
    if (realpath(output_dir.c_str(), resolved) != nullptr) output_dir = resolved;

    veltrano::RunContext context;
    veltrano::set_work_folder(context, output_dir);
    context.input_path = input;

    veltrano::SilentObserver silent;
    TerminalProgress progress;
    struct stat info {};
    const bool show_progress = isatty(STDERR_FILENO) && stat(input.c_str(), &info) == 0 &&
                               info.st_size > kProgressFromBytes;
    Interruptible observer(show_progress ? static_cast<veltrano::RunObserver&>(progress) : silent);
    veltrano::platform::catch_interrupts();
    if (list) {
        // The listing says all; even the time-wrap warning stands in it.
        const veltrano::RunResult listed = veltrano::run_listing(context, observer);
        progress.end_line();
        if (listed.ok()) return 0;
        std::fprintf(stderr, "%s\n", listed.message.c_str());
        return exit_code(listed);
    }
    veltrano::JobResult job = veltrano::run_conversion(context, observer);
    veltrano::RunResult result = std::move(job.result);
    if (result.ok() && wait) {
        progress.show_sorting();
        veltrano::RunResult sorted = wait_for_sort(job.sort);
        if (!sorted.ok()) result = std::move(sorted);
    }
    progress.sort_done();
    if (!result.ok()) {
        std::fprintf(stderr, "%s\n", result.message.c_str());
        return exit_code(result);
    }
    if (!result.warning.empty()) std::fprintf(stderr, "%s\n", result.warning.c_str());
    return 0;
}
