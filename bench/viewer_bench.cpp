// Opens a file in the listing viewer on the offscreen platform and prints the times a
// user waits: to the first paint, to the last line after Ctrl+End, and for a find of the
// last line's text from the top; then the peak resident memory of the process.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/qt/mdldisp.h"
#include "app/qt/viewer_big_view.h"

using namespace veltrano;

namespace {

std::string peak_memory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return line.substr(6);
    }
    return "?";
}

// Lines of the file and its last line, without an index of its own that would add to
// the peak memory measured.
std::size_t count_lines(const char* path, std::string& last_line, double& megabytes) {
    std::ifstream in(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    std::size_t lines = 0;
    std::uint64_t size = 0;
    std::string current;
    bool open_line = false;
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        size += got;
        for (std::size_t i = 0; i < got; ++i) {
            if (block[i] == '\n') {
                ++lines;
                last_line = current;
                current.clear();
                open_line = false;
            } else if (current.size() < 4096) {
                current += block[i];
                open_line = true;
            }
        }
    }
    if (open_line) {
        ++lines;
        last_line = current;
    }
    if (!last_line.empty() && last_line.back() == '\r') last_line.pop_back();
    megabytes = static_cast<double>(size) / 1e6;
    return lines;
}

void key(QWidget* target, int code, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, code, modifiers);
    QApplication::sendEvent(target, &press);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: veltrano-viewer-bench FILE\n");
        return 64;
    }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::string last_line;
    double megabytes = 0;
    const std::size_t lines = count_lines(argv[1], last_line, megabytes);
    QElapsedTimer clock;
    clock.start();
    Mdldisp* viewer = open_viewer(QString::fromLocal8Bit(argv[1]), nullptr);
    if (viewer == nullptr) return 1;
    BigTextView* view = viewer->big_view();
    if (view == nullptr) {
        std::fprintf(stderr, "%s opens in the editor, not the large-file view\n", argv[1]);
        return 1;
    }
    while (view->paints() == 0)
        QApplication::processEvents();
    const double first_paint_s = static_cast<double>(clock.nsecsElapsed()) / 1e9;

    // Ctrl+End until the last line is in sight: while the lines are still being read,
    // the end moves on, as it would under a user's repeated key.
    clock.restart();
    for (;;) {
        key(view, Qt::Key_End, Qt::ControlModifier);
        const int painted = view->paints();
        view->viewport()->update();
        while (view->paints() == painted)
            QApplication::processEvents();
        if (!viewer->busy() && view->top_line() + view->visible_lines() >= lines) break;
    }
    const double end_s = static_cast<double>(clock.nsecsElapsed()) / 1e9;

    key(view, Qt::Key_Home, Qt::ControlModifier);
    bool done = false;
    bool found = false;
    QObject::connect(viewer, &Mdldisp::find_done, [&](bool hit) {
        done = true;
        found = hit;
    });
    clock.restart();
    viewer->find_next(QString::fromStdString(last_line));
    while (!done)
        QApplication::processEvents();
    const double find_s = static_cast<double>(clock.nsecsElapsed()) / 1e9;

    std::printf("file:              %s (%.1f MB, %zu lines)\n", argv[1], megabytes, lines);
    std::printf("first paint:       %.3f s\n", first_paint_s);
    std::printf("scroll to the end: %.3f s\n", end_s);
    std::printf("find last line:    %.3f s (%s, line %zu of %zu)\n", find_s,
                found ? "found" : "NOT FOUND", viewer->match_line() + 1, lines);
    std::printf("peak memory:      %s\n", peak_memory().c_str());
    return found ? 0 : 1;
}
