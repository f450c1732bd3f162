/*
 * Builds the main window from the layout table and ties its controls to logic_, which holds the
 * state. A user event is passed to logic_ as plain strings, and draw then copies the resulting
 * state back into the controls, rebuilding a list only when its contents differ from the copy
 * drawn last. In the other direction logic_ calls back into the window for folders, messages, the
 * player and the progress of a run. The controls must exist before logic_ loads, since those
 * callbacks use them.
 */
#include "mdlmenu.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QStyle>

#include "layout.h"

namespace veltrano {
namespace {

// A rectangle outline, decoration only, drawn in the colour of window backgrounds
// (the background of text and list boxes, not the window's own face colour).
class Shape final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    // A one-pixel outline reaches one pixel beyond the width and height given to drawRect, so both
    // are cut by one: a widget 100 wide gets a rectangle of 99, whose right edge falls on pixel
    // 99, the last one visible.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Base));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

QRect pixels(const ControlPlace& place) {
    return QRect(to_pixels(place.left), to_pixels(place.top), to_pixels(place.width),
                 to_pixels(place.height));
}

// Names the control and gives it the geometry listed under that name, then returns it so that
// creation and placing fit in one expression. A name with no entry in the table leaves the control
// where Qt put it.
template <typename Control>
Control* place(Control* control, const char* name) {
    control->setObjectName(name);
    for (const ControlPlace& p : kControlPlaces) {
        if (QString(p.name) == name) control->setGeometry(pixels(p));
    }
    return control;
}

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// A folder row shows a label, so its path is kept under this role for the activation handler to
// read back.
constexpr int kPathRole = Qt::UserRole;
constexpr qint64 kPaintIntervalMs = 40;

}  // namespace

Mdlmenu::Mdlmenu(std::string program_folder, std::unique_ptr<Playback> playback, QWidget* parent)
    : QWidget(parent), program_folder_(std::move(program_folder)), logic_(*this) {
    setObjectName(kMdlmenuPlace.name);
    // logic_ is handed the window before there are any controls; build has to come before load,
    // because the player and progress callbacks follow pointers that are set there.
    build(std::move(playback));
    logic_.load();
    for (const std::string& item : logic_.pattern_items())
        pattern_box_->addItem(qt(item));
    // A pattern that is not among the items gives index -1, which leaves the box with no current
    // item.
    pattern_box_->setCurrentIndex(pattern_box_->findText(qt(logic_.pattern())));
    draw();
    connect_events();
}

void Mdlmenu::build(std::unique_ptr<Playback> playback) {
    // The places are the client area's; the frame comes on top.
    const QRect window = pixels(kMdlmenuPlace);
    move(window.topLeft());
    resize(window.size());

    // Made first, so that it lies under the controls it frames.
    frame_ = place(new Shape(this), "Shape2");
    // Clicks inside the outline go through to the window, as the frame is decoration.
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
    // Lets eventFilter see the list's key presses before the list handles them.
    file_list_->installEventFilter(this);
    path_box_ = place(new QLineEdit("Text1", this), "Text1");
    path_box_->setReadOnly(true);
    player_ = place(new MmcInput(std::move(playback), this), "mmcinput");
    progress_bar_ = place(new QProgressBar(this), "prgvertaal");
    progress_bar_->setRange(0, 100);
    progress_bar_->setValue(0);
    progress_bar_->setTextVisible(false);
    convert_button_ = place(new QPushButton("Convert", this), "cmdvert");
    exit_button_ = place(new QPushButton("Exit", this), "cmdexit");
}

void Mdlmenu::connect_events() {
    // The activated signal comes from a user's choice and not from setCurrentIndex, so draw can
    // set the boxes without calling back into logic_.
    connect(drive_list_, &QComboBox::activated, this, [this](int index) {
        logic_.drive_picked(drive_list_->itemText(index).toStdString());
        draw();
    });
    // The list is rebuilt, and the activated item with it: take its path now and
    // change the folder once the view is done with the event.
    connect(folder_list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const std::string path = item->data(0, kPathRole).toString().toStdString();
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
    // The name is copied out before logic_ runs, because draw may clear the list and delete the
    // item. A double click arrives here first as a single click, so file_clicked must be harmless
    // ahead of file_double_clicked.
    connect(file_list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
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
    connect(exit_button_, &QPushButton::clicked, this, &QWidget::close);
}

// Enter on a file counts as a click, as the mouse does.
bool Mdlmenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == file_list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            file_list_->currentItem() != nullptr) {
            logic_.file_clicked(file_list_->currentItem()->text().toStdString());
            draw();
            // The key is used up here, so the list does not act on it as well. Without a current
            // item it goes on to the default handling.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Mdlmenu::draw() {
    setWindowTitle(qt(logic_.caption()));
    // Clearing and refilling the box on every draw would be wasted work, as draw follows each
    // handled event and the drives seldom differ.
    if (logic_.drives() != drawn_drives_) {
        drawn_drives_ = logic_.drives();
        drive_list_->clear();
        for (const std::string& drive : drawn_drives_)
            drive_list_->addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), qt(drive));
    }
    // Set even when the list was kept, since the chosen drive can change on its own.
    drive_list_->setCurrentIndex(drive_list_->findText(qt(logic_.drive())));
    draw_folders();
    draw_files();
    path_box_->setText(qt(logic_.text1()));
    convert_button_->setEnabled(logic_.convert_enabled());
}

void Mdlmenu::draw_folders() {
    const std::vector<FolderEntry> entries = logic_.folder_entries();
    if (entries == drawn_folders_) return;
    drawn_folders_ = entries;
    folder_list_->clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    std::vector<QTreeWidgetItem*> chain;
    QTreeWidgetItem* current = nullptr;
    for (const FolderEntry& entry : entries) {
        // The chain holds the path of items down to the previous entry; cutting it to this entry's
        // depth leaves the parent last. For depths 0, 1, 2, 1 the fourth entry cuts three items to
        // one and becomes a child of the first. Parents must therefore come before their children,
        // with depth growing by at most one at a time.
        chain.resize(static_cast<std::size_t>(entry.depth));
        QTreeWidgetItem* item =
            chain.empty() ? new QTreeWidgetItem(folder_list_) : new QTreeWidgetItem(chain.back());
        item->setText(0, qt(entry.label));
        item->setIcon(0, entry.open ? open : closed);
        item->setData(0, kPathRole, qt(entry.path));
        // Several entries can be open; the last one in the list ends up current.
        if (entry.open) current = item;
        chain.push_back(item);
    }
    // The user cannot expand rows in this tree, so the whole of it is opened here, before
    // scrolling to a row that would otherwise be hidden.
    folder_list_->expandAll();
    if (current != nullptr) {
        folder_list_->setCurrentItem(current);
        folder_list_->scrollToItem(current);
    }
}

void Mdlmenu::draw_files() {
    // An unchanged list keeps its current row and scroll position, so drawing after a click does
    // not lose the row just clicked.
    if (logic_.files() == drawn_files_) return;
    drawn_files_ = logic_.files();
    file_list_->clear();
    for (const std::string& name : drawn_files_)
        file_list_->addItem(qt(name));
}

std::vector<std::string> Mdlmenu::volumes() {
    return platform::mounted_volumes();
}

std::string Mdlmenu::working_folder() {
    return platform::working_folder();
}

bool Mdlmenu::read_folder(const std::string& folder, platform::FolderListing& listing) {
    return platform::read_folder(folder, listing);
}

void Mdlmenu::show_message(const std::string& text) {
    // No title of its own: the application's name.
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), qt(text),
                    QMessageBox::Ok, this);
    box.exec();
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

// Has to come before the first set_progress_value of a run: it sets the scale that turns float
// values into bar steps and starts the clock that the painting there is timed by.
void Mdlmenu::set_progress_maximum(float maximum) {
    scale_.set_maximum(maximum);
    progress_bar_->setMaximum(scale_.bar_maximum());
    progress_bar_->repaint();
    since_paint_.start();
}

void Mdlmenu::set_progress_value(float value) {
    progress_bar_->setValue(scale_.bar_value(value));
    // The run holds the event loop, so the bar is painted here, some 25 times a second.
    if (since_paint_.elapsed() >= kPaintIntervalMs) {
        // With values arriving every 10 ms, about every fourth forces a repaint; the bar's value
        // is still set for the others.
        progress_bar_->repaint();
        since_paint_.start();
    }
}

// Qt stacks override cursors, so the flag keeps pushes and pops in pairs: two starts followed by
// two finishes push once and pop once, and the first finish brings the normal pointer back.
void Mdlmenu::run_started() {
    if (pointer_busy_) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    pointer_busy_ = true;
}

void Mdlmenu::run_finished() {
    if (!pointer_busy_) return;
    QApplication::restoreOverrideCursor();
    pointer_busy_ = false;
}

}  // namespace veltrano
