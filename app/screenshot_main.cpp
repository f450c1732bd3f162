// Saves a picture of the main window as it first appears, for checking its layout:
//   veltrano-screenshot OUT.png
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

#include "file_services.h"
#include "fluid_playback.h"
#include "mdlmenu.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: veltrano-screenshot OUT.png\n");
        return 2;
    }
    QApplication::setApplicationName("Veltrano");
    veltrano::Mdlmenu window(veltrano::platform::program_folder(),
                             std::make_unique<veltrano::FluidPlayback>());
    window.show();
    int status = 1;
    // Once the window has been laid out and painted.
    QTimer::singleShot(500, &window, [&] {
        status = window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}
