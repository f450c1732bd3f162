/*
 * Runs the program's main window: it builds the controls, passes their events to `logic_`, and
 * redraws from the state `logic_` then holds. Most handlers follow one path, a call into `logic_`
 * followed by `draw()`, which compares the new state with what was last drawn and rebuilds only
 * the lists that differ. In the other direction `logic_` calls back through the window's overrides
 * to show boxes, play sound, move the progress bar or open folders. Timers follow a playing tune,
 * a playback still being made, a folder changing on disk and the short life of a preview note.
 * Construction has a fixed order: build the controls, load the logic, draw once, and only then
 * connect the events.
 */
#include "app/qt/mdlmenu.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

#include "app/core/device_sound.h"
#include "app/core/layout.h"
#include "app/core/screen_rect.h"
#include "app/qt/first_show.h"
#include "app/qt/growing_layout.h"
#include "app/qt/mdldisp.h"
#include "app/qt/notes_dialog.h"
#include "app/qt/program_icon.h"
#include "app/qt/qt_text.h"

namespace veltrano {
namespace {

// A rectangle outline, decoration only, drawn in the colour of window backgrounds
// (the background of text and list boxes, not the window's own face colour).
class Shape final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Base));
        // `drawRect` with a one-pixel pen reaches one pixel past the width and height it is given.
        // A widget 100 pixels wide therefore needs a rectangle of 99, whose right edge falls on x
        // = 99, the last visible column; unadjusted, the right and bottom edges would be cut off.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

QRect pixels(const ControlPlace& place) {
    return QRect(to_pixels(place.left), to_pixels(place.top), to_pixels(place.width),
                 to_pixels(place.height));
}

const Growth& growth_of(const char* name) {
    for (const Growth& growth : kGrowths) {
        // Going through `QString` compares the characters; two `const char*` compared directly
        // would only compare addresses.
        if (QString(growth.name) == name) return growth;
    }
    // A control without an entry gets zeros throughout. It is static because the function returns
    // a reference, which must outlive the call.
    static const Growth kStays{"", 0, 0, 0, 0};
    return kStays;
}

// The item data slot where `draw_folders` stores an entry's full path and where the activation
// handler reads it back, since the visible label is not the path.
constexpr int kPathRole = Qt::UserRole;
constexpr int kTunePollMs = 30;
constexpr int kCopyNoteMs = 3000;
constexpr int kPreviewNoteMs = 3000;
constexpr int kPlaybackWaitMs = 10;
constexpr int kOpenerWaitMs = 5000;
// Restarted by each change on disk, so it measures quiet time and not the time since the first
// change.
constexpr int kFolderSettleMs = 150;
constexpr int kDeviceSampleRate = 44100;

// A folder that fits `width` pixels: whole names dropped from its front, "…/" for
// them; a last name too long for it alone is shortened in its middle.
QString fitted_folder(const QString& folder, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(folder) <= width) return folder;
    const QString ellipsis = QString::fromUtf8("\u2026");
    // The search starts at 1 to pass over the leading slash, since dropping nothing but adding an
    // ellipsis cannot help. For "/srv/tunes/old" the tries are "…/tunes/old", then "…/old". A
    // slash that ends the path is not tried, as it would leave no name at all.
    for (qsizetype slash = folder.indexOf('/', 1); slash >= 0 && slash + 1 < folder.size();
         slash = folder.indexOf('/', slash + 1)) {
        const QString tail = ellipsis + folder.mid(slash);
        if (metrics.horizontalAdvance(tail) <= width) return tail;
    }
    // Reached when even the ellipsis with the last name is too wide, or when there is no later
    // slash to cut at.
    return metrics.elidedText(folder, Qt::ElideMiddle, width);
}

// The first local file among dropped URLs, or "".
QString dropped_file(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls()) {
        // Links to anything but local files are passed over, so a mixed drop still yields its
        // first local file.
        if (url.isLocalFile()) return url.toLocalFile();
    }
    return {};
}

}  // namespace

QString summary_html(const RunSummary& summary, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    // A pixel spare: the label lays the text out in floating point.
    const int room = width - 1;
    const QString counts = qt(summary.counts);
    // The length and the file stay on one line together, the name shortened to fit it.
    const QString length = qt(summary.length) + " of ";
    // Measured as plain text and shortened before any escaping, so that an entity such as `&amp;`
    // is neither counted as five characters nor cut in half.
    const QString name =
        metrics.elidedText(QFileInfo(qt(summary.input)).fileName(), Qt::ElideMiddle,
                           room - metrics.horizontalAdvance(length));
    // Escaping comes before the spaces are replaced; the other way round the ampersand of each
    // `&nbsp;` would itself be escaped and show up as text.
    QString unit = (length + name).toHtmlEscaped();
    unit.replace(' ', "&nbsp;");
    // Not even after a hyphen or the ellipsis: the name reads as one.
    unit = "<span style=\"white-space:nowrap\">" + unit + "</span>";
    QString html = (counts + ".").toHtmlEscaped() + " " + unit;
    if (!summary.left_out.empty()) html += (", " + qt(summary.left_out)).toHtmlEscaped();
    if (!summary.folder.empty()) {
        const QString files = "files in ";
        // The folder gets what the words before it leave of the line: with a room of 200 and a
        // prefix 40 pixels wide it must fit 160.
        html += "<br>" + (files + fitted_folder(qt(summary.folder), metrics,
                                                room - metrics.horizontalAdvance(files)))
                             .toHtmlEscaped();
    }
    // The warning and the failure are independent, so both lines can appear, the warning first.
    // They are not shortened and may wrap.
    if (!summary.warning_line.empty())
        html += QString("<br><span style=\"color:#b00000\">%1</span>")
                    .arg(qt(summary.warning_line).toHtmlEscaped());
    if (!summary.failure.empty())
        html += QString("<br><span style=\"color:#b00000\">%1</span>")
                    .arg(qt(summary.failure).toHtmlEscaped());
    return html;
}

// Members are constructed in the order the class declares them, not the order written here.
// `logic_` therefore comes before `worker_` and `previews_`, and its constructor must not use them
// yet. Reordering the declarations changes this, and the order of destruction with it.
Mdlmenu::Mdlmenu(std::string work_folder, std::unique_ptr<Playback> playback,
                 PlaybackMaker make_tune_playback, QWidget* parent)
    : QWidget(parent),
      work_folder_(std::move(work_folder)),
      logic_(*this, system_, worker_, previews_),
      worker_(static_cast<WindowFace&>(*this)),
      make_tune_playback_(std::move(make_tune_playback)),
      previews_(preview_lane_,
                [this](PreviewOutcome outcome) {
                    // The logic takes in the outcome first, so the `draw()` that follows already
                    // shows the finished preview.
                    logic_.preview_done(std::move(outcome));
                    draw();
                    const QString note = qt(logic_.take_preview_note());
                    // The note goes up after `draw()`, which would otherwise clear it:
                    // `draw_preview_status` blanks an empty status unless the note's timer is
                    // running. It is taken from the logic even when another preview is pending,
                    // and is then dropped so that it does not cover that preview's progress.
                    if (!note.isEmpty() && !logic_.shown().preview_pending()) {
                        roll_->set_status(note);
                        preview_note_shown_.start();
                    }
                }),
      preview_lane_(preview_shown_) {
    setObjectName(kMdlmenuPlace.name);
    setAcceptDrops(true);
    // Everything below uses the controls, `player_` first of all, so they must exist before this
    // point.
    build(std::move(playback));
    logic_.set_playback_problem(player_->unavailable_reason().toStdString());
    // A playback still being made tells its problem once it is made.
    playback_wait_.setInterval(kPlaybackWaitMs);
    // Polls until the playback is ready, then stops itself and asks for the reason again, because
    // the one read above may have been taken too early.
    connect(&playback_wait_, &QTimer::timeout, this, [this] {
        if (!player_->playback_ready()) return;
        playback_wait_.stop();
        player_->refresh();
        logic_.set_playback_problem(player_->unavailable_reason().toStdString());
        draw();
    });
    if (!player_->playback_ready()) playback_wait_.start();
    // Loaded before the pattern box is filled, as its items and its current pattern both come from
    // the chooser.
    logic_.load();
    for (const std::string& item : logic_.chooser().pattern_items())
        pattern_box_->addItem(qt(item));
    pattern_box_->setCurrentIndex(pattern_box_->findText(qt(logic_.chooser().pattern())));
    // The first drawing comes before the events are connected, so filling the lists is not taken
    // for a user's pick.
    draw();
    connect_events();
    set_tab_order();
}

void Mdlmenu::build(std::unique_ptr<Playback> playback) {
    // The places are the client area's; the frame comes on top. The design's size is
    // where the window starts, and the smallest it gets.
    const QRect window = pixels(kMdlmenuPlace);
    auto* layout = new GrowingLayout(window.size(), this);
    // Gives a control its object name and hands it to the layout with the place and growth listed
    // under that name. The object name matters later too: `set_tab_order` finds controls by it. A
    // name in neither table is still set, but the layout does not get the control.
    const auto place = [layout](auto* control, const char* name) {
        control->setObjectName(name);
        for (const ControlPlace& p : kControlPlaces) {
            if (QString(p.name) == name) layout->add(control, pixels(p), growth_of(name));
        }
        for (const ControlPlace& p : kResultPlaces) {
            if (QString(p.name) == name) layout->add(control, pixels(p), growth_of(name));
        }
        return control;
    };
    move(window.topLeft());
    resize(window.size());
    setWindowIcon(program_icon());

    // Made first, so that it lies under the controls it frames.
    frame_ = place(new Shape(this), "Shape2");
    frame_->setAttribute(Qt::WA_TransparentForMouseEvents);
    drive_list_ = place(new QComboBox(this), "Drive1");
    folder_list_ = place(new QTreeWidget(this), "Dir1");
    folder_list_->setHeaderHidden(true);
    folder_list_->setRootIsDecorated(false);
    folder_list_->setIndentation(10);
    // Folders open by activation only, as a directory list does.
    folder_list_->setItemsExpandable(false);
    folder_list_->setExpandsOnDoubleClick(false);
    folder_list_->setStyleSheet("QTreeView::branch { image: none; }");
    folder_list_->setColumnCount(1);
    pattern_box_ = place(new QComboBox(this), "cmbPattern");
    pattern_box_->setEditable(true);
    // Typed text is not a pick: only choosing an item changes the pattern.
    pattern_box_->setInsertPolicy(QComboBox::NoInsert);
    pattern_box_->setEditText("File extensions");
    file_list_ = place(new QListWidget(this), "File1");
    // Two filters, because the events arrive at different objects: key presses reach the list
    // itself, mouse presses reach its viewport.
    file_list_->installEventFilter(this);
    file_list_->viewport()->installEventFilter(this);
    path_box_ = place(new QLineEdit("Text1", this), "Text1");
    path_box_->setReadOnly(true);
    player_ = place(new MmcInput(std::move(playback), this), "mmcinput");
    progress_bar_ = place(new QProgressBar(this), "prgvertaal");
    // A starting range only; `set_progress_maximum` replaces the upper end.
    progress_bar_->setRange(0, 100);
    progress_bar_->setValue(0);
    progress_bar_->setTextVisible(false);
    convert_button_ = place(new QPushButton("Convert", this), "cmdvert");
    exit_button_ = place(new QPushButton("Exit", this), "cmdexit");

    roll_ = place(new PianoRoll(this), "picRoll");
    summary_ = place(new QLabel(this), "lblSummary");
    summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // `summary_html` returns markup and escapes the names in it, so the label must not be set to
    // plain text.
    summary_->setTextFormat(Qt::RichText);
    summary_->setWordWrap(true);
    QFont small = summary_->font();
    small.setPixelSize(11);
    summary_->setFont(small);
    play_button_ = place(new QPushButton("Play table", this), "cmdplay");
    table_button_ = place(new QPushButton("Show table", this), "cmdtable");
    list_button_ = place(new QPushButton("List events", this), "cmdlist");
    copy_button_ = place(new QPushButton("Copy table", this), "cmdcopy");
    notes_button_ = place(new QPushButton("&Notes...", this), "cmdnotes");
    folder_button_ = place(new QPushButton("Open folder", this), "cmdfolder");
    tune_poll_.setInterval(kTunePollMs);
    preview_note_shown_.setInterval(kPreviewNoteMs);
    preview_note_shown_.setSingleShot(true);
}

void Mdlmenu::connect_events() {
    // `activated` comes only from the user's choice, not from `setCurrentIndex`, so `draw()` can
    // set the current drive without calling back in here. The pattern box relies on the same.
    connect(drive_list_, &QComboBox::activated, this, [this](int index) {
        logic_.drive_picked(drive_list_->itemText(index).toStdString());
        draw();
    });
    // The list is rebuilt, and the activated item with it: take its path now and
    // change the folder once the view is done with the event.
    connect(folder_list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const std::string path = item->data(0, kPathRole).toString().toStdString();
        // The path is captured by value, since the item it came from may be deleted by the time
        // the queued call runs.
        QMetaObject::invokeMethod(
            this,
            [this, path] {
                logic_.folder_activated(path);
                draw();
            },
            Qt::QueuedConnection);
    });
    connect(pattern_box_, &QComboBox::activated, this, [this](int index) {
        logic_.pattern_picked(pattern_box_->itemText(index).toStdString());
        draw();
    });
    // The selection picks, whether the mouse or the keyboard moved it; a click on the
    // file already selected picks it again.
    connect(file_list_, &QListWidget::itemSelectionChanged, this, &Mdlmenu::file_selected);
    connect(file_list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // On a press that moves the selection, `file_selected` has already picked the file before
        // the click arrives. On a second click on the same file the press clears the flag, no
        // selection change sets it again, and the click does the picking.
        if (picked_by_selection_) return;
        logic_.file_clicked(item->text().toStdString());
        draw();
    });
    connect(file_list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        logic_.file_double_clicked(item->text().toStdString());
        draw();
    });
    connect(convert_button_, &QPushButton::clicked, this, [this] {
        logic_.convert_clicked();
        draw();
    });
    // Closing goes through `closeEvent`, so the button obeys the same conditions as the window
    // frame's own close control.
    connect(exit_button_, &QPushButton::clicked, this, &QWidget::close);
    connect(play_button_, &QPushButton::clicked, this, [this] {
        logic_.play_clicked();
        draw();
    });
    // Its menu offers the device's own sound beside the General MIDI tune.
    play_button_->setContextMenuPolicy(Qt::CustomContextMenu);
    play_button_->setToolTip(
        "The table as a General MIDI tune; right-click for the device's "
        "own sound, one voice as a square wave");
    play_menu_ = new QMenu(this);
    play_menu_->setObjectName("mnuPlay");
    connect(play_menu_->addAction("General MIDI tune"), &QAction::triggered, this, [this] {
        logic_.play_clicked(MenuLogic::TuneSound::general_midi);
        draw();
    });
    connect(play_menu_->addAction("Device sound: one voice, square wave"), &QAction::triggered,
            this, [this] {
                logic_.play_clicked(MenuLogic::TuneSound::device);
                draw();
            });
    connect(play_button_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The button can be enabled only because a tune is playing; the menu still opens only when
        // a new play is allowed.
        if (!logic_.play_enabled()) return;
        play_menu_->popup(play_button_->mapToGlobal(at));
    });
    connect(table_button_, &QPushButton::clicked, this, [this] {
        logic_.show_table_clicked();
        draw();
    });
    connect(list_button_, &QPushButton::clicked, this, [this] {
        logic_.list_clicked();
        draw();
    });
    connect(copy_button_, &QPushButton::clicked, this, [this] {
        logic_.copy_clicked();
        draw();
        // The note is read after the copy and stays empty when there is nothing to tell; the tip
        // appears at the button's lower left corner.
        if (!logic_.copy_note().empty())
            QToolTip::showText(copy_button_->mapToGlobal(QPoint(0, copy_button_->height())),
                               qt(logic_.copy_note()), copy_button_, {}, kCopyNoteMs);
    });
    connect(folder_button_, &QPushButton::clicked, this, [this] {
        logic_.open_folder_clicked();
        draw();
    });
    connect(notes_button_, &QPushButton::clicked, this, &Mdlmenu::open_notes);
    connect(&tune_poll_, &QTimer::timeout, this, &Mdlmenu::follow_tune);
    // A copy of many files changes the folder many times: it is read once they settle.
    folder_settled_.setSingleShot(true);
    folder_settled_.setInterval(kFolderSettleMs);
    // Each change restarts the timer. Changes at 0, 100 and 200 ms lead to a single reading at
    // about 350 ms.
    connect(&folder_watcher_, &QFileSystemWatcher::directoryChanged, this,
            [this] { folder_settled_.start(); });
    connect(&folder_settled_, &QTimer::timeout, this, [this] {
        logic_.folder_changed_on_disk();
        draw();
    });
    // By now the timer is inactive, so the call clears the note unless a preview has a status to
    // show.
    connect(&preview_note_shown_, &QTimer::timeout, this, [this] { draw_preview_status(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { logic_.cancel_clicked(); });
}

void Mdlmenu::set_tab_order() {
    QWidget* previous = nullptr;
    for (const char* name : kTabOrder) {
        auto* widget = findChild<QWidget*>(name);
        // A name without a widget is skipped, and the chain goes on from the last one found.
        if (widget == nullptr) continue;
        if (previous != nullptr) setTabOrder(previous, widget);
        previous = widget;
    }
    // Enter presses a focused button, as Space does.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(true);
    // Tool buttons have no `autoDefault`, so `eventFilter` gives them the same behaviour.
    for (QToolButton* button : findChildren<QToolButton*>())
        button->installEventFilter(this);
}

void Mdlmenu::file_selected() {
    // `draw_files` clears the list and sets the current item itself; the selection changes this
    // causes must not reach the logic as picks.
    if (drawing_files_) return;
    const QList<QListWidgetItem*> selected = file_list_->selectedItems();
    // Clearing the selection also raises the signal, with nothing selected.
    if (selected.size() != 1) return;
    // Tells the click that follows the same press that the file is already picked.
    picked_by_selection_ = true;
    logic_.file_clicked(selected[0]->text().toStdString());
    draw();
}

void Mdlmenu::pick_file(const QString& path) {
    // A relative path is resolved against the current directory before the logic sees it.
    logic_.file_dropped(QFileInfo(path).absoluteFilePath().toStdString());
    draw();
}

void Mdlmenu::dragEnterEvent(QDragEnterEvent* event) {
    // A drag not accepted here brings no drop, so the pointer shows at once whether the window
    // takes the data.
    if (!dropped_file(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Mdlmenu::dropEvent(QDropEvent* event) {
    const QString path = dropped_file(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    // The message box of a failed drop must not block the source of the drag.
    QMetaObject::invokeMethod(
        this, [this, path] { pick_file(path); }, Qt::QueuedConnection);
}

void Mdlmenu::closeEvent(QCloseEvent* event) {
    if (logic_.busy()) {
        // The run stops within a tenth of a second; the window closes when it has.
        close_after_run_ = true;
        // Only asks the run to stop. `work_done` closes the window later, which comes back through
        // this method with the run over.
        logic_.cancel_clicked();
        event->ignore();
        return;
    }
    // When the viewers do not all close, the window stays open as well.
    if (!close_viewers()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void Mdlmenu::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // `placed_` is handed over so that the placing happens once, and showing the window again
    // leaves it where the user put it.
    place_at_first_show(this, placed_,
                        [this](const QRect& available) { keep_on_screen(available); });
}

void Mdlmenu::keep_on_screen(const QRect& available) {
    move_onto(this, available);
}

// Enter on a file counts as a click, as the mouse does; Enter on a tool button presses it.
bool Mdlmenu::eventFilter(QObject* watched, QEvent* event) {
    // Cleared at the start of each press, before the list handles it and can raise a selection
    // change; the event is still passed on.
    if (watched == file_list_->viewport() && event->type() == QEvent::MouseButtonPress)
        picked_by_selection_ = false;
    if (auto* button = qobject_cast<QToolButton*>(watched);
        button != nullptr && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            button->click();
            // Returning true ends the key press here, so the list or button does not handle it a
            // second time.
            return true;
        }
    }
    if (watched == file_list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            file_list_->currentItem() != nullptr) {
            logic_.file_clicked(file_list_->currentItem()->text().toStdString());
            draw();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Brings every control in line with the logic and can be called at any time. The parts that are
// costly, or that would lose the user's scroll position, are compared with their last drawn state
// first.
void Mdlmenu::draw() {
    setWindowTitle(qt(logic_.caption()));
    // The folder shown is watched, so that the lists follow files that come and go.
    const QString shown = QFile::decodeName(QByteArray::fromStdString(logic_.chooser().folder()));
    // The watcher holds only the folder shown; the old one is removed before the new one is added,
    // and nothing happens while the folder stays the same.
    if (folder_watcher_.directories() != QStringList{shown}) {
        if (!folder_watcher_.directories().isEmpty())
            folder_watcher_.removePaths(folder_watcher_.directories());
        folder_watcher_.addPath(shown);
    }
    if (logic_.chooser().drives() != drawn_drives_) {
        drawn_drives_ = logic_.chooser().drives();
        drive_list_->clear();
        for (const std::string& drive : drawn_drives_)
            drive_list_->addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), qt(drive));
    }
    // `findText` gives -1 for a drive that is not in the list, which leaves the box with no
    // current item.
    drive_list_->setCurrentIndex(drive_list_->findText(qt(logic_.chooser().drive())));
    draw_folders();
    draw_files();
    path_box_->setText(qt(logic_.chooser().text1()));
    if (pattern_box_->currentText() != qt(logic_.chooser().pattern()))
        pattern_box_->setCurrentIndex(pattern_box_->findText(qt(logic_.chooser().pattern())));
    convert_button_->setEnabled(logic_.convert_enabled());
    convert_button_->setText(qt(logic_.convert_caption()));
    // The four controls that choose a file are enabled and disabled together.
    for (QWidget* choosing :
         {static_cast<QWidget*>(drive_list_), static_cast<QWidget*>(folder_list_),
          static_cast<QWidget*>(pattern_box_), static_cast<QWidget*>(file_list_)})
        choosing->setEnabled(logic_.choosing_enabled());
    draw_result();
}

void Mdlmenu::draw_result() {
    // The serial number stands for the result shown, -1 for none. An unchanged number leaves the
    // roll's notes and the summary as they are.
    const std::int64_t shown = logic_.shown().result_shown() ? logic_.shown().result_serial() : -1;
    if (shown != drawn_result_) {
        // Stored before `draw_summary` runs, because that method tests it to decide whether there
        // is anything to show.
        drawn_result_ = shown;
        roll_->show_notes(shown >= 0 ? &logic_.shown().notes() : nullptr);
        draw_summary();
    }
    roll_->set_tracks(logic_.shown().has_file_info() ? logic_.shown().file_info().tracks
                                                     : std::vector<TrackInfo>{});
    draw_preview_status();
    play_button_->setText(qt(logic_.play_caption()));
    // Stays enabled during a tune even when a new play would not be allowed.
    play_button_->setEnabled(logic_.play_enabled() || logic_.tune_playing());
    if (!logic_.playback_problem().empty()) play_button_->setToolTip(qt(logic_.playback_problem()));
    folder_button_->setEnabled(logic_.folder_enabled());
    table_button_->setEnabled(logic_.show_table_enabled());
    copy_button_->setEnabled(logic_.copy_enabled());
    list_button_->setEnabled(logic_.list_enabled());
    notes_button_->setEnabled(logic_.notes_enabled());
    // A last guard for the line in the roll, whichever way the tune ended.
    if (!logic_.tune_playing()) roll_->set_play_line(-1);
}

void Mdlmenu::PreviewShown::set_progress_value(float value) {
    // The logic takes a fraction of the whole: a value of half the maximum arrives as 0.5.
    window_.logic_.preview_progress(value / kPreviewProgressMaximum);
    window_.draw_preview_status();
}

void Mdlmenu::draw_preview_status() {
    const std::string status = logic_.preview_status();
    // A running preview's status takes precedence and ends an older note early. Without a status,
    // a note still within its time is left alone; otherwise the roll's text is cleared.
    if (!status.empty()) {
        preview_note_shown_.stop();
        roll_->set_status(qt(status), logic_.shown().preview_fraction());
    } else if (!preview_note_shown_.isActive()) {
        roll_->set_status({});
    }
}

void Mdlmenu::draw_summary() {
    if (drawn_result_ < 0) {
        summary_->clear();
        summary_->setToolTip({});
        return;
    }
    const RunSummary summary = logic_.summary();
    // The text is shortened for the label's present width, which is why `resizeEvent` has to make
    // it again.
    summary_->setText(summary_html(summary, summary_->font(), summary_->contentsRect().width()));
    summary_->setToolTip(qt(summary_tip(summary)));
}

void Mdlmenu::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The names are shortened to the summary's width.
    draw_summary();
}

void Mdlmenu::open_notes() {
    // Tested again here, since the method needs the file info and the choice of a file that has
    // been read.
    if (!logic_.notes_enabled()) return;
    auto* dialog = new NotesDialog(logic_.shown().file_info(), logic_.shown().choice(), this);
    // The dialog deletes itself once closed, so no pointer to it is kept beyond the connections
    // made here.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &NotesDialog::choice_changed, this, [this](const NoteChoice& choice) {
        logic_.choice_changed(choice);
        draw();
    });
    // Changes take effect while the dialog is open, so rejecting it has to put back the choice it
    // was opened with.
    connect(dialog, &QDialog::rejected, this, [this, dialog] {
        logic_.choice_changed(dialog->opened_with());
        draw();
    });
    // Window-modal and not waiting: the roll beside it redraws with every change.
    if (screen() != nullptr) {
        const QRect available = screen()->availableGeometry();
        const QRect roll(roll_->mapToGlobal(QPoint(0, 0)), roll_->size());
        // Both rectangles are in screen coordinates, as `beside` has to keep the dialog within the
        // screen's available area.
        const ScreenRect placed =
            beside({0, 0, dialog->width(), dialog->height()},
                   {roll.left(), roll.top(), roll.width(), roll.height()},
                   {available.left(), available.top(), available.width(), available.height()});
        dialog->move(placed.left, placed.top);
    }
    dialog->open();
}

// Called on each tick of `tune_poll_`. Whichever source is playing moves the line; when neither
// is, the tune has ended, and the timer stops before the logic is told.
void Mdlmenu::follow_tune() {
    if (tune_ != nullptr && tune_->playing()) {
        // A tick of the tune is a millisecond.
        roll_->set_play_line(tune_->position_ticks());
        return;
    }
    if (device_sound_ != nullptr && device_sound_->playing()) {
        roll_->set_play_line(device_sound_->position_ms());
        return;
    }
    tune_poll_.stop();
    logic_.tune_ended();
    draw();
}

void Mdlmenu::draw_folders() {
    const std::vector<FolderEntry> entries = logic_.chooser().folder_entries();
    // Rebuilding would reset the scroll position and the current item, so equal entries leave the
    // tree untouched.
    if (entries == drawn_folders_) return;
    drawn_folders_ = entries;
    folder_list_->clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    std::vector<QTreeWidgetItem*> chain;
    QTreeWidgetItem* current = nullptr;
    for (const FolderEntry& entry : entries) {
        // Cuts the chain back to the entry's ancestors, so that its last element is the parent.
        // With depths 0, 1, 1 the third entry finds two items, keeps one and becomes a sibling of
        // the second. An entry may be at most one level deeper than the one before it, or the
        // chain would be filled up with null parents.
        chain.resize(static_cast<std::size_t>(entry.depth));
        QTreeWidgetItem* item =
            chain.empty() ? new QTreeWidgetItem(folder_list_) : new QTreeWidgetItem(chain.back());
        item->setText(0, qt(entry.label));
        item->setIcon(0, entry.open ? open : closed);
        item->setData(0, kPathRole, qt(entry.path));
        // With several open folders on the way down, the last one listed becomes the current item.
        if (entry.open) current = item;
        chain.push_back(item);
    }
    folder_list_->expandAll();
    if (current != nullptr) {
        folder_list_->setCurrentItem(current);
        folder_list_->scrollToItem(current);
    }
}

void Mdlmenu::draw_files() {
    // What is drawn here is no pick of the user's.
    drawing_files_ = true;
    if (logic_.chooser().files() != drawn_files_) {
        drawn_files_ = logic_.chooser().files();
        file_list_->clear();
        const QFontMetrics metrics(file_list_->font());
        const int room = file_list_->viewport()->width() - 2 * file_list_->spacing() - 4;
        for (const std::string& name : drawn_files_) {
            auto* item = new QListWidgetItem(qt(name), file_list_);
            // Only names too wide for the list get a tip with the full text.
            if (metrics.horizontalAdvance(item->text()) > room) item->setToolTip(item->text());
        }
    }
    const QList<QListWidgetItem*> picked =
        file_list_->findItems(qt(logic_.picked_name()), Qt::MatchExactly);
    // Requires exactly one match, and acts only if the current item differs; otherwise each redraw
    // would scroll the list back while the user is looking elsewhere in it.
    if (!logic_.picked_name().empty() && picked.size() == 1 &&
        file_list_->currentItem() != picked[0]) {
        file_list_->setCurrentItem(picked[0]);
        file_list_->scrollToItem(picked[0]);
    }
    drawing_files_ = false;
}

void Mdlmenu::show_message(const std::string& text) {
    show_box(QMessageBox::NoIcon, text);
}

void Mdlmenu::show_failure(const std::string& text) {
    show_box(QMessageBox::Critical, text);
}

void Mdlmenu::show_information(const std::string& text) {
    show_box(QMessageBox::Information, text);
}

void Mdlmenu::show_box(QMessageBox::Icon icon, const std::string& text) {
    // Closed during the run: the user has gone, the cancel needs no box.
    if (close_after_run_) return;
    // What the step did so far shows behind the box: a warned run's roll, for one.
    draw();
    // No title of its own: the application's name.
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), qt(text), QMessageBox::Ok,
                    this);
    // A path in it can be copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Runs its own event loop until the box is dismissed, so timers and queued calls still arrive
    // while the caller waits here.
    box.exec();
}

// xdg-open, whose exit status says whether a file manager took the folder: the desktop
// services only say whether xdg-open started.
bool Mdlmenu::open_folder(const std::string& folder) {
    // Works in the background: the method returns before the outcome is known, and a failure
    // reaches the logic later through `folder_not_opened`.
    auto* opener = new QProcess(this);
    opener->setProgram("xdg-open");
    opener->setArguments({QFile::decodeName(QByteArray::fromStdString(folder))});
    // Puts the error output into the same stream, so that `readAll` below also finds the messages
    // written there.
    opener->setProcessChannelMode(QProcess::MergedChannels);
    const auto gave_up = [this, opener, folder](const QString& why) {
        opener->deleteLater();
        logic_.folder_not_opened(folder, why.toStdString());
        draw();
    };
    connect(opener, &QProcess::finished, this,
            [opener, gave_up](int code, QProcess::ExitStatus status) {
                // Only a normal exit with code 0 counts as opened; a crash also ends up in the
                // failure path.
                if (status == QProcess::NormalExit && code == 0) {
                    opener->deleteLater();
                    return;
                }
                // Its last line says why: "xdg-open: no method available for opening ...".
                QString said = QString::fromLocal8Bit(opener->readAll()).trimmed();
                // Keeps what follows the last line break. With a single line `lastIndexOf` gives
                // -1, so the cut starts at 0 and keeps the whole text.
                said = said.mid(said.lastIndexOf('\n') + 1);
                gave_up(said.isEmpty() ? QString("xdg-open ended with status %1").arg(code) : said);
            });
    connect(opener, &QProcess::errorOccurred, this, [gave_up](QProcess::ProcessError error) {
        // A process that never started raises no `finished`, so this case is reported here. Other
        // errors are left to `finished`, which keeps a failure from being reported twice.
        if (error == QProcess::FailedToStart) gave_up("xdg-open could not be started");
    });
    // Some desktops keep xdg-open as long as their file manager: after a while it is
    // left to run, and not stopped with the window.
    QTimer::singleShot(kOpenerWaitMs, opener, [opener] {
        opener->disconnect();
        opener->setParent(nullptr);
    });
    opener->start();
    // True means only that the attempt was made.
    return true;
}

void Mdlmenu::set_player_file_name(const std::string& path) {
    player_->setFileName(qt(path));
}

void Mdlmenu::set_player_command(const std::string& command) {
    player_->setCommand(qt(command));
}

std::string Mdlmenu::player_command() {
    return player_->command().toStdString();
}

bool Mdlmenu::play_tune(const std::string& midi_bytes) {
    // Made at the first play and kept for later ones. If the maker returns nothing, the next play
    // tries again.
    if (tune_ == nullptr && make_tune_playback_) tune_ = make_tune_playback_();
    if (tune_ == nullptr || !tune_->unavailable_reason().empty()) {
        play_button_->setToolTip(tune_ != nullptr ? qt(tune_->unavailable_reason()) : QString());
        return false;
    }
    // Nothing has changed on screen yet, so a failed load needs no undoing.
    if (!tune_->load_bytes(midi_bytes)) return false;
    tune_->play();
    roll_->set_play_line(0);
    // From here `follow_tune` moves the line and notices the end.
    tune_poll_.start();
    return true;
}

bool Mdlmenu::play_device_sound(const std::vector<TableSound>& sounds) {
    if (device_sound_ == nullptr) device_sound_ = std::make_unique<SampleOutput>();
    // The samples are computed and played at the same rate; differing rates would change both
    // pitch and length.
    if (!device_sound_->play(device_sound_pcm16(sounds, kDeviceSampleRate), kDeviceSampleRate)) {
        if (!device_sound_->unavailable_reason().empty())
            play_button_->setToolTip(qt(device_sound_->unavailable_reason()));
        return false;
    }
    roll_->set_play_line(0);
    tune_poll_.start();
    return true;
}

void Mdlmenu::stop_tune() {
    // Stopped first, so that `follow_tune` does not take the silence for a tune that ended by
    // itself.
    tune_poll_.stop();
    // Either source may have been the one playing, so both are stopped; one that was never made is
    // skipped.
    if (device_sound_ != nullptr) device_sound_->stop();
    if (tune_ != nullptr) {
        tune_->stop();
        tune_->unload();
    }
    roll_->set_play_line(-1);
}

void Mdlmenu::open_viewer(const std::string& path) {
    // The qualified name reaches the free function; without it the call would find this method
    // again.
    veltrano::open_viewer(QFile::decodeName(QByteArray::fromStdString(path)), this);
}

void Mdlmenu::set_clipboard(const std::string& text) {
    QGuiApplication::clipboard()->setText(qt(text));
}

void Mdlmenu::set_progress_maximum(float maximum) {
    // The scale has to know the maximum before `set_progress_value` can turn values into steps of
    // the bar, which takes whole numbers only.
    scale_.set_maximum(maximum);
    progress_bar_->setMaximum(scale_.bar_maximum());
}

void Mdlmenu::set_progress_value(float value) {
    progress_bar_->setValue(scale_.bar_value(value));
}

void Mdlmenu::work_done() {
    draw();
    // The close put off by `closeEvent` is made good here, after the last drawing.
    if (close_after_run_) close();
}

void Mdlmenu::run_started() {
    // Qt keeps override cursors on a stack, and each one set needs its own restore. The flag
    // allows one at a time, so repeated calls cannot leave the busy pointer behind.
    if (pointer_busy_) return;
    // The window still answers: the pointer that says so.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    pointer_busy_ = true;
}

void Mdlmenu::run_finished() {
    // Without a matching start there is no cursor of this window's to take off the stack.
    if (!pointer_busy_) return;
    QApplication::restoreOverrideCursor();
    pointer_busy_ = false;
}

}  // namespace veltrano
