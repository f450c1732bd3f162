// The real widgets of `mdlmenu` on the offscreen platform: every control at its place,
// a file picked and converted, a broken file's message box, the pattern, a folder
// change, "Exit", and the player control's buttons over a fake synthesiser.
#include <sys/stat.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>
#include <future>
#include <memory>
#include <thread>

#include "app/core/layout.h"
#include "app/playback/starting_playback.h"
#include "app/qt/background_job.h"
#include "app/qt/mdldisp.h"
#include "app/qt/mdlmenu.h"
#include "app/qt/mmc_input.h"
#include "app/qt/notes_dialog.h"
#include "app/qt/piano_roll.h"
#include "converter/conversion.h"
#include "converter/count_text.h"
#include "converter/status.h"
#include "tests/support/examples.h"
#include "tests/support/midi_builder.h"
#include "tests/support/qt_test.h"
#include "tests/support/work_folder.h"

using namespace veltrano;
using namespace veltrano::test;

namespace {

// What a fake player was told and what it answers. A test keeps the log and reads the calls from
// it, but also writes to it: clearing `playing` makes a tune end, and setting `position_ticks`
// moves it on. An empty `reason` means that playback is available.
struct PlayerLog {
    std::string reason;
    std::string calls;
    bool playing = false;
    int position_ticks = 0;
    std::string tune;
};

// Stands in for the synthesiser without making a sound. It keeps only a reference to the log,
// because the window or control owns the player while the test goes on reading; the log must
// outlive it. Each call adds its name and "; " to one string, so the order of calls is checked by
// a single comparison.
class FakePlayback final : public Playback {
  public:
    explicit FakePlayback(PlayerLog& log) : log_(log) {}
    std::string unavailable_reason() const override { return log_.reason; }
    bool load(const std::string& path) override {
        log_.calls += "load " + path + "; ";
        return true;
    }
    bool load_bytes(const std::string& bytes) override {
        // The log gets just the size, to stay readable; the bytes themselves are kept in `tune`
        // for a look at their content.
        log_.calls += "load " + std::to_string(bytes.size()) + " bytes; ";
        log_.tune = bytes;
        return true;
    }
    void unload() override { log_.calls += "unload; "; }
    void play() override {
        log_.calls += "play; ";
        log_.playing = true;
    }
    void pause() override {
        log_.calls += "pause; ";
        log_.playing = false;
    }
    void stop() override {
        log_.calls += "stop; ";
        log_.playing = false;
    }
    bool playing() const override { return log_.playing; }
    int position_ticks() const override { return log_.position_ticks; }

  private:
    PlayerLog& log_;
};

// Finds a control by object name at any depth below `window`. A missing name or a wrong type ends
// the whole program through qFatal, so callers use the result without testing it for null.
template <typename T>
T* control(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(name);
    if (found == nullptr) qFatal("no control %s", name);
    return found;
}

void click_file(QListWidget* list, const QString& name) {
    const QList<QListWidgetItem*> items = list->findItems(name, Qt::MatchExactly);
    QVERIFY2(items.size() == 1, qPrintable("not listed: " + name));
    // A row outside the visible part has no place in the viewport that a click could hit, so the
    // list is scrolled before the rectangle is asked for.
    list->scrollToItem(items[0]);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(items[0]).center());
}

// Drums on channel 10 in chunk 0, written first and plain; a melody in chunk 1.
Bytes band() {
    // The first number of each event is its delay in ticks. At 96 ticks a quarter and the standard
    // 500 ms a quarter, the drums are 36 from 0 to 250 ms and 42 from 250 to 500 ms, the melody 72
    // from 0 to 500 ms and 74 after it. At 100 ms both 36 and 72 sound, which is where the
    // dialog's tests look. Channel index 9 is the channel shown as 10.
    return smf(1, 96,
               {track(note_on(0, 36, 90, 9) + note_off(48, 36, 9) + note_on(48, 42, 90, 9) +
                      note_off(48, 42, 9) + end_of_track()),
                track(note_on(0, 72) + note_off(96, 72) + note_on(0, 74) + note_off(96, 74) +
                      end_of_track())});
}

// The colour of notes that the choice leaves out of the table, as the notes dialog's tests expect
// it in the roll and in its legend.
const QColor kFaded(200, 208, 222);

// The colours of a few pixels across the row of `key` at `ms`.
QSet<QRgb> row_colours(PianoRoll* roll, double ms, int key) {
    // grab() paints the roll afresh, so the image shows its present state. Five pixels, from two
    // above the centre to two below, are taken as a set, so a check does not hang on one exact
    // pixel being free of other drawing.
    const QImage image = roll->grab().toImage();
    const QPoint centre = roll->point_of(ms, key);
    QSet<QRgb> seen;
    for (int dy = -2; dy <= 2; ++dy)
        seen.insert(image.pixel(centre.x(), centre.y() + dy));
    return seen;
}

// The colours inside the roll's legend.
QSet<QRgb> legend_colours(PianoRoll* roll) {
    const QImage image = roll->grab().toImage();
    QSet<QRgb> seen;
    // QRect's bottom() and right() are the last row and column inside it, hence the <= in both
    // loops.
    const QRect legend = roll->legend_rect();
    for (int y = legend.top(); y <= legend.bottom(); ++y) {
        for (int x = legend.left(); x <= legend.right(); ++x)
            seen.insert(image.pixel(x, y));
    }
    return seen;
}

// Qt reports the button that caused an event apart from the buttons held down. A move is caused by
// none, so it carries NoButton and names the held button only in `buttons`; a release passes
// NoButton there. Sending the event directly also allows points far outside the widget, as a long
// drag has them.
void send_mouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A click on the box itself: the widget reaches further than its text.
void tick(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

NotesDialog* open_dialog(QWidget& window) {
    QTest::mouseClick(control<QPushButton>(window, "cmdnotes"), Qt::LeftButton);
    NotesDialog* dialog = nullptr;
    for (NotesDialog* found : window.findChildren<NotesDialog*>()) {
        // A dialog that was closed a moment ago may still be a child of the window until events
        // delete it, so the visible one is taken.
        if (found->isVisible()) dialog = found;
    }
    if (dialog == nullptr) qFatal("no dialog");
    // Laid out and shown, so that clicks land on its controls.
    if (!QTest::qWaitForWindowExposed(dialog)) qFatal("dialog not shown");
    return dialog;
}

// What a label's rich text reads as.
QString plain_text(const QString& html) {
    // Unbreakable blanks, which keep parts of the label on one line, are read as ordinary ones, so
    // that an expected text can be typed plainly.
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText().replace(QChar(0xA0), ' ');
}

// The name of the control that has the focus in `window`, active or not: an editable
// combo box's line edit stands for the box.
QString focused_name(QWidget& window) {
    // focusWidget() also knows the focus of a window that is not active. From there the search
    // climbs to the first widget with a name of its own; names starting with "qt_" belong to Qt's
    // inner parts, such as the editor within a combo box. The result is empty when nothing has the
    // focus.
    for (QWidget* w = window.focusWidget(); w != nullptr; w = w->parentWidget()) {
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
            return w->objectName();
    }
    return {};
}

}  // namespace

// Every test gets a fresh work folder and a new window on it. The window has two fake players: the
// one for the picked file writes to `log_`, the one for "Play table" to `tune_log_`, so a test can
// tell which of them was used.
class MdlmenuTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        folder_ = std::make_unique<WorkFolder>();
        make_folder(*folder_ / "songs");
        make_folder(*folder_ / "songs/sub");
        make_folder(*folder_ / "program");
        write_file(songs("tune.mid"), read_file(example("tune_format1.mid")));
        write_file(songs("notes.txt"), "not a MIDI file");
        // The window starts in the current folder, so the change has to come before the window is
        // made.
        QVERIFY(chdir((*folder_ / "songs").c_str()) == 0);
        // The logs are emptied before the players that refer to them exist, so no call of an
        // earlier test is left in them.
        log_ = PlayerLog{};
        tune_log_ = PlayerLog{};
        // The program folder is where the runs put their files, and its path ends in a slash. The
        // first player is handed over ready made; the second comes from a function that the window
        // calls when it needs one.
        window_ =
            std::make_unique<Mdlmenu>(*folder_ / "program/", std::make_unique<FakePlayback>(log_),
                                      [this] { return std::make_unique<FakePlayback>(tune_log_); });
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void cleanup() {
        // The window goes first, while the logs and the folder it works with are still there. Then
        // the process leaves the folder, so that it is not the current one when it is removed.
        window_.reset();
        QVERIFY(chdir("/") == 0);
        folder_.reset();
    }

    void every_control_sits_at_its_place() {
        QCOMPARE(window_->objectName(), QString("mdlmenu"));
        QCOMPARE(window_->windowTitle(), QString("Veltrano "));
        for (const ControlPlace& place : kControlPlaces) {
            QWidget* widget = control<QWidget>(*window_, place.name);
            // The table of places is in the design's own units, so each edge and each size is
            // turned into pixels before the comparison.
            const QRect expected(to_pixels(place.left), to_pixels(place.top),
                                 to_pixels(place.width), to_pixels(place.height));
            QCOMPARE(widget->geometry(), expected);
            QVERIFY2(window_->rect().contains(expected), place.name);
            QVERIFY2(widget->isVisible(), place.name);
        }
        QCOMPARE(control<QPushButton>(*window_, "cmdvert")->text(), QString("Convert"));
        QCOMPARE(control<QPushButton>(*window_, "cmdexit")->text(), QString("Exit"));
        // The box shows its own name until a file or a folder is picked.
        QCOMPARE(control<QLineEdit>(*window_, "Text1")->text(), QString("Text1"));
        QVERIFY(control<QLineEdit>(*window_, "Text1")->isReadOnly());
        QVERIFY(!control<QPushButton>(*window_, "cmdvert")->isEnabled());

        auto* patterns = control<QComboBox>(*window_, "cmbPattern");
        QCOMPARE(patterns->count(), 3);
        QCOMPARE(patterns->itemText(0), QString("*.*"));
        QCOMPARE(patterns->itemText(1), QString("*.mid"));
        QCOMPARE(patterns->itemText(2), QString("*.mid; *.midi; *.kar"));
        QCOMPARE(patterns->currentText(), QString("*.mid"));
        auto* files = control<QListWidget>(*window_, "File1");
        // Two files are in the folder, but the starting pattern *.mid keeps notes.txt out of the
        // list.
        QCOMPARE(files->count(), 1);
        QCOMPARE(files->item(0)->text(), QString("tune.mid"));
        // A file that comes or goes shows without a pick.
        write_file(songs("arrived.mid"), "x");
        // The list learns of the new file through the event loop, so the check is repeated until
        // it holds. The name sorts in front of tune.mid and becomes the first row.
        QTRY_COMPARE(files->count(), 2);
        QCOMPARE(files->item(0)->text(), QString("arrived.mid"));
        ::unlink(songs("arrived.mid").c_str());
        QTRY_COMPARE(files->count(), 1);
        QCOMPARE(control<QTreeWidget>(*window_, "Dir1")->currentItem()->text(0), QString("songs"));
        QVERIFY(!control<QComboBox>(*window_, "Drive1")->currentText().isEmpty());
    }

    // Larger, the lists grow in height and the roll takes the room that is left; every
    // control stays inside the window and inside its column, none over another.
    void window_grows_with_the_roll_taking_the_room() {
        const QSize design(to_pixels(kMdlmenuPlace.width), to_pixels(kMdlmenuPlace.height));
        // The design's size is both the starting size and the smallest, so the window can only
        // grow from the fixed places.
        QCOMPARE(window_->size(), design);
        QCOMPARE(window_->minimumSize(), design);
        auto* roll = control<QWidget>(*window_, "picRoll");
        auto* folders = control<QWidget>(*window_, "Dir1");
        auto* files = control<QWidget>(*window_, "File1");
        const int roll_design = roll->width();
        QSize roll_before = roll->size();
        int lists_before = folders->height() + files->height();
        // The sizes go upwards and the earlier ones are remembered, so each step must add to the
        // roll in both directions and to the two lists in height.
        for (const QSize size : {QSize(800, 600), QSize(1600, 1200)}) {
            window_->resize(size);
            QTRY_COMPARE(window_->size(), size);
            QVERIFY(roll->width() > roll_before.width() && roll->height() > roll_before.height());
            QVERIFY(folders->height() + files->height() > lists_before);
            // The roll has most of what the window gained.
            QVERIFY(roll->width() - roll_design >= (size.width() - design.width()) * 7 / 10);
            roll_before = roll->size();
            lists_before = folders->height() + files->height();
            const QRect frame = control<QWidget>(*window_, "Shape2")->geometry();
            std::vector<QRect> placed;
            for (const ControlPlace& place : kControlPlaces) {
                const QRect at = control<QWidget>(*window_, place.name)->geometry();
                QVERIFY2(window_->rect().contains(at), place.name);
                // The frame holds other controls by design, so it is left out of the search for
                // overlaps.
                if (QString(place.name) == "Shape2") continue;
                placed.push_back(at);
                // Two truths are compared: a control lies wholly inside the frame exactly when it
                // starts to the right of the frame's left edge. One that straddles the edge, or
                // sticks out on the far side, fails either way.
                QVERIFY2(frame.contains(at) == (at.left() > frame.left()), place.name);
            }
            for (const ControlPlace& place : kResultPlaces) {
                const QRect at = control<QWidget>(*window_, place.name)->geometry();
                QVERIFY2(frame.contains(at), place.name);
                placed.push_back(at);
            }
            // Starting at i + 1 takes each pair once and does not compare a control with itself.
            for (std::size_t i = 0; i < placed.size(); ++i) {
                for (std::size_t j = i + 1; j < placed.size(); ++j)
                    QVERIFY(!placed[i].intersects(placed[j]));
            }
        }
        // At 1200 x 900, a 12-track piece gets a roll of some size.
        window_->resize(1200, 900);
        QTRY_VERIFY(roll->width() >= 700 && roll->height() >= 400);
    }

    void picked_file_is_converted_into_the_program_folder() {
        click_file(control<QListWidget>(*window_, "File1"), "tune.mid");
        QCOMPARE(control<QLineEdit>(*window_, "Text1")->text(), qt(songs("tune.mid")));
        auto* convert = control<QPushButton>(*window_, "cmdvert");
        QVERIFY(convert->isEnabled());
        // The pick alone loads the file into the player, before any conversion.
        QCOMPARE(qt(log_.calls), qt("load " + songs("tune.mid") + "; "));
        QCOMPARE(control<MmcInput>(*window_, "mmcinput")->command(), QString("open"));

        auto* progress = control<QProgressBar>(*window_, "prgvertaal");
        // The spy is in place before the click, so that the first change of the bar is counted
        // too.
        QSignalSpy values(progress, &QProgressBar::valueChanged);
        SeenBox box;
        // An answer is armed although no box is expected: a box that did come up would be closed
        // and noted instead of holding up the test.
        answer_next_box(QMessageBox::Ok, box, window_.get());
        QTest::mouseClick(convert, Qt::LeftButton);
        QTRY_VERIFY(!window_->logic().busy());
        QVERIFY(!box.seen);
        // 1 + the bytes loaded, after the one load of this small file; then back to 0.
        const int length = static_cast<int>(read_file(example("tune_format1.mid")).size());
        QCOMPARE(values.size(), 2);
        QCOMPARE(values[0][0].toInt(), length + 1);
        QCOMPARE(values[1][0].toInt(), 0);
        // What the files hold is the logic's and the run's to test; here: they are there.
        const std::string res_file = program("RES_FILE.TXT");
        // The sort may still hold RES_FILE.TXT when the run reports its end, so the files are read
        // only once the lock is free.
        wait_for_sort_lock(res_file);
        // Sorting moves lines but neither adds nor drops any, so the sorted table must be as long
        // as the unsorted records.
        QCOMPARE(read_file(program("mdl1.tra")).size(), read_file(res_file).size());
        QVERIFY(!read_file(res_file).empty());

        QCOMPARE(progress->value(), 0);
        // The bar's range goes 100 past the value reached after loading: for a file of n bytes the
        // value is n + 1 and the maximum n + 101.
        QCOMPARE(progress->maximum(), length + 101);
        // A wait cursor set for the run must have been taken back.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void broken_file_shows_its_status_message() {
        auto* patterns = control<QComboBox>(*window_, "cmbPattern");
        // The pattern is changed through the opened list, as a user does it, so the popup has to
        // be visible before a click can land on its first row.
        patterns->showPopup();
        QAbstractItemView* popup = patterns->view();
        QTRY_VERIFY(popup->isVisible());
        QTest::mouseClick(popup->viewport(), Qt::LeftButton, {},
                          popup->visualRect(popup->model()->index(0, 0)).center());
        QCOMPARE(patterns->currentText(), QString("*.*"));
        auto* files = control<QListWidget>(*window_, "File1");
        // With *.* both files show, and notes.txt sorts in front of tune.mid.
        QCOMPARE(files->count(), 2);
        QCOMPARE(files->item(0)->text(), QString("notes.txt"));

        click_file(files, "notes.txt");
        SeenBox box;
        answer_next_box(QMessageBox::Ok, box, window_.get());
        QTest::mouseClick(control<QPushButton>(*window_, "cmdvert"), Qt::LeftButton);
        QTRY_VERIFY(!window_->logic().busy());
        // Which message is the logic's to test; here: its box, title and pointer.
        QTRY_VERIFY(box.seen);
        QCOMPARE(box.text, qt(window_->logic().runs().last_run().message));
        QCOMPARE(box.title, QString("Veltrano"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        // While the box is open the pointer must be the normal one and no longer the one for a
        // running conversion.
        QVERIFY(box.pointer_normal);
        QCOMPARE(control<QProgressBar>(*window_, "prgvertaal")->value(), 0);
    }

    void folder_change_shows_the_folder_and_keeps_the_pick() {
        click_file(control<QListWidget>(*window_, "File1"), "tune.mid");
        auto* folders = control<QTreeWidget>(*window_, "Dir1");
        QTreeWidgetItem* sub = nullptr;
        // The tree is walked through all its levels, since the folder wanted lies below the
        // current one.
        for (QTreeWidgetItemIterator it(folders); *it != nullptr; ++it) {
            if ((*it)->text(0) == "sub") sub = *it;
        }
        QVERIFY(sub != nullptr);
        folders->scrollToItem(sub);
        // As a user's double-click: a click, then the second press.
        const QPoint at = folders->visualItemRect(sub).center();
        QTest::mouseClick(folders->viewport(), Qt::LeftButton, {}, at);
        // A single click only marks the folder; the shown path changes with the double click.
        QCOMPARE(control<QLineEdit>(*window_, "Text1")->text(), qt(songs("tune.mid")));
        QTest::mouseDClick(folders->viewport(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(control<QLineEdit>(*window_, "Text1")->text(), qt(*folder_ / "songs/sub"));
        // The subfolder is empty, so the file list is too, but the earlier pick is still the input
        // of "Convert". The text box now shows the folder, which is why the logic is asked for the
        // input path.
        QCOMPARE(control<QListWidget>(*window_, "File1")->count(), 0);
        QCOMPARE(folders->currentItem()->text(0), QString("sub"));
        QVERIFY(control<QPushButton>(*window_, "cmdvert")->isEnabled());
        QCOMPARE(qt(window_->logic().context().input_path), qt(songs("tune.mid")));
    }

    void enter_on_a_file_counts_as_a_click() {
        auto* files = control<QListWidget>(*window_, "File1");
        files->setFocus();
        // As the focus arriving by Tab leaves it: current, not selected.
        files->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        // Being current is not yet a pick, so there is nothing to convert until Enter is pressed.
        QVERIFY(!control<QPushButton>(*window_, "cmdvert")->isEnabled());
        QTest::keyClick(files, Qt::Key_Return);
        QCOMPARE(control<QLineEdit>(*window_, "Text1")->text(), qt(songs("tune.mid")));
        QVERIFY(control<QPushButton>(*window_, "cmdvert")->isEnabled());
    }

    // An earlier run's sort that holds RES_FILE.TXT keeps the run waiting: the window
    // meanwhile answers, takes only the cancel, and Escape or closing ends the run.
    void run_under_way_is_cancelled_by_its_button_escape_or_closing() {
        const std::string res_file = program("RES_FILE.TXT");
        write_file(res_file, "");
        // A flock lock belongs to the opened file and not to the process, so it also holds up a
        // run within this same program that opens the file anew. Closing the descriptor at the end
        // lets go of it.
        const int held = ::open(res_file.c_str(), O_RDWR | O_CLOEXEC);
        QVERIFY(held >= 0 && flock(held, LOCK_EX) == 0);
        click_file(control<QListWidget>(*window_, "File1"), "tune.mid");
        auto* roll = control<PianoRoll>(*window_, "picRoll");
        // The preview has to be complete before its summary is noted down, or there would be
        // nothing to compare with after the cancel.
        QTRY_VERIFY(roll->notes() != nullptr);
        const QString summary = control<QLabel>(*window_, "lblSummary")->text();
        auto* convert = control<QPushButton>(*window_, "cmdvert");
        enum class Way { button, escape, closing };
        // One record for each way of ending the run, so that a turn reads only its own box.
        SeenBox boxes[3];
        for (const Way way : {Way::button, Way::escape, Way::closing}) {
            SeenBox& box = boxes[static_cast<int>(way)];
            answer_next_box(QMessageBox::Ok, box, window_.get());
            QTest::mouseClick(convert, Qt::LeftButton);
            QTRY_VERIFY(window_->logic().busy());
            QCOMPARE(convert->text(), QString("Cancel"));
            QVERIFY(convert->isEnabled());
            for (const char* name : {"Drive1", "Dir1", "cmbPattern", "File1"})
                QVERIFY2(!control<QWidget>(*window_, name)->isEnabled(), name);
            // "List events" could be used before the run, since it needs only a picked file;
            // during the run it is locked as well.
            QVERIFY(!control<QPushButton>(*window_, "cmdlist")->isEnabled());
            // The player's own buttons still work.
            QVERIFY(control<QToolButton>(*window_, "stop")->isEnabled());
            // The short wait shows that the run is really held up by the lock and has not just
            // been caught before a quick end.
            QTest::qWait(50);
            QVERIFY(window_->logic().busy());
            // "Convert" has become "Cancel" during the run, so the same button is pressed a second
            // time.
            if (way == Way::button) QTest::mouseClick(convert, Qt::LeftButton);
            if (way == Way::escape) {
                // The key goes to the window as a shortcut, which needs the window to be the
                // active one.
                window_->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(window_.get()));
                QTest::keyClick(window_.get(), Qt::Key_Escape);
            }
            // close() is refused while the run is still going; the request is remembered, and the
            // window goes by itself later.
            if (way == Way::closing) QVERIFY(!window_->close());
            // Well inside the lock's wait, which would end the run all the same.
            QTRY_VERIFY_WITH_TIMEOUT(!window_->logic().busy(), 5000);
            QCOMPARE(window_->logic().runs().last_run().status, Status::cancelled);
            if (way == Way::closing) {
                // The user has gone: no box, and the window closes once the run has ended.
                QTRY_VERIFY(!window_->isVisible());
                QVERIFY(!box.seen);
            } else {
                QTRY_VERIFY(box.seen);
                QCOMPARE(box.text, QString("Conversion cancelled"));
                QCOMPARE(box.icon, QMessageBox::Information);
                // The picked file's roll and summary stay.
                QVERIFY(roll->notes() != nullptr && !roll->notes()->empty());
                // The cancelled run must not put a result of its own in place of the preview's
                // summary.
                QCOMPARE(control<QLabel>(*window_, "lblSummary")->text(), summary);
                QCOMPARE(convert->text(), QString("Convert"));
                QVERIFY(control<QWidget>(*window_, "File1")->isEnabled());
            }
        }
        ::close(held);
    }

    // The viewers it opened go with it, or the program would not end.
    void exit_closes_the_window_and_its_viewers() {
        const std::string table = *folder_ / "table.tra";
        write_file(table, "        LDATA WORD 00000 , BYTE 060\r\n");
        // The viewer is opened on behalf of the window, and this tie is what lets "Exit" find and
        // close it.
        Mdldisp* viewer = open_viewer(qt(table), window_.get());
        QVERIFY(viewer != nullptr && viewer->isVisible());
        QTest::mouseClick(control<QPushButton>(*window_, "cmdexit"), Qt::LeftButton);
        QVERIFY(!window_->isVisible());
        // Any window still visible would keep the event loop going, because Qt quits only after
        // the last one has closed.
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY2(!top->isVisible(), qPrintable(top->objectName()));
    }

    void player_buttons_drive_the_playback() {
        PlayerLog log;
        // The player control is tried by itself, without the main window around it, on a log of
        // its own.
        MmcInput player(std::make_unique<FakePlayback>(log));
        player.show();
        auto* play = control<QToolButton>(player, "play");
        auto* pause = control<QToolButton>(player, "pause");
        auto* stop = control<QToolButton>(player, "stop");
        QVERIFY(!play->isEnabled());

        // The name is set before "open", because the command takes the file from it.
        player.setFileName("/x/song.mid");
        player.setCommand("open");
        QCOMPARE(player.command(), QString("open"));
        // After opening, "stop" can be used but "pause" cannot, as nothing is playing yet.
        QVERIFY(play->isEnabled() && !pause->isEnabled() && stop->isEnabled());
        QTest::mouseClick(play, Qt::LeftButton);
        QVERIFY(log.playing && !play->isEnabled() && pause->isEnabled());
        QTest::mouseClick(pause, Qt::LeftButton);
        QCOMPARE(control<QLabel>(player, "state")->text(), QString("Paused"));
        QTest::mouseClick(play, Qt::LeftButton);
        QTest::mouseClick(stop, Qt::LeftButton);
        // The second "play" goes on after the pause: there is no new load in between.
        QCOMPARE(qt(log.calls), QString("load /x/song.mid; play; pause; play; stop; "));

        // The piece ends by itself: the control sees it.
        QTest::mouseClick(play, Qt::LeftButton);
        // The fake sends no word of an ended tune. The control can learn of it only by asking
        // playing() now and then, so the check waits.
        log.playing = false;
        QTRY_VERIFY(play->isEnabled());

        player.setCommand("close");
        QCOMPARE(player.command(), QString("close"));
        QVERIFY(!play->isEnabled() && !stop->isEnabled());
        QVERIFY(qt(log.calls).endsWith("unload; "));
    }

    // The synthesiser made aside: the window shows before it is made, and says what it
    // cannot do once it is.
    void playback_made_aside_tells_its_problem_once_made() {
        // The window from init() is removed first, since its player still refers to the log that
        // is reset next.
        window_.reset();
        log_ = PlayerLog{};
        log_.reason = "No audio device could be opened (tried pulseaudio, alsa)";
        std::promise<void> go;
        // A shared future can be copied, which the function that makes the player needs in order
        // to hold it. The maker waits on it until the test opens the gate.
        std::shared_future<void> gate = go.get_future().share();
        // A check that fails before the gate opens must not leave the maker waiting.
        struct OpenAtEnd {
            std::promise<void>& go;
            bool opened = false;
            void open() {
                // Fulfilling a promise twice throws, so the flag lets the first call through and
                // makes a second one, such as the destructor's after a normal end, do nothing.
                if (!std::exchange(opened, true)) go.set_value();
            }
            ~OpenAtEnd() { open(); }
        } gate_keeper{go};
        window_ = std::make_unique<Mdlmenu>(*folder_ / "program/",
                                            std::make_unique<StartingPlayback>([this, gate] {
                                                gate.wait();
                                                return std::make_unique<FakePlayback>(log_);
                                            }));
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        auto* state = control<QLabel>(*window_, "state");
        // Before the gate opens the window neither claims nor denies that playback works: the text
        // is empty and no problem is reported.
        QCOMPARE(state->text(), QString());
        QVERIFY(window_->logic().playback_problem().empty());
        gate_keeper.open();
        // The answer comes from another thread through the event loop, so the label changes a
        // little after the gate opens.
        QTRY_COMPARE(state->text(), QString("Playback unavailable"));
        QCOMPARE(qt(window_->logic().playback_problem()), qt(log_.reason));
    }

    void player_without_synth_says_so_and_the_window_still_works() {
        window_.reset();
        log_ = PlayerLog{};
        log_.reason = "No audio device could be opened (tried pulseaudio, alsa)";
        // No function for a second player is passed here, unlike in init().
        window_ =
            std::make_unique<Mdlmenu>(*folder_ / "program/", std::make_unique<FakePlayback>(log_));
        window_->show();
        auto* player = control<MmcInput>(*window_, "mmcinput");
        auto* state = control<QLabel>(*player, "state");
        QCOMPARE(state->text(), QString("Playback unavailable"));
        // The message must fit the label in full; a cut-off text would not tell the user what is
        // wrong.
        QVERIFY(QFontMetrics(state->font()).horizontalAdvance(state->text()) <=
                state->contentsRect().width());
        QCOMPARE(player->toolTip(), qt(log_.reason));
        for (const char* name : {"play", "pause", "stop"})
            QVERIFY2(!control<QToolButton>(*player, name)->isEnabled(), name);

        click_file(control<QListWidget>(*window_, "File1"), "tune.mid");
        // The control says "open" after the pick, yet the log stays empty: the unavailable
        // playback is not asked to load anything.
        QCOMPARE(player->command(), QString("open"));
        QCOMPARE(qt(log_.calls), QString());
        QVERIFY(control<QPushButton>(*window_, "cmdvert")->isEnabled());
        QCOMPARE(control<QLabel>(*player, "state")->text(), QString("Playback unavailable"));
        // "Play table" could not sound either, and says why.
        QTest::mouseClick(control<QPushButton>(*window_, "cmdvert"), Qt::LeftButton);
        QTRY_VERIFY(!window_->logic().busy());
        auto* play = control<QPushButton>(*window_, "cmdplay");
        // The run itself does not need sound: the table can be shown, and only its playing stays
        // locked, with the reason as the tooltip.
        QVERIFY(control<QPushButton>(*window_, "cmdtable")->isEnabled());
        QVERIFY(!play->isEnabled());
        QCOMPARE(play->toolTip(), qt(log_.reason));
    }

    void result_controls_sit_in_the_frame_and_follow_the_run() {
        const QRect frame = control<QWidget>(*window_, "Shape2")->geometry();
        const QRect bar = control<QWidget>(*window_, "prgvertaal")->geometry();
        for (const ControlPlace& place : kResultPlaces) {
            QWidget* widget = control<QWidget>(*window_, place.name);
            const QRect expected(to_pixels(place.left), to_pixels(place.top),
                                 to_pixels(place.width), to_pixels(place.height));
            QCOMPARE(widget->geometry(), expected);
            // The result controls share the frame with the progress bar and must end above it.
            QVERIFY2(frame.contains(expected) && expected.bottom() < bar.top(), place.name);
            QVERIFY2(widget->isVisible(), place.name);
        }
        QCOMPARE(control<QPushButton>(*window_, "cmdplay")->text(), QString("Play table"));
        QCOMPARE(control<QPushButton>(*window_, "cmdtable")->text(), QString("Show table"));
        QCOMPARE(control<QPushButton>(*window_, "cmdlist")->text(), QString("List events"));
        QCOMPARE(control<QPushButton>(*window_, "cmdcopy")->text(), QString("Copy table"));
        // The four buttons as digits, in the order play, table, list, copy. "1010" therefore means
        // that playing and listing are possible, while showing and copying the table are not.
        auto enabled = [this] {
            QString states;
            for (const char* name : {"cmdplay", "cmdtable", "cmdlist", "cmdcopy"})
                states += control<QPushButton>(*window_, name)->isEnabled() ? "1" : "0";
            return states;
        };
        QCOMPARE(enabled(), QString("0000"));
        QCOMPARE(control<QPushButton>(*window_, "cmdnotes")->text(), QString("&Notes..."));
        QVERIFY(!control<QPushButton>(*window_, "cmdnotes")->isEnabled());
        click_file(control<QListWidget>(*window_, "File1"), "tune.mid");
        // The preview's notes play at once; the sorted table waits for "Convert".
        QTRY_COMPARE(enabled(), QString("1010"));
        QVERIFY(control<QPushButton>(*window_, "cmdnotes")->isEnabled());
        QTest::mouseClick(control<QPushButton>(*window_, "cmdvert"), Qt::LeftButton);
        QTRY_VERIFY(!window_->logic().busy());
        QCOMPARE(enabled(), QString("1111"));
        auto* summary = control<QLabel>(*window_, "lblSummary");
        QVERIFY2(summary->text().contains(" notes written, "), qPrintable(summary->text()));
        // The label has room for a short text only, so the tooltip carries the whole, including
        // the folder with the files.
        QCOMPARE(summary->toolTip(), qt(summary_tip(window_->logic().summary())));
        QVERIFY(summary->toolTip().contains(qt(*folder_ / "program/")));

        // Play table sounds through its own playback; the button stops it.
        auto* play = control<QPushButton>(*window_, "cmdplay");
        QTest::mouseClick(play, Qt::LeftButton);
        QCOMPARE(play->text(), QString("Stop"));
        QVERIFY(tune_log_.playing);
        // The tune is handed over as the bytes of a complete MIDI file, which begins with these
        // four letters.
        QCOMPARE(tune_log_.tune.substr(0, 4), std::string("MThd"));
        // The line follows the tune across the roll: a tick is a millisecond.
        auto* roll = control<PianoRoll>(*window_, "picRoll");
        // The fake is moved to tick 1500, and the roll's line must follow to 1500 ms at its next
        // look at the player.
        tune_log_.position_ticks = 1500;
        QTRY_COMPARE(roll->play_line_ms(), 1500.0);
        QTest::mouseClick(play, Qt::LeftButton);
        QCOMPARE(play->text(), QString("Play table"));
        QVERIFY(!tune_log_.playing);
        // A negative time stands for no line.
        QVERIFY(roll->play_line_ms() < 0);
        // Played to its end, the button reads so by itself.
        QTest::mouseClick(play, Qt::LeftButton);
        tune_log_.playing = false;
        QTRY_COMPARE(play->text(), QString("Play table"));

        // Its menu offers the device's own sound, played here on SDL's silent output; the
        // line follows it, and the button stops it.
        qputenv("SDL_AUDIODRIVER", "dummy");
        auto* menu = control<QMenu>(*window_, "mnuPlay");
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions()[0]->text(), QString("General MIDI tune"));
        // The calls made so far are kept, to show below that the second menu entry does not go
        // through the tune's player at all.
        const std::string calls = tune_log_.calls;
        menu->actions()[1]->trigger();
        QCOMPARE(play->text(), QString("Stop"));
        QCOMPARE(tune_log_.calls, calls);
        QTRY_VERIFY(roll->play_line_ms() > 0);
        QTest::mouseClick(play, Qt::LeftButton);
        QCOMPARE(play->text(), QString("Play table"));
        QVERIFY(roll->play_line_ms() < 0);

        // Show table: the viewer on mdl1.tra.
        QTest::mouseClick(control<QPushButton>(*window_, "cmdtable"), Qt::LeftButton);
        QTRY_VERIFY(!window_->logic().busy());
        Mdldisp* viewer = nullptr;
        // Closed viewers can stay in the list of top-level windows until they are deleted, so only
        // a visible one counts.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<Mdldisp*>(top); found != nullptr && found->isVisible())
                viewer = found;
        }
        QVERIFY(viewer != nullptr);
        QCOMPARE(viewer->path(), qt(program("mdl1.tra")));
        QVERIFY(viewer->windowTitle().startsWith("mdl1.tra"));
        viewer->close();

        // List events: the listing of the picked file, in a viewer of its own.
        QTest::mouseClick(control<QPushButton>(*window_, "cmdlist"), Qt::LeftButton);
        QTRY_VERIFY(!window_->logic().busy());
        Mdldisp* listing = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<Mdldisp*>(top); found != nullptr && found->isVisible())
                listing = found;
        }
        QVERIFY(listing != nullptr);
        QCOMPARE(listing->path(), qt(program("##mdl.lst")));
        QVERIFY(listing->windowTitle().startsWith("##mdl.lst"));
        QCOMPARE(control<QProgressBar>(*window_, "prgvertaal")->value(), 0);
        listing->close();

        // Copy table: the lines of mdl1.tra.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(control<QPushButton>(*window_, "cmdcopy"), Qt::LeftButton);
        QTRY_VERIFY(!window_->logic().busy());
        QString table = qt(read_file(program("mdl1.tra")));
        // The copy uses LF alone where the file has CR LF, so the expected text loses its CRs.
        table.remove('\r');
        QVERIFY(table.count('\n') > 3);
        QCOMPARE(QGuiApplication::clipboard()->text(), table);
        QTRY_VERIFY(QToolTip::isVisible());
        // Every line of the table ends in LF, so counting these gives the number of lines the
        // tooltip must name.
        QCOMPARE(QToolTip::text(), QString("%1 lines copied").arg(table.count('\n')));

        // Another pick: the run's result goes; the new file's preview takes the roll.
        write_file(songs("other.mid"),
                   smf(0, 96, {track(note_on(0, 60) + note_off(96, 60) + end_of_track())}));
        // The signal is sent by hand to have the folder listed again at once, without waiting for
        // the window to notice the new file.
        control<QComboBox>(*window_, "cmbPattern")->activated(1);
        click_file(control<QListWidget>(*window_, "File1"), "other.mid");
        // A preview writes no work file: its summary names no folder.
        QTRY_COMPARE(plain_text(summary->text()),
                     QString("1 note written, 0 commented. Length 0:00.00 of other.mid"));
        QCOMPARE(enabled(), QString("1010"));
        QCOMPARE(control<PianoRoll>(*window_, "picRoll")->notes()->size(), std::int64_t{1});
    }

    void roll_draws_plain_and_commented_notes_where_they_belong() {
        // 72 from 1.0 to 1.5 s is written first; 64 from 0.5 to 2.0 s ends later and does
        // not start later: its record is commented. 96 ticks a quarter, 500 ms.
        write_file(songs("two.mid"),
                   smf(0, 96,
                       {track(note_on(96, 64) + note_on(96, 72) + note_off(96, 72) +
                              note_off(96, 64) + end_of_track())}));
        // The pick goes straight to the window, without the list, which may not show the new file
        // yet.
        window_->pick_file(qt(songs("two.mid")));
        QTest::mouseClick(control<QPushButton>(*window_, "cmdvert"), Qt::LeftButton);
        QTRY_VERIFY(!window_->logic().busy());
        QCOMPARE(window_->logic().runs().last_run().commented_records, std::int64_t{1});
        auto* roll = control<PianoRoll>(*window_, "picRoll");
        // The keys shown are the octaves that hold the two notes: 64 lies in 60 to 71 and 72 in 72
        // to 83.
        QCOMPARE(roll->lowest_key(), 60);
        QCOMPARE(roll->highest_key(), 83);
        const QImage image = roll->grab().toImage();
        const QColor plain(31, 78, 156);
        const QColor commented(224, 86, 27);
        // 1250 ms is the middle of the note on 72, so its edges do not matter.
        const QPoint at_plain = roll->point_of(1250, 72);
        QCOMPARE(image.pixelColor(at_plain), plain);
        // The hover names the note's track and channel too.
        QCOMPARE(roll->tip_at(at_plain), QString("1.000 s, C5 (72), track 0, ch 1\nplain record"));

        // The commented note: its colour in its row, no plain colour anywhere in it.
        auto row_colours = [&](int key, double ms) {
            const QPoint centre = roll->point_of(ms, key);
            QSet<QRgb> seen;
            for (int dy = -3; dy <= 3; ++dy)
                seen.insert(image.pixel(centre.x(), centre.y() + dy));
            return seen;
        };
        const QSet<QRgb> at_commented = row_colours(64, 1250);
        QVERIFY(at_commented.contains(commented.rgb()));
        QVERIFY(!at_commented.contains(plain.rgb()));
        QVERIFY(roll->tip_at(roll->point_of(1250, 64)).contains("commented record"));
        // Before it started, and in an empty row, nothing.
        QVERIFY(!row_colours(64, 250).contains(commented.rgb()));
        QVERIFY(!row_colours(68, 1250).contains(commented.rgb()));
        QVERIFY(!row_colours(68, 1250).contains(plain.rgb()));
        QCOMPARE(roll->tip_at(roll->point_of(1250, 68)), QString());

        // The wheel zooms in around the pointer: the note gets wider.
        const double scale = roll->view().ms_per_pixel;
        QWheelEvent wheel(QPointF(at_plain), QPointF(roll->mapToGlobal(at_plain)), {}, {0, 240},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(roll, &wheel);
        QVERIFY(roll->view().ms_per_pixel < scale);
        // The point is worked out again for the new view. The pointer was on this note, so the
        // note must still be on screen after the zoom.
        QCOMPARE(roll->grab().toImage().pixelColor(roll->point_of(1250, 72)), plain);

        // Dragging pans: the time under the pointer moves with it.
        const double first = roll->view().first_ms;
        // The drag goes 30 pixels to the right, so the left edge moves back by 30 pixels' worth of
        // time. It works here because the view was zoomed in before; from the whole piece there
        // would be no earlier time to move to.
        const QPointF from(100, 100), to(130, 100);
        QMouseEvent press(QEvent::MouseButtonPress, from, roll->mapToGlobal(from), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, to, roll->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, to, roll->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(roll, &press);
        QApplication::sendEvent(roll, &move);
        QApplication::sendEvent(roll, &release);
        QCOMPARE(roll->view().first_ms, first - 30 * roll->view().ms_per_pixel);

        // The keys do what the Windows roll's do: - and + zoom, the arrows pan, Home shows
        // the whole piece.
        const double dragged = roll->view().ms_per_pixel;
        QTest::keyClick(roll, Qt::Key_Minus);
        QVERIFY(roll->view().ms_per_pixel > dragged);
        QTest::keyClick(roll, Qt::Key_Plus);
        // One step out and one step in must cancel out and give back the scale the drag left.
        QCOMPARE(roll->view().ms_per_pixel, dragged);
        const double left = roll->view().first_ms;
        QTest::keyClick(roll, Qt::Key_Right);
        QVERIFY(roll->view().first_ms > left);
        QTest::keyClick(roll, Qt::Key_Home);
        QVERIFY(roll->view().shows_whole());

        // The legend names plain and commented records; nothing is left out. It has a
        // strip of its own, over no note.
        QVERIFY(!roll->legend_rect().intersects(roll->plot_rect()));
        const QSet<QRgb> legend = legend_colours(roll);
        QVERIFY(legend.contains(plain.rgb()));
        QVERIFY(legend.contains(commented.rgb()));
        // Nothing was left out of this run, so the legend must not explain a colour that the roll
        // does not use.
        QVERIFY(!legend.contains(kFaded.rgb()));
    }

    // Zooming stops at the whole piece and at 0 s; a double click shows the whole again;
    // hovering finds a note a pixel wide from a few pixels away.
    void roll_zoom_stays_in_the_piece_and_hover_finds_thin_notes() {
        // 20 ms at 100 s, in a piece of 200 s: under a pixel at the whole piece's scale.
        write_file(songs("thin.mid"),
                   smf(0, 480,
                       {track(note_on(96000, 60) + note_off(19, 60) + note_on(95981, 48) +
                              note_off(480, 48) + end_of_track())}));
        window_->pick_file(qt(songs("thin.mid")));
        QTest::mouseClick(control<QPushButton>(*window_, "cmdvert"), Qt::LeftButton);
        QTRY_VERIFY(!window_->logic().busy());
        auto* roll = control<PianoRoll>(*window_, "picRoll");
        const RollView whole = roll->view();
        // With more than 500 ms to a pixel, the note of 20 ms covers less than a twenty-fifth of
        // one.
        QVERIFY(whole.ms_per_pixel > 500);
        const QPoint at = roll->point_of(100000, 60);
        // Three pixels aside is more than 1.5 s away from the note and still finds it; beyond the
        // hover distance, checked next, there is no tip.
        QVERIFY(roll->tip_at(at + QPoint(3, 1)).startsWith("100.000 s, C4 (60)"));
        QCOMPARE(roll->tip_at(at + QPoint(PianoRoll::kHoverPixels + 3, 0)), QString());

        auto wheel = [roll](int x, int delta) {
            const QPointF point(x, 50);
            QWheelEvent event(point, roll->mapToGlobal(point), {}, {0, delta}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(roll, &event);
        };
        // Ten notches outwards from the whole piece change nothing, neither the scale nor the
        // start.
        wheel(100, -1200);
        QCOMPARE(roll->view().ms_per_pixel, whole.ms_per_pixel);
        QCOMPARE(roll->view().first_ms, 0.0);
        wheel(100, 480);
        QVERIFY(roll->view().ms_per_pixel < whole.ms_per_pixel);
        // Dragged far to the right: the view stops at 0 s.
        send_mouse(roll, QEvent::MouseButtonPress, QPointF(40, 50), Qt::LeftButton);
        // 3960 pixels to the right would put the left edge far before the piece; it stops at 0.
        send_mouse(roll, QEvent::MouseMove, QPointF(4000, 50), Qt::LeftButton);
        send_mouse(roll, QEvent::MouseButtonRelease, QPointF(4000, 50), Qt::NoButton);
        QCOMPARE(roll->view().first_ms, 0.0);
        // The double click returns to the starting view, undoing the zoom of four notches.
        send_mouse(roll, QEvent::MouseButtonDblClick, QPointF(60, 50), Qt::LeftButton);
        QCOMPARE(roll->view().ms_per_pixel, whole.ms_per_pixel);
        QCOMPARE(roll->view().first_ms, 0.0);
    }

    // Every change in the dialog redraws the roll at once; Reset and Cancel take the
    // choice back; "Convert" writes the table of the choice.
    void notes_dialog_chooses_what_goes_into_the_table() {
        write_file(songs("band.mid"), band());
        window_->pick_file(qt(songs("band.mid")));
        QTRY_VERIFY(control<QPushButton>(*window_, "cmdnotes")->isEnabled());
        auto* roll = control<PianoRoll>(*window_, "picRoll");
        auto* summary = control<QLabel>(*window_, "lblSummary");
        QVERIFY(roll->notes() != nullptr);
        // Taken before the dialog is opened, as proof that the faded colour seen later comes from
        // the choice.
        QVERIFY(!row_colours(roll, 100, 36).contains(kFaded.rgb()));

        NotesDialog* dialog = open_dialog(*window_);
        QCOMPARE(dialog->windowTitle(), QString("Notes - Veltrano"));
        QCOMPARE(control<QListWidget>(*dialog, "lstTracks")->count(), 2);
        auto* channels = control<QListWidget>(*dialog, "lstChannels");
        QCOMPARE(channels->count(), 2);
        // The list holds only the two channels in use, with channel 1 first, so the drums are row
        // 1.
        QCOMPARE(channels->item(1)->text(), QString("Channel 10: drums"));
        auto* drums = control<QCheckBox>(*dialog, "chkDrums");
        QCOMPARE(drums->text(), QString("&Skip drums"));
        QCOMPARE(control<QCheckBox>(*dialog, "chkTopVoice")->text(), QString("&Top voice"));

        tick(drums);
        QTRY_VERIFY(row_colours(roll, 100, 36).contains(kFaded.rgb()));
        QVERIFY(legend_colours(roll).contains(kFaded.rgb()));
        // Both drum notes, 36 and 42, go out with the one box.
        QVERIFY(summary->text().contains("2 left out"));
        // The melody sounds at the same moment and keeps its plain colour.
        QVERIFY(row_colours(roll, 100, 72).contains(QColor(31, 78, 156).rgb()));
        QVERIFY(roll->tip_at(roll->point_of(100, 36)).contains("left out"));

        // Reset: everything in, and the roll with it.
        QTest::mouseClick(control<QPushButton>(*dialog, "cmdReset"), Qt::LeftButton);
        QVERIFY(!drums->isChecked());
        QTRY_VERIFY(!row_colours(roll, 100, 36).contains(kFaded.rgb()));
        // chooses() is false when the choice leaves the file as it is, which is what Reset must
        // bring back.
        QVERIFY(!window_->logic().shown().choice().chooses());

        // Cancel: the choice it was opened with.
        tick(drums);
        // The box has to have taken effect before Cancel is pressed, or there would be nothing to
        // take back.
        QTRY_VERIFY(window_->logic().shown().choice().skip_drums);
        QTest::mouseClick(control<QPushButton>(*dialog, "cmdCancel"), Qt::LeftButton);
        QVERIFY(!window_->logic().shown().choice().chooses());
        QTRY_VERIFY(!row_colours(roll, 100, 36).contains(kFaded.rgb()));

        dialog = open_dialog(*window_);
        tick(control<QCheckBox>(*dialog, "chkDrums"));
        QTest::mouseClick(control<QPushButton>(*dialog, "cmdOK"), Qt::LeftButton);
        // Waits until the closed dialog is deleted and not merely hidden.
        QTRY_VERIFY(window_->findChild<NotesDialog*>() == nullptr);
        QVERIFY(window_->logic().shown().choice().skip_drums);

        QTest::mouseClick(control<QPushButton>(*window_, "cmdvert"), Qt::LeftButton);
        QTRY_VERIFY(!window_->logic().busy());
        const std::string res_file = program("RES_FILE.TXT");
        wait_for_sort_lock(res_file);
        // The expected records come from converting the same bytes in memory with the same choice,
        // so the test shows that the dialog's choice reached the run unchanged.
        NoteChoice no_drums;
        no_drums.skip_drums = true;
        QCOMPARE(qt(read_file(res_file)),
                 qt(convert_in_memory(band(), nullptr, {}, no_drums).records));
        // After the run the left-out drums are still drawn faded in the roll instead of vanishing
        // from it.
        QVERIFY(row_colours(roll, 100, 36).contains(kFaded.rgb()));
        QVERIFY(control<QPushButton>(*window_, "cmdtable")->isEnabled());
    }

    // Each control of the dialog reaches the choice: a track's box, the transposition,
    // the range (kept at least 11 keys wide), top voice; Escape takes it all back.
    void dialogs_controls_make_the_choice() {
        write_file(songs("band.mid"), band());
        window_->pick_file(qt(songs("band.mid")));
        QTRY_VERIFY(control<QPushButton>(*window_, "cmdnotes")->isEnabled());
        NotesDialog* dialog = open_dialog(*window_);
        control<QListWidget>(*dialog, "lstTracks")->item(0)->setCheckState(Qt::Unchecked);
        control<QSpinBox>(*dialog, "spnTranspose")->setValue(-12);
        auto* low = control<QSpinBox>(*dialog, "spnLow");
        auto* high = control<QSpinBox>(*dialog, "spnHigh");
        // The limits are locked until the range box is ticked.
        QVERIFY(!low->isEnabled());
        tick(control<QCheckBox>(*dialog, "chkRange"));
        QVERIFY(low->isEnabled() && high->isEnabled());
        low->setValue(60);
        // Too narrow: refused in the command line's words, and not taken.
        high->setValue(65);
        auto* refusal = control<QLabel>(*dialog, "lblRefusal");
        QVERIFY(refusal->isVisible());
        QCOMPARE(refusal->text(), QString("'60-65' is not a key range LO-HI with 0 <= LO <= HI "
                                          "<= 127 and HI - LO >= 11"));
        QVERIFY(!control<QPushButton>(*dialog, "cmdOK")->isEnabled());
        QCOMPARE(window_->logic().shown().choice().range_high, 127);
        // 71 - 60 is exactly 11, the narrowest range allowed, so the message goes and OK can be
        // pressed again.
        high->setValue(71);
        QVERIFY(refusal->isHidden());
        QVERIFY(control<QPushButton>(*dialog, "cmdOK")->isEnabled());
        // The keys read with their names; a name typed is taken.
        QCOMPARE(high->text(), QString("71 B4"));
        high->setFocus();
        high->selectAll();
        // The name is typed letter by letter over the selected text. C4 is key 60, so C5 is 72 and
        // C#5 is 73.
        QTest::keyClicks(high, "c#5");
        QCOMPARE(high->value(), 73);
        QCOMPARE(window_->logic().shown().choice().range_high, 73);
        tick(control<QCheckBox>(*dialog, "chkTopVoice"));
        const NoteChoice& choice = window_->logic().shown().choice();
        QVERIFY(!choice.all_tracks);
        // Taking out track 0 turns "all tracks" into a list of those that remain, here track 1
        // alone.
        QCOMPARE(choice.tracks, std::vector<int>{1});
        QCOMPARE(choice.transpose, -12);
        QVERIFY(choice.has_range && choice.top_voice);
        QCOMPARE(choice.range_low, 60);
        QCOMPARE(choice.range_high, 73);
        // The melody an octave down, the drums' track out.
        auto* roll = control<PianoRoll>(*window_, "picRoll");
        // The melody's 72 moved down by 12 appears in the row of 60, which lies in the range of 60
        // to 73. The drums fade in their own row, 36, and are not moved.
        QTRY_VERIFY(row_colours(roll, 100, 60).contains(QColor(31, 78, 156).rgb()));
        QVERIFY(row_colours(roll, 100, 36).contains(kFaded.rgb()));

        // Escape gives up all of the changes together, although each had already been shown in the
        // roll.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!window_->logic().shown().choice().chooses());
        QTRY_VERIFY(!row_colours(roll, 100, 60).contains(QColor(31, 78, 156).rgb()));
    }

    // Enter presses OK wherever the focus is, also after Reset has had it; the choice
    // typed is kept.
    void enter_in_the_dialog_presses_ok_never_reset() {
        write_file(songs("band.mid"), band());
        window_->pick_file(qt(songs("band.mid")));
        QTRY_VERIFY(control<QPushButton>(*window_, "cmdnotes")->isEnabled());
        NotesDialog* dialog = open_dialog(*window_);
        dialog->activateWindow();
        tick(control<QCheckBox>(*dialog, "chkDrums"));
        auto* reset = control<QPushButton>(*dialog, "cmdReset");
        // In a Qt dialog a button that gets the focus can become the one Enter presses, so
        // focusing Reset is the case in which Enter could go wrong.
        reset->setFocus(Qt::TabFocusReason);
        QVERIFY(reset->hasFocus());
        // Enter on Reset itself: OK, not Reset.
        QTest::keyClick(reset, Qt::Key_Return);
        QTRY_VERIFY(window_->findChild<NotesDialog*>() == nullptr);
        QVERIFY(window_->logic().shown().choice().skip_drums);

        dialog = open_dialog(*window_);
        // Reset has the focus for a moment before the number field gets it, to show that it does
        // not stay the button for Enter.
        control<QPushButton>(*dialog, "cmdReset")->setFocus(Qt::TabFocusReason);
        auto* transpose = control<QSpinBox>(*dialog, "spnTranspose");
        transpose->setFocus(Qt::TabFocusReason);
        transpose->selectAll();
        QTest::keyClicks(transpose, "-5");
        // The typed number must be taken over before the dialog closes, although the field has not
        // lost the focus. The keypad's Enter is tried here, and Return above.
        QTest::keyClick(transpose, Qt::Key_Enter);
        QTRY_VERIFY(window_->findChild<NotesDialog*>() == nullptr);
        QCOMPARE(window_->logic().shown().choice().transpose, -5);
        // The second dialog started from the first one's choice, so the drums are still skipped.
        QVERIFY(window_->logic().shown().choice().skip_drums);
    }

    // All, None and Only this track; Skip drums and the channel 10 box go together.
    void dialogs_track_buttons_and_drums_link() {
        write_file(songs("band.mid"), band());
        window_->pick_file(qt(songs("band.mid")));
        QTRY_VERIFY(control<QPushButton>(*window_, "cmdnotes")->isEnabled());
        NotesDialog* dialog = open_dialog(*window_);
        auto* tracks = control<QListWidget>(*dialog, "lstTracks");
        auto* only = control<QPushButton>(*dialog, "cmdOnly");
        // "Only this track" goes by the current row and not by the ticked boxes.
        tracks->setCurrentRow(1);
        QTest::mouseClick(only, Qt::LeftButton);
        QCOMPARE(window_->logic().shown().choice().tracks, std::vector<int>{1});
        QCOMPARE(tracks->item(0)->checkState(), Qt::Unchecked);
        QTest::mouseClick(control<QPushButton>(*dialog, "cmdNone"), Qt::LeftButton);
        // An empty list can mean that no track is wanted, so the flag checked next is what tells
        // it from "all tracks".
        QVERIFY(window_->logic().shown().choice().tracks.empty());
        QVERIFY(!window_->logic().shown().choice().all_tracks);
        QTest::mouseClick(control<QPushButton>(*dialog, "cmdAll"), Qt::LeftButton);
        QVERIFY(window_->logic().shown().choice().all_tracks);

        auto* drums = control<QCheckBox>(*dialog, "chkDrums");
        // Row 1 is channel 10, as the file uses channels 1 and 10 only.
        QListWidgetItem* ten = control<QListWidget>(*dialog, "lstChannels")->item(1);
        QVERIFY(!drums->toolTip().isEmpty());
        QVERIFY(!control<QCheckBox>(*dialog, "chkTopVoice")->toolTip().isEmpty());
        QVERIFY(!control<QCheckBox>(*dialog, "chkRange")->toolTip().isEmpty());
        tick(drums);
        QCOMPARE(ten->checkState(), Qt::Unchecked);
        // The link works in both directions: ticking the channel again clears "Skip drums", and
        // nothing remains chosen. Taking the tick away sets it once more.
        ten->setCheckState(Qt::Checked);
        QVERIFY(!drums->isChecked());
        QVERIFY(!window_->logic().shown().choice().chooses());
        ten->setCheckState(Qt::Unchecked);
        QVERIFY(drums->isChecked());
        QVERIFY(window_->logic().shown().choice().skip_drums);
    }

    // A newer pick overtakes the preview under way: its notes are the ones that stay.
    void later_pick_overtakes_the_earliers_preview() {
        // 100000 notes keep the first preview busy long enough for the second pick to arrive. Each
        // lasts one tick, and the keys run from 40 to 87.
        Bytes body;
        for (int i = 0; i < 100000; ++i)
            body += note_on(0, 40 + i % 48) + note_off(1, 40 + i % 48);
        write_file(songs("big.mid"), smf(0, 96, {track(body + end_of_track())}));
        write_file(songs("small.mid"),
                   smf(0, 96, {track(note_on(0, 60) + note_off(96, 60) + end_of_track())}));
        window_->pick_file(qt(songs("big.mid")));
        auto* roll = control<PianoRoll>(*window_, "picRoll");
        // The roll's place says what is being read until it is over.
        QCOMPARE(roll->status(), QString("Reading big.mid: 0 %"));
        window_->pick_file(qt(songs("small.mid")));
        QCOMPARE(roll->status(), QString("Reading small.mid: 0 %"));
        QTRY_VERIFY(!window_->logic().shown().preview_pending());
        QTRY_COMPARE(roll->status(), QString());
        QVERIFY(roll->notes() != nullptr);
        QCOMPARE(roll->notes()->size(), std::int64_t{1});
        // The file's details, and not just the drawn notes, must be those of the later pick; the
        // big file's would show 100000 notes here.
        QCOMPARE(window_->logic().shown().file_info().tracks.size(), std::size_t{1});
        QCOMPARE(window_->logic().shown().file_info().tracks[0].notes, std::int64_t{1});
    }

    void background_job_runs_off_the_windows_thread_and_ends_on_it() {
        BackgroundJob job;
        std::promise<void> go;
        std::shared_future<void> gate = go.get_future().share();
        std::thread::id worked_on;
        QThread* done_on = nullptr;
        // The first function runs on a thread of its own and waits there for the gate, the second
        // one runs after it. Both write to local variables of the test, which stay alive because
        // the test waits for the end below.
        QVERIFY(job.start(
            [&worked_on, gate] {
                worked_on = std::this_thread::get_id();
                gate.wait();
            },
            [&done_on] { done_on = QThread::currentThread(); }));
        QVERIFY(job.busy());
        // A second job is refused while one is running, and neither of its functions is called.
        QVERIFY(!job.start([] {}, [] {}));
        // The window's thread goes on while the job waits.
        bool ticked = false;
        // A timer of 0 ms fires only when the event loop gets its turn, so it shows that the
        // window's thread is not blocked.
        QTimer::singleShot(0, [&ticked] { ticked = true; });
        QTRY_VERIFY(ticked);
        QVERIFY(done_on == nullptr);
        go.set_value();
        QTRY_VERIFY(done_on != nullptr);
        QCOMPARE(done_on, QThread::currentThread());
        // The worker's thread is read only after the job has ended, when nothing writes to it any
        // more.
        QVERIFY(worked_on != std::this_thread::get_id());
        QVERIFY(!job.busy());
    }

    void dropped_file_is_picked_and_a_missing_one_says_so() {
        make_folder(*folder_ / "elsewhere");
        const std::string dropped = *folder_ / "elsewhere/dropped.mid";
        write_file(dropped, read_file(example("tune_format1.mid")));
        // Plays the two events of a drop one after the other. The window has to accept the
        // entering drag first, since a real drop follows only on an accepted one.
        auto drop = [this](const std::string& path) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(qt(path))});
            QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(window_.get(), &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent event(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(window_.get(), &event);
        };
        drop(dropped);
        QTRY_COMPARE(control<QLineEdit>(*window_, "Text1")->text(), qt(dropped));
        auto* files = control<QListWidget>(*window_, "File1");
        // The folder and the file list follow the dropped file, so it is shown as if it had been
        // picked there.
        QCOMPARE(files->currentItem()->text(), QString("dropped.mid"));
        QCOMPARE(control<QTreeWidget>(*window_, "Dir1")->currentItem()->text(0),
                 QString("elsewhere"));
        QVERIFY(control<QPushButton>(*window_, "cmdvert")->isEnabled());
        QCOMPARE(control<MmcInput>(*window_, "mmcinput")->fileName(), qt(dropped));

        SeenBox box;
        answer_next_box(QMessageBox::Ok, box, window_.get());
        // There is no such file, so the message comes up and the earlier pick stays.
        drop(*folder_ / "elsewhere/.hidden.mid");
        QTRY_VERIFY(box.seen);
        QCOMPARE(box.text, QString("Input file does not exist"));
        QCOMPARE(control<QLineEdit>(*window_, "Text1")->text(), qt(dropped));
    }

    void arrow_keys_pick_a_file_as_a_click_does() {
        // Sent by hand, this switches to *.*, the first pattern, and lists both files: notes.txt
        // in row 0 and tune.mid in row 1.
        control<QComboBox>(*window_, "cmbPattern")->activated(0);
        auto* files = control<QListWidget>(*window_, "File1");
        QCOMPARE(files->count(), 2);
        // The focus arriving by Tab makes the first file current without picking it.
        files->setFocus();
        files->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        QVERIFY(!control<QPushButton>(*window_, "cmdvert")->isEnabled());
        // From row 0 the key moves down to tune.mid, and that move is what picks it.
        QTest::keyClick(files, Qt::Key_Down);
        QCOMPARE(control<QLineEdit>(*window_, "Text1")->text(), qt(songs("tune.mid")));
        QVERIFY(control<QPushButton>(*window_, "cmdvert")->isEnabled());
        QTest::keyClick(files, Qt::Key_Up);
        QCOMPARE(control<QLineEdit>(*window_, "Text1")->text(), qt(songs("notes.txt")));
        QTest::keyClick(files, Qt::Key_Down);
        // The first load needs no unload; each later pick gives the old file back before it loads
        // the next.
        QCOMPARE(qt(log_.calls),
                 qt("load " + songs("tune.mid") + "; unload; load " + songs("notes.txt") +
                    "; unload; load " + songs("tune.mid") + "; "));
        QCOMPARE(control<MmcInput>(*window_, "mmcinput")->fileName(), qt(songs("tune.mid")));
        // A click on the file already picked picks it again, as the design's list does.
        click_file(files, "tune.mid");
        QVERIFY(qt(log_.calls).endsWith("unload; load " + qt(songs("tune.mid")) + "; "));
    }

    void tab_goes_from_top_to_bottom_and_enter_presses_buttons() {
        click_file(control<QListWidget>(*window_, "File1"), "tune.mid");
        // A finished run is needed because the buttons for the table are locked without one, and
        // Tab passes over locked controls.
        QTest::mouseClick(control<QPushButton>(*window_, "cmdvert"), Qt::LeftButton);
        QTRY_VERIFY(!window_->logic().busy());
        log_.playing = false;
        QTRY_VERIFY(control<QPushButton>(*window_, "cmdnotes")->isEnabled());
        // Every control able to take the focus is enabled now but "pause".
        const QStringList order = {"Drive1",   "Dir1",    "cmbPattern", "File1",     "Text1",
                                   "play",     "stop",    "cmdnotes",   "cmdfolder", "cmdplay",
                                   "cmdtable", "cmdlist", "cmdcopy",    "cmdvert",   "cmdexit"};
        QWidget* first = control<QWidget>(*window_, "Drive1");
        first->setFocus();
        QStringList visited;
        // The name is noted before each Tab, so the last Tab leads from "cmdexit" back to the
        // start, as the check after the loop expects.
        for (int i = 0; i < order.size(); ++i) {
            visited << focused_name(*window_);
            // The key goes to the widget that has the focus, as it would from a keyboard.
            QTest::keyClick(window_->focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(visited, order);
        QCOMPARE(focused_name(*window_), QString("Drive1"));

        auto* list = control<QPushButton>(*window_, "cmdlist");
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!window_->logic().busy());
        Mdldisp* listing = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<Mdldisp*>(top); found != nullptr && found->isVisible())
                listing = found;
        }
        QVERIFY(listing != nullptr);
        listing->close();
        auto* play = control<QToolButton>(*window_, "play");
        play->setFocus();
        // Qt tells the keypad's Enter from Return; the first button was pressed with the one, this
        // one with the other.
        QTest::keyClick(play, Qt::Key_Enter);
        QVERIFY(log_.playing);
    }

    // Every digit of the counts shows, whatever their size; the tooltip has it all.
    void summary_shows_every_digit() {
        auto* summary = control<QLabel>(*window_, "lblSummary");
        // Counts from one note to tens of millions, with and without a warning, against short,
        // long and unbreakable names, so that every part of the label is pushed to its limits.
        const struct {
            std::int64_t notes;
            std::int64_t commented;
            std::int64_t left_out;  // -1: no notes choice
            const char* input;
            bool warned;
        } kCases[] = {
            {1, 0, -1, "/songs/a.mid", false},
            {5477, 2601, -1, "/songs/Goldberg Variations BWV 988 - Aria da capo.mid", false},
            {88939072, 41858250, -1, "/songs/x.mid", true},
            {88939072, 41858250, 12345678, "/songs/a_name_without_any_blank_in_it.mid", true},
            {12, 0, 3, "/songs/mma_arrangement-of-the-score-for-a-band_in-full.mid", false},
            {12, 0, -1, "/songs/mma_ar-re.mid", false},
        };
        for (const auto& c : kCases) {
            RunResult run;
            run.notes_written = c.notes;
            run.commented_records = c.commented;
            // 3599990 ms are 59 minutes and 59.99 seconds, the widest text in the form with
            // minutes.
            run.last_start_ms = 3599990;
            if (c.warned) run.warning = kWarnTimeWrap;
            // The case's -1 means that nothing was chosen; the run itself counts 0 then, and the
            // last argument of run_summary() carries the difference.
            run.notes_left_out = std::max<std::int64_t>(c.left_out, 0);
            const std::string folder =
                "/home/someone/with/a/rather/long/path/.local/share/Veltrano/";
            const QString html = summary_html(run_summary(run, c.input, folder, c.left_out >= 0),
                                              summary->font(), summary->width());
            summary->setText(html);
            // A second document with the label's font and text, since a label does not tell where
            // its lines break.
            QTextDocument document;
            document.setDefaultFont(summary->font());
            document.setHtml(html);
            const QString text = document.toPlainText();
            QVERIFY2(text.contains(qt(grouped(c.notes) +
                                      (c.notes == 1 ? " note written, " : " notes written, "))),
                     qPrintable(text));
            QVERIFY2(text.contains(qt(grouped(c.commented) + " commented")), qPrintable(text));
            if (c.left_out >= 0)
                QVERIFY2(text.contains(qt(grouped(c.left_out) + " left out")), qPrintable(text));
            QVERIFY2(text.contains("Length 59:59.99 of "), qPrintable(text));
            QVERIFY2(summary->heightForWidth(summary->width()) <= summary->height(),
                     qPrintable(text));
            // The length and the shortened name stay on one line.
            document.setTextWidth(summary->contentsRect().width());
            // Gives the paragraph and the line within it for a character, so two characters stand
            // on one line exactly when their pairs are equal.
            const auto line_at = [&document](int position) {
                const QTextBlock block = document.findBlock(position);
                return std::make_pair(
                    block.blockNumber(),
                    block.layout()->lineForTextPosition(position - block.position()).lineNumber());
            };
            const int length_at = static_cast<int>(text.indexOf("Length"));
            // Adding 3 leads from the dot to the last letter of ".mid". If the name's end were
            // missing, the sum would be 2, which lies before "Length" and fails the check.
            const int name_end = static_cast<int>(text.indexOf(".mid")) + 3;
            QVERIFY2(name_end > length_at && line_at(length_at) == line_at(name_end),
                     qPrintable(text));
            document.setTextWidth(summary->width());
            // A word that cannot be broken would make the text wider than the label and be cut
            // off.
            QVERIFY2(document.idealWidth() <= summary->width(), qPrintable(text));
        }
    }

    // "Open folder" hands the work folder to xdg-open, and says so when none opens it,
    // with the path selectable.
    void open_folder_shows_the_work_folder_or_says_why_not() {
        const std::string bin = *folder_ / "bin";
        make_folder(bin);
        const std::string opened = *folder_ / "opened.txt";
        const QByteArray path = qgetenv("PATH");
        // With this folder as the whole search path, only the test's own xdg-open can be found.
        // The scripts need no other program, since echo and exit are part of the shell, which is
        // named by its full path.
        qputenv("PATH", QByteArray::fromStdString(bin));
        struct Case {
            const char* script;
            QString box;  // "" when none shows
        };
        // The first script writes down the path it was given and succeeds; the second complains
        // and ends with 3, and its words and the path must appear in the box.
        const Case kCases[] = {
            {"echo \"$1\" > '{opened}'", QString()},
            {"echo 'xdg-open: no method available for opening' \"$1\"; exit 3",
             "The folder cannot be opened (xdg-open: no method available for opening " +
                 qt(*folder_ / "program/") + "). It is:\n" + qt(*folder_ / "program/")},
        };
        auto* button = control<QPushButton>(*window_, "cmdfolder");
        QCOMPARE(button->text(), QString("Open folder"));
        QVERIFY(button->isEnabled());
        for (const Case& c : kCases) {
            QString script = QString("#!/bin/sh\n") + c.script + "\n";
            // The script is written anew for each case and needs its execute permission before it
            // can be started.
            write_file(bin + "/xdg-open", script.replace("{opened}", qt(opened)).toStdString());
            QVERIFY(::chmod((bin + "/xdg-open").c_str(), 0755) == 0);
            SeenBox box;
            answer_next_box(QMessageBox::Ok, box, window_.get());
            QTest::mouseClick(button, Qt::LeftButton);
            if (c.box.isEmpty()) {
                QTRY_VERIFY(QFileInfo::exists(qt(opened)));
                // The line end comes from echo; the path itself ends in the slash of the program
                // folder.
                QCOMPARE(qt(read_file(opened)), qt(*folder_ / "program/\n"));
            } else {
                QTRY_VERIFY(box.seen);
                QCOMPARE(box.text, c.box);
            }
        }
        // No xdg-open at all.
        ::unlink((bin + "/xdg-open").c_str());
        SeenBox none;
        answer_next_box(QMessageBox::Ok, none, window_.get());
        QTest::mouseClick(button, Qt::LeftButton);
        // With the file gone the program cannot even be started, which gives a different reason
        // from one that started and failed.
        QTRY_VERIFY(none.seen);
        QVERIFY(
            none.text.startsWith("The folder cannot be opened (xdg-open could not be started)"));
        qputenv("PATH", path);
    }

    void the_programs_icon_and_long_names_in_tooltips() {
        QVERIFY(!window_->windowIcon().isNull());
        QVERIFY(window_->windowIcon().availableSizes().contains(QSize(32, 32)));
        // 64 characters are more than the list can show, so the tooltip must give the whole name.
        // The short tune.mid needs none and has an empty one.
        const std::string long_name = std::string(60, 'x') + ".mid";
        write_file(songs(long_name.c_str()), read_file(example("tune_format1.mid")));
        // Lists the folder again at once, so that the new file is there to be found.
        control<QComboBox>(*window_, "cmbPattern")->activated(1);
        auto* files = control<QListWidget>(*window_, "File1");
        const QList<QListWidgetItem*> found = files->findItems(qt(long_name), Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0]->toolTip(), qt(long_name));
        QCOMPARE(files->findItems("tune.mid", Qt::MatchExactly)[0]->toolTip(), QString());
    }

    void window_moves_onto_a_small_screen() {
        // The window opens at the place the design gives it. The larger area below leaves it
        // there, as it fits; the smaller one makes it move.
        QCOMPARE(window_->pos(), QPoint(313, 263));
        window_->keep_on_screen(QRect(0, 0, 1024, 768));
        QCOMPARE(window_->pos(), QPoint(313, 263));
        window_->keep_on_screen(QRect(0, 0, 800, 600));
        QVERIFY(QRect(0, 0, 800, 600).contains(window_->frameGeometry()));
        for (const char* name : {"cmdvert", "cmdexit"}) {
            auto* button = control<QPushButton>(*window_, name);
            // The button's corner is taken relative to the window and then moved by the window's
            // place, to check that the two main buttons can really be reached.
            const QRect on_screen(button->mapTo(window_.get(), QPoint(0, 0)) + window_->pos(),
                                  button->size());
            QVERIFY2(QRect(0, 0, 800, 600).contains(on_screen), name);
        }
    }

  private:
    // The name is added as plain text after the folder's path, so the slash at the end of "songs/"
    // is needed.
    std::string songs(const char* name) const { return *folder_ / "songs/" + name; }
    std::string program(const char* name) const { return *folder_ / "program/" + name; }

    // The window is declared last and so is destroyed first, while the folder and the logs its
    // players refer to are still alive.
    std::unique_ptr<WorkFolder> folder_;
    PlayerLog log_;
    PlayerLog tune_log_;
    std::unique_ptr<Mdlmenu> window_;
};

int main(int argc, char** argv) {
    // A private runtime folder keeps Qt from warning about a missing one.
    char runtime[] = "/tmp/veltrano-xdg-XXXXXX";
    // mkdtemp makes the folder and writes its name over the X's in place. The variable must be set
    // before QApplication is made, which reads it, and a value already set is left alone.
    if (getenv("XDG_RUNTIME_DIR") == nullptr && mkdtemp(runtime) != nullptr)
        setenv("XDG_RUNTIME_DIR", runtime, 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Veltrano");
    MdlmenuTest test;
    const int status = QTest::qExec(&test, argc, argv);
    // The X's are still in the name when no folder was made, and then there is nothing to remove.
    // rmdir takes away an empty folder only.
    if (std::string(runtime).find('X') == std::string::npos) rmdir(runtime);
    return status;
}

#include "mdlmenu_test.moc"
