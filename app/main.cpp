// The desktop program `veltrano`: the main window and nothing else.
#include <QApplication>

#include "fluid_playback.h"
#include "mdlmenu.h"
#include "file_services.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Message boxes take this name as their title. It is not set as the display name,
    // which Qt would append to the caption.
    QApplication::setApplicationName("Veltrano");
    veltrano::Mdlmenu window(veltrano::platform::program_folder(),
                             std::make_unique<veltrano::FluidPlayback>());
    window.show();
    return app.exec();
}
