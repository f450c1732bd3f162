// The desktop program `veltrano`: the main window, with FILE.mid picked when it is
// named on the command line.
#include <QApplication>
#include <QStandardPaths>
#include <cstdio>

#include "file_services.h"
#include "fluid_playback.h"
#include "mdlmenu.h"
#include "work_location.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Message boxes take this name as their title. It is not set as the display name,
    // which Qt would append to the caption.
    QApplication::setApplicationName("Veltrano");
    if (argc > 2) {
        std::fprintf(stderr, "usage: veltrano [FILE.mid]\n");
        return 64;
    }
    // An installed program cannot write beside itself: its work files go to
    // ~/.local/share/Veltrano then.
    const std::string work_folder = veltrano::choose_work_folder(
        veltrano::platform::program_folder(),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString(),
        VELTRANO_INSTALLED_BINDIR);
    veltrano::Mdlmenu window(work_folder, std::make_unique<veltrano::FluidPlayback>(),
                             [] { return std::make_unique<veltrano::FluidPlayback>(); });
    window.show();
    if (argc == 2) window.pick_file(QString::fromLocal8Bit(argv[1]));
    return app.exec();
}
