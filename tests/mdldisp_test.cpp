// The listing viewer `Mdldisp` on the offscreen platform: edits saved byte for byte,
// saves that fail on a read-only or full file system, find, print to PDF read back with
// pdftotext, the question on closing with unsaved edits, and how viewers open.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <string>

#include "app/qt/mdldisp.h"
#include "app/qt/viewer_big_view.h"
#include "tests/support/qt_test.h"
#include "tests/support/work_folder.h"

using namespace veltrano;
using namespace veltrano::test;

namespace {

// Tests that mount file systems run in a mount namespace of their own; empty when there
// is one, else why not.
std::string g_no_mounts;

// Lines shaped like the sorted table's, CR LF.
std::string table(int lines) {
    // Each line is 37 bytes long: 8 blanks, "LDATA WORD ", 5 digits, " , BYTE ", 3 digits and CR
    // LF. The copy test counts on that width: line n starts at byte n * 37, and table(500) is
    // 18500 bytes.
    std::string out;
    char line[64];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(line, sizeof line, "        LDATA WORD %05d , BYTE %03d\r\n", i % 100000,
                      i % 128);
        out += line;
    }
    return out;
}

// Puts the cursor at the start of line `line` (0-based) and types `text`.
void type_at_line(Mdldisp& viewer, int line, const QString& text) {
    QPlainTextEdit* editor = viewer.editor();
    QTextCursor cursor(editor->document()->findBlockByNumber(line));
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor, text);
}

// Under X with no window manager a new window is not made active by itself.
bool activate(QWidget* window) {
    // Window shortcuts such as Ctrl+S act in the active window, so the request is followed by a
    // wait. The result is false when the window has not become active in time, which callers
    // check.
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Lines are parted by a bare LF here whatever the file uses, and a no-break space reads as a plain
// one. Only the saved bytes can therefore show that a file was kept as it was.
QString editor_text(Mdldisp& viewer) {
    return viewer.editor()->toPlainText();
}

// The "-" sends the text to standard output and -layout keeps the columns of the page, so a
// printed line can be searched for as one string.
QString pdf_text(const QString& pdf) {
    QProcess process;
    process.start("pdftotext", {"-layout", pdf, "-"});
    // A program that is missing or hangs for 20 seconds gives its error as the text, so the
    // failing check in the caller prints the reason.
    if (!process.waitForFinished(20000)) return "pdftotext did not run: " + process.errorString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The spy is set before the search starts, because a search may finish inside find_next(); waiting
// only afterwards would miss that signal. The signal's first argument says whether there was a
// match. No answer within 10 seconds also counts as false.
bool wait_find(Mdldisp& viewer, const QString& text) {
    QSignalSpy done(&viewer, &Mdldisp::find_done);
    viewer.find_next(text);
    if (done.isEmpty() && !done.wait(10000)) return false;
    return done.first().first().toBool();
}

}  // namespace

class MdldispTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() {
        // Runs after each test, also after one that a failed check ended early. The viewers are
        // gathered first because deleting one changes the list of top-level widgets, and the
        // guarded pointers turn null should one deletion take another viewer along; deleting null
        // does nothing.
        QList<QPointer<Mdldisp>> viewers;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* viewer = qobject_cast<Mdldisp*>(window)) viewers << viewer;
        }
        for (const QPointer<Mdldisp>& viewer : viewers)
            delete viewer.data();
    }

    // Each row types an X at the start of a line and compares the whole file, so a changed line
    // end, a re-encoded byte or an added final line end shows up at once.
    void edit_and_save_keeps_every_other_byte() {
        QFETCH(QByteArray, original);
        QFETCH(int, line);
        QFETCH(QByteArray, saved);
        WorkFolder folder;
        const std::string path = folder / "mdl1.tra";
        write_file(path, original.toStdString());
        Mdldisp* viewer = open_viewer(qt(path), nullptr);
        QVERIFY(viewer != nullptr);
        QCOMPARE(viewer->objectName(), QString("Mdldisp"));
        // windowTitle() returns the raw title: "[*]" is Qt's placeholder, shown as an asterisk
        // only while the window is marked as modified.
        QCOMPARE(viewer->windowTitle(), QString("mdl1.tra[*] - Veltrano"));
        QVERIFY(!viewer->isWindowModified());
        QVERIFY(QFontInfo(viewer->editor()->font()).fixedPitch());
        QVERIFY(activate(viewer));

        type_at_line(*viewer, line, "X");
        QVERIFY(viewer->isWindowModified());
        QTest::keyClick(viewer, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(QByteArray::fromStdString(read_file(path)), saved);
        QVERIFY(!viewer->isWindowModified());
        // What is saved is the new original: a second edit builds on it.
        type_at_line(*viewer, line, "Y");
        // No row's original holds a Y, so a count of exactly one shows that the second edit
        // reached the file once, on top of the first.
        QVERIFY(viewer->save());
        QCOMPARE(QByteArray::fromStdString(read_file(path)).count('Y'), 1);
    }
    // A run rewrote the file while the edits were open: saving asks before replacing it.
    void saving_over_a_file_rewritten_meanwhile_asks_first() {
        WorkFolder folder;
        const std::string path = folder / "mdl1.tra";
        write_file(path, "old table\r\n");
        Mdldisp* viewer = open_viewer(qt(path), nullptr);
        QVERIFY(viewer != nullptr);
        QVERIFY(activate(viewer));
        type_at_line(*viewer, 0, "X");
        // The rewrite has to come after the viewer has read the old table, or there would be no
        // difference for save() to notice.
        write_file(path, "the new run's table\r\n");

        SeenBox kept;
        // The answer is armed before save(), because the question is asked and answered inside
        // that call. Cancel makes save() return false, and both the new run's file and the edits
        // stay.
        answer_next_box(QMessageBox::Cancel, kept, viewer);
        QVERIFY(!viewer->save());
        QVERIFY(kept.seen);
        QCOMPARE(kept.name, QString("changed_on_disk"));
        QCOMPARE(QByteArray::fromStdString(read_file(path)), QByteArray("the new run's table\r\n"));
        QVERIFY(viewer->isWindowModified());

        SeenBox replaced;
        answer_next_box(QMessageBox::Save, replaced, viewer);
        QVERIFY(viewer->save());
        QVERIFY(replaced.seen);
        // Replacing writes the text as it was opened plus the edit; nothing of the new run's table
        // is merged in.
        QCOMPARE(QByteArray::fromStdString(read_file(path)), QByteArray("Xold table\r\n"));
        delete viewer;
    }

    void edit_and_save_keeps_every_other_byte_data() {
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<int>("line");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("CR LF, a no-break space on an untouched line")
            << QByteArray("one\r\nnb\xc2\xa0sp\r\nthree\r\n") << 2
            << QByteArray("one\r\nnb\xc2\xa0sp\r\nXthree\r\n");
        // A lone E9 or A0 byte is not valid UTF-8, so reading and writing these lines as UTF-8
        // would alter them. The last line has no line end and must not gain one.
        QTest::newRow("Latin-1, no final line end")
            << QByteArray("caf\xe9\r\n\xa0\r\nlast") << 2 << QByteArray("caf\xe9\r\n\xa0\r\nXlast");
        QTest::newRow("LF") << QByteArray("a\nb\n") << 0 << QByteArray("Xa\nb\n");
        // The X becomes the whole file, with no line end added.
        QTest::newRow("empty file") << QByteArray() << 0 << QByteArray("X");
    }

    void enter_adds_a_line_with_the_file_line_end() {
        WorkFolder folder;
        write_file(folder / "t.lst", "a\r\nb\r\n");
        Mdldisp* viewer = open_viewer(qt(folder / "t.lst"), nullptr);
        QVERIFY(viewer != nullptr);
        // Typing "new" before the b and then pressing Enter splits the line in front of the b. The
        // editor holds only a line break there; the CR LF has to come from the file's own style.
        type_at_line(*viewer, 1, "new");
        QTest::keyClick(viewer->editor(), Qt::Key_Return);
        QVERIFY(viewer->save());
        QCOMPARE(read_file(folder / "t.lst"), std::string("a\r\nnew\r\nb\r\n"));
    }

    void failing_save_keeps_the_original_and_the_edits() {
        QFETCH(QString, how);
        // Without a mount namespace of its own the test would have to mount in the system's, so it
        // is skipped with the reason main() noted.
        if (!g_no_mounts.empty()) QSKIP(qPrintable("no mount namespace: " + qt(g_no_mounts)));
        WorkFolder folder;
        const std::string disk = folder / "disk";
        make_folder(disk);
        const std::string path = disk + "/mdl1.tra";
        // 500 lines are 18500 bytes, which fits the 64 KB disk of the "full" row with room left,
        // so the file can be written and opened before the disk is filled.
        const std::string original = table(500);
        QString reason;
        if (how == "full") {
            QVERIFY(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") == 0);
            reason = std::strerror(ENOSPC);
        }
        write_file(path, original);
        Mdldisp* viewer = open_viewer(qt(path), nullptr);
        QVERIFY(viewer != nullptr);
        QVERIFY(activate(viewer));
        type_at_line(*viewer, 3, "edit");
        if (how == "full") {
            // Fill what is left, so that the new file cannot be written.
            std::string chunk(4096, 'f');
            // The filler grows by 4096 bytes at a time until a write fails, which leaves no room
            // for another copy of the table.
            const int fd = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
            while (::write(fd, chunk.data(), chunk.size()) > 0) {
            }
            ::close(fd);
        } else {
            // The folder is bound onto itself to make it a mount of its own. The read-only remount
            // then touches this folder alone and not the file system under it. It comes after the
            // file was written and edited, since neither could be set up on a read-only disk.
            QVERIFY(mount(disk.c_str(), disk.c_str(), nullptr, MS_BIND, nullptr) == 0);
            QVERIFY(mount(nullptr, disk.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                          nullptr) == 0);
            reason = std::strerror(EROFS);
        }
        SeenBox box;
        answer_next_box(QMessageBox::Ok, box, viewer);
        QTest::keyClick(viewer, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(box.seen);
        QCOMPARE(box.name, QString("save_failed"));
        // The box has to name the file and give the system's own words for the error, ENOSPC on
        // the full disk and EROFS on the read-only one.
        QVERIFY2(box.text.contains(qt(path) + ": " + reason), qPrintable(box.text));
        QVERIFY(read_file(path) == original);
        QVERIFY(viewer->isWindowModified());
        QVERIFY(editor_text(*viewer).contains("edit        LDATA"));
        int left = 0;
        for (const auto& entry : std::filesystem::directory_iterator(disk)) {
            (void)entry;
            ++left;
        }
        // On the full disk the table and the filler are there, on the read-only one just the
        // table; one entry more would be a leftover of the failed save.
        QCOMPARE(left, how == "full" ? 2 : 1);  // no half-written new file beside them
        viewer->editor()->document()->setModified(false);
        // MNT_DETACH takes the mount out of the tree at once, even if something still has a file
        // open on it, so the work folder is an ordinary one again.
        umount2(disk.c_str(), MNT_DETACH);
    }
    void failing_save_keeps_the_original_and_the_edits_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("full disk") << QString("full");
        QTest::newRow("read-only file system") << QString("read-only");
    }

    void find_in_an_editable_file() {
        WorkFolder folder;
        write_file(folder / "t.tra", "alpha\r\nbeta\r\nALPHA two\r\n");
        Mdldisp* viewer = open_viewer(qt(folder / "t.tra"), nullptr);
        QVERIFY(viewer != nullptr);
        QVERIFY(wait_find(*viewer, "alpha"));
        QCOMPARE(viewer->match_line(), std::size_t(0));
        QVERIFY(wait_find(*viewer, "alpha"));
        QCOMPARE(viewer->match_line(), std::size_t(2));
        // Round from the end to the top.
        QVERIFY(wait_find(*viewer, "alpha"));
        QCOMPARE(viewer->match_line(), std::size_t(0));
        QVERIFY(!wait_find(*viewer, "gamma"));
        // A search without a match keeps the earlier selection, so the user does not lose the
        // place.
        QCOMPARE(viewer->editor()->textCursor().selectedText(), QString("alpha"));
        QCOMPARE(viewer->statusBar()->currentMessage(), QString("Cannot find \"gamma\""));
        // Match case: only the capitals, found again round the end.
        viewer->findChild<QCheckBox*>("find_case")->setChecked(true);
        QVERIFY(wait_find(*viewer, "ALPHA"));
        QCOMPARE(viewer->match_line(), std::size_t(2));
        QVERIFY(wait_find(*viewer, "ALPHA"));
        QCOMPARE(viewer->match_line(), std::size_t(2));
        QCOMPARE(viewer->statusBar()->currentMessage(), QString("Search went on from the top"));
        // The text holds "alpha" and "ALPHA" but not this mixture, so with the case box ticked
        // there is nothing to find.
        QVERIFY(!wait_find(*viewer, "Alpha"));
    }

    // The offscreen screen is 800 x 600, less than the viewer's wish of 720 x 640.
    void opens_inside_a_small_screen_with_its_find_bar_and_icon() {
        WorkFolder folder;
        write_file(folder / "t.tra", "alpha\r\nbeta\r\n");
        Mdldisp* viewer = open_viewer(qt(folder / "t.tra"), nullptr);
        QVERIFY(viewer != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        QVERIFY(!viewer->windowIcon().isNull());
        const QRect area = viewer->screen()->availableGeometry();
        QTRY_VERIFY2(area.contains(viewer->frameGeometry()),
                     qPrintable(QString("%1,%2 %3x%4")
                                    .arg(viewer->frameGeometry().x())
                                    .arg(viewer->frameGeometry().y())
                                    .arg(viewer->frameGeometry().width())
                                    .arg(viewer->frameGeometry().height())));
        // The find bar is opened through the action that carries the standard Find shortcut, so
        // the test does not depend on the action's name or on keyboard focus.
        for (QAction* action : viewer->findChildren<QAction*>()) {
            if (action->shortcut() == QKeySequence(QKeySequence::Find)) action->trigger();
        }
        auto* bar = viewer->findChild<QWidget*>("find_bar");
        QVERIFY(bar->isVisible());
        // The bar's corner is mapped to screen coordinates because its own geometry is relative to
        // its parent; being visible would not prove that it lies on the screen.
        QVERIFY(area.contains(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
        // A screen smaller still: it shrinks to fit and moves onto it.
        viewer->move(area.topLeft() + QPoint(300, 300));
        viewer->fit_into(QRect(area.topLeft(), QSize(640, 480)));
        QVERIFY(QRect(area.topLeft(), QSize(640, 480)).contains(viewer->frameGeometry()));
        viewer->close();
    }

    void large_file_opens_read_only_and_finds() {
        WorkFolder folder;
        const int lines = 150000;  // about 5.6 MB, past the edit limit
        std::string bytes = table(lines);
        bytes += "TRACK_1:\r\n";
        write_file(folder / "mdl1.tra", bytes);
        Mdldisp* viewer = open_viewer(qt(folder / "mdl1.tra"), nullptr);
        QVERIFY(viewer != nullptr);
        QVERIFY(viewer->read_only());
        QVERIFY(viewer->big_view() != nullptr);
        QLabel* notice = viewer->findChild<QLabel*>("notice");
        QVERIFY(notice->isVisibleTo(viewer));
        QVERIFY(notice->text().contains("read-only"));
        QTRY_VERIFY(!viewer->busy());

        QVERIFY(wait_find(*viewer, "track_1:"));
        QCOMPARE(viewer->match_line(), std::size_t(lines));
        const std::size_t top = viewer->big_view()->top_line();
        // The match must also be scrolled into view: its line lies between the first line shown
        // and that line plus the number of visible ones.
        QVERIFY(top <= std::size_t(lines) &&
                std::size_t(lines) < top + viewer->big_view()->visible_lines());
        // The next match goes round to the top; a single match is found again.
        QVERIFY(wait_find(*viewer, "WORD 00001 , BYTE 001"));
        QCOMPARE(viewer->match_line(), std::size_t(1));
        QVERIFY(wait_find(*viewer, "WORD 00001 , BYTE 001"));
        QCOMPARE(viewer->match_line(), std::size_t(1));
        QVERIFY(wait_find(*viewer, "word 00002 , byte 002"));
        QCOMPARE(viewer->match_line(), std::size_t(2));
        // The BYTE field is a remainder of 128 and ends at 127, so 200 occurs nowhere.
        QVERIFY(!wait_find(*viewer, "BYTE 200"));
        QCOMPARE(viewer->statusBar()->currentMessage(), QString("Cannot find \"BYTE 200\""));
        viewer->findChild<QCheckBox*>("find_case")->setChecked(true);
        QVERIFY(!wait_find(*viewer, "track_1:"));
        QVERIFY(wait_find(*viewer, "TRACK_1:"));
        QCOMPARE(viewer->match_line(), std::size_t(lines));

        // Lines picked with the mouse copy as text.
        BigTextView* view = viewer->big_view();
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        const int row = view->fontMetrics().height();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, row * 2 + row / 2));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          QPoint(5, row * 3 + row / 2));
        QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), qt(bytes.substr(2 * 37, 3 * 37)).remove('\r'));

        // Ctrl+S changes nothing.
        QTest::keyClick(viewer, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(read_file(folder / "mdl1.tra") == bytes);
    }

    void reading_a_large_file_can_be_cancelled() {
        WorkFolder folder;
        write_file(folder / "big.lst", table(600000));  // 22 MB: more than one turn's read
        Mdldisp* viewer = open_viewer(qt(folder / "big.lst"), nullptr);
        QVERIFY(viewer != nullptr);
        // open_viewer() returns while the file is still being read, which is what leaves time to
        // press the button. No events may run between the two, or the reading could get further.
        QVERIFY(viewer->busy());
        auto* cancel = viewer->findChild<QPushButton*>("cancel");
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(!viewer->busy());
        QVERIFY(viewer->findChild<QLabel*>("notice")->text().contains("cancelled"));
        // What had been read before the cancel stays and can be scrolled.
        QVERIFY(viewer->big_view()->verticalScrollBar()->maximum() > 0);
    }

    void prints_header_and_lines_to_pdf() {
        QFETCH(int, lines);
        QFETCH(int, from);
        WorkFolder folder;
        write_file(folder / "mdl1.tra", table(lines));
        Mdldisp* viewer = open_viewer(qt(folder / "mdl1.tra"), nullptr);
        QVERIFY(viewer != nullptr);
        // A large file is still being read at first, and the page count depends on having all of
        // its lines.
        QTRY_VERIFY(!viewer->busy());
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(qt(folder / "out.pdf"));
        // From and to are the same page, so one page is printed out of the whole count.
        if (from > 0) printer.setFromTo(from, from);
        viewer->print_to(printer);
        const QString text = pdf_text(qt(folder / "out.pdf"));
        QVERIFY2(text.contains("mdl1.tra"), qPrintable(text.left(400)));
        // Its folder beside its name.
        QVERIFY2(text.contains(qt(folder.path())), qPrintable(text.left(400)));
        const QRegularExpression header("Page (\\d+) of (\\d+)");
        QRegularExpressionMatchIterator it = header.globalMatch(text);
        QVector<int> pages;
        int total = 0;
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            pages << match.captured(1).toInt();
            total = match.captured(2).toInt();
        }
        if (from > 0) {
            // The page keeps its number in the full print: page 3 alone reads "Page 3 of" the
            // total, not "Page 1 of 1".
            QCOMPARE(pages, QVector<int>{from});
        } else {
            QVERIFY(pages.size() >= 2);
            QCOMPARE(pages.size(), total);
            QCOMPARE(pages.first(), 1);
        }
        // The first and the last line the whole print holds.
        if (from == 0) {
            QVERIFY(text.contains("LDATA WORD 00000 , BYTE 000"));
            // For 150 lines the last one is number 149, printed as WORD 00149 , BYTE 021, because
            // 149 % 128 is 21.
            QVERIFY(text.contains(QString("LDATA WORD %1 , BYTE %2")
                                      .arg(lines - 1, 5, 10, QChar('0'))
                                      .arg((lines - 1) % 128, 3, 10, QChar('0'))));
        } else {
            QVERIFY(!text.contains("LDATA WORD 00000 , BYTE 000"));
            QVERIFY(text.contains("LDATA WORD"));
        }
    }
    void prints_header_and_lines_to_pdf_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("from");
        QTest::newRow("editable file, all pages") << 150 << 0;
        QTest::newRow("large file, one page of the range") << 150000 << 3;
    }

    void close_asks_about_unsaved_edits() {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(QByteArray, saved);
        WorkFolder folder;
        write_file(folder / "t.tra", "a\r\nb\r\n");
        // A guarded pointer, because a viewer that accepts the close is deleted, and the check
        // below asks whether it is gone.
        QPointer<Mdldisp> viewer = open_viewer(qt(folder / "t.tra"), nullptr);
        QVERIFY(viewer != nullptr);
        type_at_line(*viewer, 0, "X");
        SeenBox box;
        answer_next_box(QMessageBox::StandardButton(answer), box, viewer);
        viewer->close();
        QVERIFY(box.seen);
        QCOMPARE(box.name, QString("unsaved"));
        QVERIFY(box.text.contains("t.tra"));
        // A deferred delete waits for the event loop, which does not run here, so it is carried
        // out by hand before the pointer is looked at.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(viewer.isNull(), closes);
        QCOMPARE(QByteArray::fromStdString(read_file(folder / "t.tra")), saved);
    }
    void close_asks_about_unsaved_edits_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("save") << int(QMessageBox::Save) << true << QByteArray("Xa\r\nb\r\n");
        QTest::newRow("discard") << int(QMessageBox::Discard) << true << QByteArray("a\r\nb\r\n");
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << QByteArray("a\r\nb\r\n");
    }

    void a_file_open_twice_has_one_window() {
        WorkFolder folder;
        write_file(folder / "a.tra", "a\n");
        write_file(folder / "b.tra", "b\n");
        Mdldisp* first = open_viewer(qt(folder / "a.tra"), nullptr);
        Mdldisp* other = open_viewer(qt(folder / "b.tra"), nullptr);
        QVERIFY(first != nullptr && other != nullptr && first != other);
        QVERIFY(activate(other));
        // Another spelling of the same path.
        QCOMPARE(open_viewer(qt(folder.path() + "/./a.tra"), nullptr), first);
        QTRY_COMPARE(QApplication::activeWindow(), first);
    }

    void a_rewritten_file_opens_anew_unless_edited() {
        WorkFolder folder;
        const std::string path = folder / "mdl1.tra";
        write_file(path, "old run\r\n");
        QPointer<Mdldisp> first = open_viewer(qt(path), nullptr);
        QVERIFY(first != nullptr);
        // A new run writes the table again.
        write_file(path, "new run, longer\r\n");
        QPointer<Mdldisp> second = open_viewer(qt(path), nullptr);
        QVERIFY(second != nullptr && second != first);
        // The outdated window is hidden at once but deleted only when events run, hence the check
        // for both states in this order.
        QVERIFY(!first.isNull() && !first->isVisible());
        QTRY_VERIFY(first.isNull());
        QCOMPARE(editor_text(*second), QString("new run, longer\n"));
        // Edits of the user's stay in their window.
        type_at_line(*second, 0, "X");
        write_file(path, "a third run\r\n");
        // With unsaved edits the rewritten file does not replace the window: the same viewer comes
        // back and its text is still the edited one.
        QCOMPARE(open_viewer(qt(path), nullptr), second.data());
        QVERIFY(editor_text(*second).startsWith("Xnew run"));
        second->editor()->document()->setModified(false);
    }

    void a_file_that_cannot_be_read_gives_a_message_not_a_window() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        WorkFolder folder;
        make_folder(folder / "folder");
        const QString path = qt(folder.path()) + "/" + name;
        SeenBox box;
        answer_next_box(QMessageBox::Ok, box, this);
        QCOMPARE(open_viewer(path, nullptr), nullptr);
        QVERIFY(box.seen);
        QCOMPARE(box.name, QString("cannot_open"));
        QVERIFY2(box.text.contains(path + ": " + reason), qPrintable(box.text));
        // Hidden windows are in this list too, so a viewer that was made and then merely not shown
        // would be noticed.
        for (QWidget* window : QApplication::topLevelWidgets())
            QVERIFY(qobject_cast<Mdldisp*>(window) == nullptr);
    }
    void a_file_that_cannot_be_read_gives_a_message_not_a_window_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "none.tra" << QString(std::strerror(ENOENT));
        QTest::newRow("a folder") << "folder" << QString(std::strerror(EISDIR));
    }
};

int main(int argc, char** argv) {
    // Before any thread starts: a mount namespace of our own, with nothing shared back.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        g_no_mounts = std::strerror(errno);
    // A failure above is only noted. Without the right to make a namespace, the tests that mount
    // are skipped and the others still run.
    QApplication app(argc, argv);
    MdldispTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mdldisp_test.moc"
