// veltrano-convert: one conversion run from the command line, for scripts and batches.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mdlmods.h"
#include "run.h"
#include "sort_step.h"

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitNoInput = 66;
constexpr long long kProgressFromBytes = 4LL * 1024 * 1024;

const char kUsage[] =
    "usage: veltrano-convert [--output-dir DIR] [--no-wait] FILE.mid\n"
    "Writes the note table of FILE.mid to DIR/RES_FILE.TXT, DIR/mdl.bat and, sorted,\n"
    "DIR/mdl1.tra (DIR defaults to the current directory).\n"
    "  --output-dir DIR  where the three work files go\n"
    "  --no-wait         return without waiting for the sort to finish mdl1.tra\n"
    "  --help            show this text\n"
    "  --version         show the version\n";

// A text progress bar on a terminal, redrawn only when the percentage moves.
class TerminalProgress final : public veltrano::RunObserver {
  public:
    void set_progress_maximum(float maximum) override { maximum_ = maximum; }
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
    void show_busy_pointer() override {}
    void show_normal_pointer() override {
        if (shown_ >= 0) std::fputs("\n", stderr);
    }

  private:
    float maximum_ = 0;
    int shown_ = -1;
};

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
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::puts("veltrano-convert " VELTRANO_VERSION);
            return 0;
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
    if (!veltrano::mdlmods::file_exists(input)) {
        std::fputs("Input file does not exist\n", stderr);
        return kExitNoInput;
    }

    // mdl.bat names the work files by full path, as the window's runs do.
    char resolved[PATH_MAX];
    if (realpath(output_dir.c_str(), resolved) != nullptr) output_dir = resolved;

    veltrano::RunContext context;
    veltrano::set_program_folder(context, output_dir);
    context.input_path = input;

    veltrano::SilentObserver silent;
    TerminalProgress progress;
    struct stat info {};
    const bool show_progress = isatty(STDERR_FILENO) && stat(input.c_str(), &info) == 0 &&
                               info.st_size > kProgressFromBytes;
    const pid_t sort_pid = veltrano::run_conversion(
        context, show_progress ? static_cast<veltrano::RunObserver&>(progress) : silent);
    if (context.status_code != 0) {
        std::fprintf(stderr, "%s\n", context.status_message.c_str());
        return context.status_code;
    }
    if (!context.warning.empty()) std::fprintf(stderr, "%s\n", context.warning.c_str());
    if (wait && !veltrano::wait_for_sort(sort_pid)) {
        std::fprintf(stderr, "Sort failed: %s is incomplete\n", context.sorted_file_path.c_str());
        return 12;
    }
    return 0;
}
