// The desktop program `veltrano`: the main window, with FILE.mid picked when it is
// named; or with `--view FILE` only the listing viewer on FILE, as a file manager's
// "Open with" starts it.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/playback/fluid_playback.h"
#include "app/playback/starting_playback.h"
#include "app/qt/mdldisp.h"
#include "app/qt/mdlmenu.h"
#include "app/qt/program_icon.h"
#include "platform/file_services.h"
#include "platform/system_process.h"
#include "platform/work_location.h"

namespace {

const char kUsage[] =
    "usage: veltrano [FILE.mid]\n"
    "       veltrano --view FILE\n"
    "Opens the Veltrano window, with FILE.mid picked when it is named; with --view\n"
    "only the listing viewer on FILE.\n"
    "  --view FILE  show FILE (a note table, an event listing) in the viewer\n"
    "  --help       show this text\n"
    "  --version    show the version\n";

// Long enough for the window's first paint.
constexpr int kPlaybackAfterShowMs = 50;

}  // namespace

int main(int argc, char** argv) {
    // Answered before any window: they need no display.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("veltrano " VELTRANO_VERSION);
        return 0;
    }
    // A limit on the file size fails a write with its reason, never ends the window.
    veltrano::platform::ignore_file_size_signal();
    QApplication app(argc, argv);
    QApplication::setWindowIcon(veltrano::program_icon());
    // Message boxes take this name as their title. It is not set as the display name,
    // which Qt would append to the caption.
    QApplication::setApplicationName("Veltrano");
    if (argc >= 2 && std::strcmp(argv[1], "--view") == 0) {
        if (argc != 3) {
            std::fputs(kUsage, stderr);
            return 64;
        }
        if (veltrano::open_viewer(QFile::decodeName(argv[2]), nullptr) == nullptr) return 66;
        return app.exec();
    }
    // Qt has taken its own options out of argv by now.
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fputs(kUsage, stderr);
        return 64;
    }
    // An installed program cannot write beside itself: its work files go to
    // ~/.local/share/Veltrano then.
    const std::string work_folder = veltrano::platform::choose_work_folder(
        veltrano::platform::program_folder(),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString(),
        VELTRANO_INSTALLED_BINDIR);
    // The synthesiser loads its soundfont once the window shows, on a thread of its own:
    // its helper threads would otherwise take the cores the first paint wants.
    auto playback = std::make_unique<veltrano::StartingPlayback>(
        [] { return std::make_unique<veltrano::FluidPlayback>(); }, false);
    veltrano::StartingPlayback* starting = playback.get();
    veltrano::Mdlmenu window(work_folder, std::move(playback),
                             [] { return std::make_unique<veltrano::FluidPlayback>(); });
    window.show();
    QTimer::singleShot(kPlaybackAfterShowMs, &window, [starting] { starting->start(); });
    if (argc == 2) window.pick_file(QFile::decodeName(argv[1]));
    const int code = app.exec();
    // The window has closed: every run has ended, every viewer has had its say. Freeing a
    // large file's notes, the synthesiser and the threads one by one takes a fifth of a
    // second that the system does at once. Only a table on the clipboard needs Qt's own
    // ending, which hands it to the desktop's clipboard keeper.
    if (!QGuiApplication::clipboard()->ownsClipboard()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
