// Where the window's start goes: the same steps as `veltrano`'s main, each timed, to the
// window's first paint; one start a process, so that every start is a cold one for
// the process (the system's file cache stays warm). bench/window_start.sh runs it.
//   veltrano-start-bench [--playback-first] [LAUNCH_NS]
// prints "phase ms" lines: before_main (from LAUNCH_NS, the launcher's CLOCK_REALTIME in
// ns, to main: loading the program and its libraries), application, playback, window,
// shown, first_paint, and total from main. With --playback-first the synthesiser is
// made before the window, as the program did before it learned to make it aside.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/playback/fluid_playback.h"
#include "app/playback/starting_playback.h"
#include "app/qt/mdlmenu.h"
#include "platform/file_services.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// Ends the event loop at the window's first paint.
class FirstPaint final : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }
    bool seen = false;
};

}  // namespace

int main(int argc, char** argv) {
    const Clock::time_point start = Clock::now();
    const bool playback_first = argc >= 2 && std::strcmp(argv[1], "--playback-first") == 0;
    if (playback_first) {
        --argc;
        ++argv;
        argv[0] = argv[-1];
    }
    if (argc == 2) {
        const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        std::printf("%-12s %7.2f\n", "before_main",
                    static_cast<double>(now_ns - std::strtoll(argv[1], nullptr, 10)) / 1e6);
    }
    Clock::time_point step = start;
    auto lap = [&step](const char* phase) {
        std::printf("%-12s %7.2f\n", phase, ms_since(step));
        step = Clock::now();
    };
    QApplication app(argc, argv);
    QApplication::setApplicationName("Veltrano");
    lap("application");
    auto make_playback = [] { return std::make_unique<veltrano::FluidPlayback>(); };
    std::unique_ptr<veltrano::Playback> playback;
    if (playback_first) {
        playback = make_playback();
    } else {
        // As the program does: made once the window shows.
        auto starting = std::make_unique<veltrano::StartingPlayback>(make_playback, false);
        veltrano::StartingPlayback* later = starting.get();
        QTimer::singleShot(50, &app, [later] { later->start(); });
        playback = std::move(starting);
    }
    lap("playback");
    veltrano::Mdlmenu window(veltrano::platform::program_folder(), std::move(playback),
                             [] { return std::make_unique<veltrano::FluidPlayback>(); });
    lap("window");
    FirstPaint painted;
    window.installEventFilter(&painted);
    window.show();
    lap("shown");
    app.exec();
    lap("first_paint");
    std::printf("%-12s %7.2f\n", "total", ms_since(start));
    return painted.seen ? 0 : 1;
}
