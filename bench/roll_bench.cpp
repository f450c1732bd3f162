// How long the piano roll takes to draw a run's notes: converts FILE.mid with the roll
// gathering its notes, then paints the roll at its size in the window, seen whole and
// zoomed in, and prints milliseconds a paint; and how long a pick's preview (tracks and
// notes) and a change of the choice take before the roll can show. Run on the offscreen platform:
//   QT_QPA_PLATFORM=offscreen veltrano-roll-bench FILE.mid [PAINTS]
#include <unistd.h>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWheelEvent>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/core/layout.h"
#include "app/core/menu_logic.h"
#include "app/core/note_roll.h"
#include "app/qt/piano_roll.h"
#include "job/run_context.h"
#include "job/run_job.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    // A double duration keeps the fractions of a millisecond.
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Returns the mean over all paints, which must be at least 1. The image is made before the clock
// starts, so its allocation isn't counted.
double ms_per_paint(veltrano::PianoRoll& roll, int paints) {
    QImage image(roll.size(), QImage::Format_ARGB32_Premultiplied);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < paints; ++i)
        roll.render(&image);
    return ms_since(start) / paints;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before the argument count is tested because QApplication takes Qt's own options out of
    // argc and argv.
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: veltrano-roll-bench FILE.mid [PAINTS]\n");
        return 64;
    }
    // atoi gives 0 for text that is no number; the floor of 1 keeps the division in ms_per_paint
    // valid.
    const int paints = argc == 3 ? std::max(1, std::atoi(argv[2])) : 50;
    // A writable array, since mkdtemp fills in the X's in place.
    char folder[] = "/tmp/veltrano-roll-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    veltrano::RunContext context;
    veltrano::set_work_folder(context, folder);
    context.input_path = argv[1];

    veltrano::RollNotes notes;
    veltrano::RunOptions options;
    // The run fills this object through the pointer, so notes must outlive it.
    options.notes = &notes;
    veltrano::SilentObserver silent;
    Clock::time_point start = Clock::now();
    veltrano::JobResult job = veltrano::run_conversion(context, silent, options);
    // Taken before the wait, so time spent only waiting for the sort is left out. The wait itself
    // must come before the work files are removed.
    const double run_ms = ms_since(start);
    job.sort.wait();
    if (!job.result.ok()) {
        std::fprintf(stderr, "%s\n", job.result.message.c_str());
        return 1;
    }
    start = Clock::now();
    notes.finish();
    const double finish_ms = ms_since(start);
    // rmdir removes only an empty folder, so the files go first; one that doesn't exist is simply
    // passed over.
    for (const char* name : {"RES_FILE.TXT", "mdl.bat", "mdl1.tra"})
        std::remove((std::string(folder) + "/" + name).c_str());
    rmdir(folder);

    veltrano::PianoRoll roll;
    // Takes the roll's size from the window's layout table, so that the paints cover as many
    // pixels as they would there.
    for (const veltrano::ControlPlace& place : veltrano::kResultPlaces) {
        if (std::string(place.name) == "picRoll")
            roll.resize(veltrano::to_pixels(place.width), veltrano::to_pixels(place.height));
    }
    roll.show_notes(&notes);
    std::printf("notes %lld, keys %d-%d, length %.1f s\n", static_cast<long long>(notes.size()),
                notes.lowest_key(), notes.highest_key(), notes.last_end_ms() / 1000.0);
    std::printf("run with the roll's notes %.0f ms, rows sorted %.0f ms, roll memory %.1f MiB\n",
                run_ms, finish_ms, static_cast<double>(notes.bytes()) / (1 << 20));
    std::printf("paint %dx%d, whole piece: %.2f ms\n", roll.width(), roll.height(),
                ms_per_paint(roll, paints));
    // Each wheel step shows 0.8 times the time.
    const QPointF middle(roll.width() / 2.0, roll.height() / 2.0);
    // Ten steps leave 0.8^10, about 11% of the time, twenty about 1.2% and thirty about 0.12%,
    // unless the view sets a limit. Each round uses a fresh roll, so the steps don't add up.
    for (int steps : {10, 20, 30}) {
        veltrano::PianoRoll zoomed;
        zoomed.resize(roll.size());
        zoomed.show_notes(&notes);
        // Qt counts 120 units a wheel notch, so ten steps arrive as one event of 1200. sendEvent
        // delivers it before returning, so the view read below is already zoomed.
        QWheelEvent wheel(middle, middle, {}, {0, 120 * steps}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&zoomed, &wheel);
        std::printf("paint zoomed in %d steps (%.1f s across): %.2f ms\n", steps,
                    zoomed.view().ms_per_pixel * zoomed.plot_rect().width() / 1000.0,
                    ms_per_paint(zoomed, paints));
    }
    veltrano::PreviewRequest pick;
    pick.input_path = argv[1];
    pick.read_info = true;
    start = Clock::now();
    const veltrano::PreviewOutcome picked = veltrano::run_preview_request(pick, silent);
    // Stored now because start is set again for the second preview.
    const double pick_ms = ms_since(start);
    veltrano::PreviewRequest change;
    change.input_path = argv[1];
    // read_info keeps its default here, unlike in the pick above.
    change.choice.skip_drums = true;
    change.choice.top_voice = true;
    start = Clock::now();
    const veltrano::PreviewOutcome changed = veltrano::run_preview_request(change, silent);
    std::printf(
        "preview of a pick (tracks, notes, rows) %.0f ms; of a change to skip drums "
        "and top voice %.0f ms (%lld notes)\n",
        pick_ms, ms_since(start), static_cast<long long>(changed.notes.size()));
    // A failed pick is reported, but the exit code stays 0.
    if (!picked.result.ok()) std::fprintf(stderr, "%s\n", picked.result.message.c_str());
    // The process's peak, Qt's libraries and the run's buffers included.
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    // Where /proc can't be opened the loop is skipped and no peak is printed.
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        // rfind from position 0 tests only the start of the line. The line keeps its own newline,
        // so the format has none.
        if (std::string(line).rfind("VmHWM:", 0) == 0) std::printf("peak memory %s", line + 6);
    }
    if (status != nullptr) std::fclose(status);
    return 0;
}
