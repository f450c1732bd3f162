// What the roll of a picked file holds: runs the preview of FILE.mid as the window's
// pick does (the tracks, then the notes into the roll), and prints the notes, the
// roll's bytes a note, and the process's resident and peak memory after it:
//   veltrano-roll-memory-bench FILE.mid
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/core/preview.h"
#include "platform/system_process.h"

namespace {

// A line of /proc/self/status, such as "VmRSS:", in kB; -1 where there is none.
long status_kb(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, std::strlen(field)) == 0)
            kb = std::strtol(line + std::strlen(field), nullptr, 10);
    }
    std::fclose(status);
    return kb;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: veltrano-roll-memory-bench FILE.mid\n");
        return 64;
    }
    // As the window's host does.
    veltrano::platform::map_large_blocks_apart();
    const long before_kb = status_kb("VmRSS:");
    veltrano::PreviewRequest pick;
    pick.input_path = argv[1];
    pick.read_info = true;
    veltrano::SilentObserver silent;
    const veltrano::PreviewOutcome picked = veltrano::run_preview_request(pick, silent);
    if (!picked.result.ok()) std::fprintf(stderr, "%s\n", picked.result.message.c_str());
    const long long notes = picked.notes.size();
    std::printf(
        "notes %lld, roll %.1f MiB, %.2f bytes a note\n", notes,
        static_cast<double>(picked.notes.bytes()) / (1 << 20),
        notes > 0 ? static_cast<double>(picked.notes.bytes()) / static_cast<double>(notes) : 0.0);
    std::printf("resident before %ld kB, after the pick %ld kB, peak %ld kB\n", before_kb,
                status_kb("VmRSS:"), status_kb("VmHWM:"));
    return picked.result.ok() ? 0 : 1;
}
