// Saves a picture of the main window, for checking its layout: as it first appears,
// or after converting FILE.mid, with the roll and the summary of the run:
//   veltrano-screenshot OUT.png [FILE.mid]
#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "app/playback/fluid_playback.h"
#include "app/qt/mdlmenu.h"
#include "platform/file_services.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: veltrano-screenshot OUT.png [FILE.mid]\n");
        return 2;
    }
    // A missing file would stop the picture at its modal message box.
    if (argc == 3 && !veltrano::platform::is_regular_file(argv[2])) {
        std::fprintf(stderr, "veltrano-screenshot: %s: no such file\n", argv[2]);
        return 2;
    }
    QApplication::setApplicationName("Veltrano");
    veltrano::Mdlmenu window(veltrano::platform::program_folder(),
                             std::make_unique<veltrano::FluidPlayback>());
    window.show();
    if (argc == 3) {
        window.pick_file(QString::fromLocal8Bit(argv[2]));
        QTimer::singleShot(100, &window, [&] {
            if (auto* convert = window.findChild<QPushButton*>("cmdvert")) convert->click();
        });
    }
    int status = 1;
    // Once the window has been laid out and painted.
    QTimer::singleShot(700, &window, [&] {
        status = window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}
