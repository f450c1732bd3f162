// Saves a picture of the main window, for checking its layout: as it first appears,
// or after converting FILE.mid, with the roll and the summary of the run:
//   veltrano-screenshot OUT.png [FILE.mid] [--size WxH] [--only-track N] [--hover]
// --size resizes the window first; --only-track N chooses track N alone in the notes
// dialog before the conversion; --hover points at the plain note nearest the middle of
// the roll and pictures the whole screen, so that its tooltip shows (X11 only).
#include <QApplication>
#include <QCursor>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/playback/fluid_playback.h"
#include "app/playback/starting_playback.h"
#include "app/qt/mdlmenu.h"
#include "app/qt/notes_dialog.h"
#include "app/qt/piano_roll.h"
#include "platform/file_services.h"

namespace {

struct Shot {
    QString out;
    QString midi;
    QSize size;
    int only_track = -1;
    bool hover = false;
};

bool parse(int argc, char** argv, Shot& shot) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            int width = 0;
            int height = 0;
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) return false;
            shot.size = QSize(width, height);
        } else if (arg == "--only-track" && i + 1 < argc) {
            shot.only_track = std::atoi(argv[++i]);
        } else if (arg == "--hover") {
            shot.hover = true;
        } else if (shot.out.isEmpty()) {
            shot.out = QString::fromLocal8Bit(argv[i]);
        } else if (shot.midi.isEmpty()) {
            shot.midi = QString::fromLocal8Bit(argv[i]);
        } else {
            return false;
        }
    }
    return !shot.out.isEmpty();
}

// Runs `step` once `ready` holds, looking every 20 ms.
void when(std::function<bool()> ready, std::function<void()> step) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, ready, step] {
        if (!ready()) return;
        timer->stop();
        timer->deleteLater();
        step();
    });
    timer->start();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Shot shot;
    if (!parse(argc, argv, shot)) {
        std::fprintf(stderr,
                     "usage: veltrano-screenshot OUT.png [FILE.mid] [--size WxH] "
                     "[--only-track N] [--hover]\n");
        return 2;
    }
    // A missing file would stop the picture at its modal message box.
    if (!shot.midi.isEmpty() && !veltrano::platform::is_regular_file(shot.midi.toStdString())) {
        std::fprintf(stderr, "veltrano-screenshot: %s: no such file\n", qPrintable(shot.midi));
        return 2;
    }
    QApplication::setApplicationName("Veltrano");
    veltrano::Mdlmenu window(veltrano::platform::program_folder(),
                             std::make_unique<veltrano::StartingPlayback>(
                                 [] { return std::make_unique<veltrano::FluidPlayback>(); }));
    window.show();
    if (shot.size.isValid()) window.resize(shot.size);
    int status = 1;
    const auto save = [&] {
        // Once the window has been laid out and painted.
        QTimer::singleShot(500, &window, [&] {
            const QPixmap picture = shot.hover ? window.screen()->grabWindow(0) : window.grab();
            status = picture.save(shot.out) ? 0 : 1;
            app.quit();
        });
    };
    const auto hover = [&] {
        auto* roll = window.findChild<veltrano::PianoRoll*>("picRoll");
        if (!shot.hover || roll == nullptr) return save();
        // The plain note nearest the roll's middle, searched outwards.
        const QRect plot = roll->plot_rect();
        QPoint at = plot.center();
        for (int dx = 0; dx < plot.width() / 2; ++dx) {
            bool found = false;
            for (int dy = -plot.height() / 2; dy < plot.height() / 2 && !found; ++dy) {
                const QPoint p = plot.center() + QPoint(dx, dy);
                if (roll->tip_at(p).contains("plain record")) {
                    at = p;
                    found = true;
                }
            }
            if (found) break;
        }
        QCursor::setPos(roll->mapToGlobal(at));
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(roll->mapToGlobal(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(roll, &move);
        save();
    };
    const auto convert = [&] {
        if (auto* button = window.findChild<QPushButton*>("cmdvert")) button->click();
        when([&] { return !window.logic().busy(); }, hover);
    };
    const auto choose = [&] {
        if (shot.only_track < 0) return convert();
        window.findChild<QPushButton*>("cmdnotes")->click();
        auto* dialog = window.findChild<veltrano::NotesDialog*>();
        if (dialog == nullptr) return convert();
        auto* tracks = dialog->findChild<QListWidget*>("lstTracks");
        for (int row = 0; row < tracks->count(); ++row) {
            const QString text = tracks->item(row)->text();
            const QString label = QString("track %1").arg(shot.only_track);
            if (text.startsWith(label + " ") || text.startsWith(label + ":"))
                tracks->setCurrentRow(row);
        }
        dialog->findChild<QPushButton*>("cmdOnly")->click();
        dialog->findChild<QPushButton*>("cmdOK")->click();
        when([&] { return !window.logic().shown().preview_pending(); }, convert);
    };
    if (shot.midi.isEmpty()) {
        save();
    } else {
        window.pick_file(shot.midi);
        when([&] { return window.logic().notes_enabled(); }, choose);
    }
    app.exec();
    return status;
}
