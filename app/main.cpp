// The desktop program `veltrano`: the main window, or with `--view FILE` only the
// listing viewer on FILE, as a file manager's "Open with" starts it.
#include <QApplication>
#include <QFile>
#include <cstdio>
#include <cstring>

#include "fluid_playback.h"
#include "mdldisp.h"
#include "mdlmenu.h"
#include "mdlmods.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Message boxes take this name as their title. It is not set as the display name,
    // which Qt would append to the caption.
    QApplication::setApplicationName("Veltrano");
    if (argc >= 2 && std::strcmp(argv[1], "--view") == 0) {
        if (argc != 3) {
            std::fprintf(stderr, "usage: veltrano [--view FILE]\n");
            return 64;
        }
        if (veltrano::open_viewer(QFile::decodeName(argv[2]), nullptr) == nullptr) return 66;
        return app.exec();
    }
    veltrano::Mdlmenu window(veltrano::mdlmods::program_folder(),
                             std::make_unique<veltrano::FluidPlayback>());
    window.show();
    return app.exec();
}
