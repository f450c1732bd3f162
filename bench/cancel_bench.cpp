// How fast the window's run stops and how well the window answers meanwhile: converts
// FILE.mid in the real window (offscreen) again and again, clicks "Cancel" once the
// progress bar reaches each PERCENT, and prints the time from the click to the box
// that shows the status, and the longest time the window's event loop did not answer
// during the run (a 1 ms timer pings it). Work files go to a fresh folder.
//   QT_QPA_PLATFORM=offscreen veltrano-cancel-bench FILE.mid [PERCENT...]
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/mdlmenu.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A player that plays nothing: the bench measures the run, not the synthesiser.
class QuietPlayback final : public veltrano::Playback {
  public:
    std::string unavailable_reason() const override { return {}; }
    bool load(const std::string&) override { return true; }
    bool load_bytes(const std::string&) override { return true; }
    void unload() override {}
    void play() override {}
    void pause() override {}
    void stop() override {}
    bool playing() const override { return false; }
    int position_ticks() const override { return 0; }
};

struct Outcome {
    double cancel_ms = -1;  // click to the status box
    double longest_gap_ms = 0;
    double run_ms = 0;
    QString box_text;
};

Outcome cancelled_run(veltrano::Mdlmenu& window, double percent) {
    auto* convert = window.findChild<QPushButton*>("cmdvert");
    auto* bar = window.findChild<QProgressBar*>("prgvertaal");
    Outcome out;
    Clock::time_point last_ping = Clock::now();
    Clock::time_point clicked{};
    bool cancel_clicked = false;
    QTimer ping;
    ping.setInterval(1);
    QObject::connect(&ping, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        if (window.logic().busy())
            out.longest_gap_ms = std::max(out.longest_gap_ms, ms_between(last_ping, now));
        last_ping = now;
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (out.cancel_ms < 0 && cancel_clicked) out.cancel_ms = ms_between(clicked, now);
            out.box_text = box->text();
            box->accept();
            return;
        }
        if (!cancel_clicked && window.logic().busy() && bar->maximum() > 1 &&
            bar->value() >= bar->maximum() * percent / 100) {
            cancel_clicked = true;
            clicked = Clock::now();
            convert->click();
        }
    });
    ping.start();
    const Clock::time_point start = Clock::now();
    last_ping = start;
    convert->click();
    while (window.logic().busy() || out.box_text.isEmpty()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (!window.logic().busy() && out.box_text.isEmpty() &&
            ms_between(start, Clock::now()) > 600000)
            break;
    }
    out.run_ms = ms_between(start, Clock::now());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: veltrano-cancel-bench FILE.mid [PERCENT...]\n");
        return 64;
    }
    std::vector<double> percents;
    for (int i = 2; i < argc; ++i)
        percents.push_back(std::atof(argv[i]));
    if (percents.empty()) percents = {10, 50, 90};
    char folder[] = "/tmp/veltrano-cancel-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    veltrano::Mdlmenu window(std::string(folder) + "/", std::make_unique<QuietPlayback>());
    window.show();
    window.pick_file(QString::fromLocal8Bit(argv[1]));
    int failures = 0;
    for (const double percent : percents) {
        const Outcome out = cancelled_run(window, percent);
        std::printf(
            "cancel at %3.0f %%: box after %6.1f ms (\"%s\"), window unanswered at most "
            "%5.1f ms, run %6.0f ms\n",
            percent, out.cancel_ms, qPrintable(out.box_text), out.longest_gap_ms, out.run_ms);
        if (out.box_text != "Conversion cancelled") ++failures;
    }
    for (const char* name : {"RES_FILE.TXT", "mdl.bat", "mdl1.tra"})
        std::remove((std::string(folder) + "/" + name).c_str());
    rmdir(folder);
    return failures == 0 ? 0 : 1;
}
