/*
 * Opens text files in viewer windows, one registered per file, and lets them be edited, saved,
 * searched and printed. open_viewer() looks the file up in a map shared by the viewers, then
 * brings its window forward or has load() build a new one. load() picks by size between two modes
 * on which the other methods branch: an editor holding the whole text, or a read-only view over a
 * TextFile. In the second mode, reading lines and finding run as short turns of work(), which a
 * timer repeats while indexing_ or finding_ says there is more. Edits go back through save(),
 * which closeEvent() also offers before the window goes.
 */
#include "app/qt/mdldisp.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <vector>

#include "app/qt/first_show.h"
#include "app/qt/program_icon.h"
#include "app/qt/qt_text.h"
#include "app/qt/viewer_big_view.h"

namespace veltrano {

namespace {

// Work done per turn of the event loop, so that the window answers between turns.
constexpr std::uint64_t kIndexBytesPerTurn = 16 << 20;
constexpr std::uint64_t kFindBytesPerTurn = 32 << 20;
// Read synchronously before the window shows, so that its first paint has lines.
constexpr std::uint64_t kFirstIndexBytes = 1 << 20;
constexpr int kWantedWidth = 720;
constexpr int kWantedHeight = 640;
// The frame a window manager adds, until the mapped window tells.
constexpr int kFrameGuessWidth = 8;
constexpr int kFrameGuessHeight = 32;

// The name in the bytes the file system uses: the way back from QFile::decodeName(), through which
// main() takes its arguments.
std::string local_path(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The windows by viewer_key(). The map is handed out by reference, so callers change the one
// shared copy. A QPointer turns null when its window is destroyed, so an entry may be null and is
// tested before use.
std::map<QString, QPointer<Mdldisp>>& open_viewers() {
    static std::map<QString, QPointer<Mdldisp>> viewers;
    return viewers;
}

// Two paths that reach one file through links or ".." give one key, and so one window.
// canonicalFilePath() is empty for a file that does not exist; the absolute path stands in then,
// so that two missing files do not share the empty key.
QString viewer_key(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// The viewer's questions as message boxes, named for the tests.
class ViewerBoxes final : public ViewerQuestions {
  public:
    explicit ViewerBoxes(QWidget* parent) : parent_(parent) {}
    // Answers true for Save alone: Cancel, Escape and closing the box all leave the file on disk
    // as it is.
    bool replace_changed_file(const std::string& question) override {
        QMessageBox box(QMessageBox::Question, "Veltrano", qt(question),
                        QMessageBox::Save | QMessageBox::Cancel, parent_);
        box.setObjectName("changed_on_disk");
        return box.exec() == QMessageBox::Save;
    }
    void save_failed(const std::string& message) override {
        QMessageBox box(QMessageBox::Critical, "Veltrano", qt(message), QMessageBox::Ok, parent_);
        box.setObjectName("save_failed");
        box.exec();
    }
    // Escape counts as Cancel in a box that has that button, so dismissing the question keeps the
    // window and its edits.
    CloseAnswer close_with_edits(const std::string& question) override {
        QMessageBox box(QMessageBox::Question, "Veltrano", qt(question),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent_);
        box.setObjectName("unsaved");
        box.setDefaultButton(QMessageBox::Save);
        const int answer = box.exec();
        return answer == QMessageBox::Save      ? CloseAnswer::save
               : answer == QMessageBox::Discard ? CloseAnswer::discard
                                                : CloseAnswer::keep;
    }

  private:
    QWidget* parent_;
};

// Counts in millions of bytes, with one decimal below ten million: 9500000 gives "9.5 MB",
// 12345678 gives "12 MB".
QString megabytes(std::uint64_t bytes) {
    return QString::number(static_cast<double>(bytes) / 1e6, 'f', bytes < 10000000 ? 1 : 0) + " MB";
}

}  // namespace

Mdldisp* Mdldisp::load(const QString& path, FileStatus& status) {
    const std::string local = local_path(path);
    // Taken before the file is read. If another program writes to it during the read, the stamp is
    // already the older one and changed_on_disk() reports the change; a stamp taken afterwards
    // would hide it.
    const FileStamp stamp = file_stamp(host_viewer_files(), local);
    auto file = std::make_unique<TextFile>(host_viewer_files());
    status = file->open(local);
    if (!status.ok()) return nullptr;
    // TextFile is opened first even for a small file, because it tells the size by which the mode
    // is chosen.
    if (file->size_bytes() > kEditLimitBytes) {
        file->index_some(kFirstIndexBytes);
        if (!file->status().ok()) {
            status = file->status();
            return nullptr;
        }
        auto* viewer = new Mdldisp(path, {}, std::move(file));
        viewer->read_.stamp = stamp;
        return viewer;
    }
    // Only the size was wanted from it; the editor needs the whole text, which is read afresh
    // below.
    file.reset();
    std::string bytes;
    status = platform::read_whole_file(local, bytes);
    if (!status.ok()) return nullptr;
    auto* viewer = new Mdldisp(path, std::move(bytes), nullptr);
    viewer->read_.stamp = stamp;
    return viewer;
}

// A non-null `big` selects the large-file mode and `bytes` is then unused. Exactly one of editor_
// and big_view_ is created; the other stays null, and the methods test these pointers to tell the
// modes apart.
Mdldisp::Mdldisp(const QString& path, std::string bytes, std::unique_ptr<TextFile> big)
    : path_(path), big_(std::move(big)) {
    read_.path = local_path(path);
    setObjectName("Mdldisp");
    // Qt deletes the window once a close is accepted, so whoever keeps a pointer to it across
    // events needs a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    // Qt shows "[*]" as an asterisk while the window is marked modified and as nothing otherwise.
    setWindowTitle(QFileInfo(path).fileName() + "[*] - Veltrano");
    setWindowIcon(program_icon());
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    notice_ = new QLabel(central);
    notice_->setObjectName("notice");
    notice_->setWordWrap(true);
    notice_->setMargin(4);
    notice_->setAutoFillBackground(true);
    notice_->setBackgroundRole(QPalette::ToolTipBase);
    notice_->setForegroundRole(QPalette::ToolTipText);
    notice_->hide();
    layout->addWidget(notice_);

    if (big_) {
        big_view_ = new BigTextView(*big_, central);
        big_view_->setObjectName("text");
        big_view_->setFont(fixed);
        connect(big_view_, &BigTextView::message, this,
                [this](const QString& text) { statusBar()->showMessage(text, 5000); });
        layout->addWidget(big_view_);
        show_notice(tr("This file is too large to edit here (%1): it is open read-only.")
                        .arg(megabytes(big_->size_bytes())));
    } else {
        // Bytes that are not valid UTF-8 are taken as Latin-1, in which every byte is one
        // character, so nothing is lost in decoding. save() encodes by the same flag.
        latin1_ = !valid_utf8(bytes);
        read_.lines = split_lines(bytes);
        QString text;
        text.reserve(static_cast<int>(bytes.size()));
        for (std::size_t i = 0; i < read_.lines.size(); ++i) {
            // The newline goes between lines and not after the last: "a", "b" and "c" become
            // "a\nb\nc", which is three blocks in the editor. save() relies on this when it turns
            // each block back into one line.
            if (i > 0) text += QLatin1Char('\n');
            const std::string& line = read_.lines[i].text;
            text += latin1_ ? QString::fromLatin1(line.data(), static_cast<int>(line.size()))
                            : QString::fromUtf8(line.data(), static_cast<int>(line.size()));
        }
        editor_ = new QPlainTextEdit(central);
        editor_->setObjectName("text");
        editor_->setFont(fixed);
        editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
        editor_->setPlainText(text);
        // From here on the document's modified state drives the window's, which both the asterisk
        // in the title and the question in closeEvent() go by. Setting up the text must not count
        // as an edit.
        editor_->document()->setModified(false);
        connect(editor_->document(), &QTextDocument::modificationChanged, this,
                &QWidget::setWindowModified);
        layout->addWidget(editor_);
        if (!platform::may_write(QFile::encodeName(path).toStdString())) {
            editor_->setReadOnly(true);
            show_notice(tr("You may not write to this file: it is open read-only."));
        }
    }
    build_find_bar();
    layout->addWidget(find_bar_);
    setCentralWidget(central);

    progress_label_ = new QLabel(this);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("progress");
    // work() reports progress in thousandths, which fit an int whatever the size of the file.
    progress_->setRange(0, 1000);
    progress_->setMaximumWidth(200);
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName("cancel");
    statusBar()->addPermanentWidget(progress_label_);
    statusBar()->addPermanentWidget(progress_);
    statusBar()->addPermanentWidget(cancel_);
    progress_label_->hide();
    progress_->hide();
    cancel_->hide();
    connect(cancel_, &QPushButton::clicked, this, &Mdldisp::cancel_work);

    work_timer_ = new QTimer(this);
    // One shot at interval 0 fires when the event loop has dealt with what is waiting. Each turn
    // of work() arms it again, so input and painting get their chance in between.
    work_timer_->setSingleShot(true);
    work_timer_->setInterval(0);
    connect(work_timer_, &QTimer::timeout, this, &Mdldisp::work);
    // Nothing is left to schedule when the first read in load() has already reached the end of the
    // file.
    if (big_ && !big_->indexed()) {
        indexing_ = true;
        schedule_work();
    }

    // Must follow the creation of the editor and its setReadOnly(): the Save action is enabled
    // once, here, by read_only(), which reads editor_ when there is no large file.
    build_menus();
    if (editor_) editor_->setFocus();
    if (big_view_) big_view_->setFocus();
    resize(kWantedWidth, kWantedHeight);
}

void Mdldisp::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    place_at_first_show(this, placed_, [this](const QRect& area) { fit_into(area); });
}

void Mdldisp::fit_into(const QRect& area) {
    // Before the window manager has framed the window its frame reads as none.
    const QSize frame =
        (frameGeometry().size() - size()).expandedTo(QSize(kFrameGuessWidth, kFrameGuessHeight));
    // The wanted size, cut to what the area leaves inside the frame. With an area of 800 by 600
    // and a frame of 8 by 32 the window becomes 720 by 568. The floor of 100 wins over the area,
    // so a tiny area cannot give a zero or negative size.
    const int width = std::max(100, std::min(kWantedWidth, area.width() - frame.width()));
    const int height = std::max(100, std::min(kWantedHeight, area.height() - frame.height()));
    if (width != this->width() || height != this->height()) resize(width, height);
    move_onto(this, area);
}

Mdldisp::~Mdldisp() {
    auto& viewers = open_viewers();
    for (auto it = viewers.begin(); it != viewers.end(); ++it) {
        // The QPointer still equals `this` here, as Qt clears it later, in the base class's
        // destructor. A window that open_viewer() has replaced does not find itself, since its key
        // already holds the new one. The loop must end after the erase, which makes the iterator
        // invalid.
        if (it->second == this || it->second.isNull()) {
            viewers.erase(it);
            break;
        }
    }
}

bool Mdldisp::read_only() const {
    // The order matters: with a large file editor_ is null and must not be reached.
    return big_ != nullptr || editor_->isReadOnly();
}

bool Mdldisp::changed_on_disk() const {
    return file_stamp(host_viewer_files(), read_.path) != read_.stamp;
}

bool Mdldisp::busy() const {
    return indexing_ || finding_ != nullptr;
}

void Mdldisp::build_menus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* save_action = file->addAction(tr("&Save"), this, [this] { save(); });
    save_action->setShortcut(QKeySequence::Save);
    save_action->setEnabled(!read_only());
    QAction* print_action = file->addAction(tr("&Print..."), this, &Mdldisp::print_dialog);
    print_action->setShortcut(QKeySequence::Print);
    file->addSeparator();
    QAction* close_action = file->addAction(tr("&Close"), this, &QWidget::close);
    close_action->setShortcut(QKeySequence::Close);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    QAction* find_action = edit->addAction(tr("&Find..."), this, &Mdldisp::show_find_bar);
    find_action->setShortcut(QKeySequence::Find);
    QAction* next_action = edit->addAction(tr("Find &next"), this, [this] {
        // find_next() does nothing with an empty text, so F3 before any search opens the bar
        // instead.
        if (find_text_->text().isEmpty()) {
            show_find_bar();
        } else {
            find_next(find_text_->text());
        }
    });
    next_action->setShortcut(QKeySequence(Qt::Key_F3));
}

void Mdldisp::build_find_bar() {
    find_bar_ = new QWidget(this);
    find_bar_->setObjectName("find_bar");
    auto* row = new QHBoxLayout(find_bar_);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(tr("Find:"), find_bar_));
    find_text_ = new QLineEdit(find_bar_);
    find_text_->setObjectName("find_text");
    row->addWidget(find_text_, 1);
    find_case_ = new QCheckBox(tr("Match &case"), find_bar_);
    find_case_->setObjectName("find_case");
    row->addWidget(find_case_);
    auto* next = new QPushButton(tr("Find next"), find_bar_);
    row->addWidget(next);
    auto* hide = new QToolButton(find_bar_);
    hide->setText(tr("Close"));
    row->addWidget(hide);
    find_bar_->hide();
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), find_bar_);
    // Limits Escape to the time when the focus is in the bar or its children; elsewhere in the
    // window the key keeps its usual meaning.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    // Goes through the button, so that hiding the bar and giving the focus back to the text are
    // written once, below.
    connect(escape, &QShortcut::activated, hide, &QToolButton::click);
    connect(find_text_, &QLineEdit::returnPressed, this, [this] { find_next(find_text_->text()); });
    connect(next, &QPushButton::clicked, this, [this] { find_next(find_text_->text()); });
    connect(hide, &QToolButton::clicked, this, [this] {
        find_bar_->hide();
        if (editor_) editor_->setFocus();
        if (big_view_) big_view_->setFocus();
    });
}

void Mdldisp::show_find_bar() {
    find_bar_->show();
    find_text_->setFocus();
    // With the last text selected, typing replaces it and Enter repeats it.
    find_text_->selectAll();
}

void Mdldisp::show_notice(const QString& text) {
    notice_->setText(text);
    notice_->show();
}

bool Mdldisp::save() {
    if (read_only()) return false;
    std::vector<std::string> edited;
    for (QTextBlock block = editor_->document()->begin(); block.isValid(); block = block.next()) {
        // The block's own text: toPlainText() would turn no-break spaces into spaces.
        const QString text = block.text();
        // The encoding found when the file was read, so that untouched lines give the same bytes
        // again.
        edited.push_back(latin1_ ? text.toLatin1().toStdString() : text.toUtf8().toStdString());
    }
    ViewerBoxes boxes(this);
    // On false the document stays marked as modified, so the edits remain in the editor and
    // closing asks about them again.
    if (!save_edits(host_viewer_files(), read_, edited, boxes)) return false;
    editor_->document()->setModified(false);
    statusBar()->showMessage(tr("Saved"), 3000);
    return true;
}

void Mdldisp::closeEvent(QCloseEvent* event) {
    ViewerBoxes boxes(this);
    if (may_close(isWindowModified(), QFileInfo(path_).fileName().toStdString(), boxes,
                  [this] { return save(); })) {
        // Only once the close is agreed: a window that stays open goes on reading or finding.
        cancel_work();
        event->accept();
    } else {
        event->ignore();
    }
}

void Mdldisp::schedule_work() {
    // Starting an active timer would restart it. The test leaves a pending turn alone, as when a
    // find is asked for while lines are still being read.
    if (!work_timer_->isActive()) work_timer_->start();
}

// Ends both kinds of work. Each one given up still sends its signal, so a listener waiting for
// file_indexed or find_done is not left waiting. When nothing is going on, it only hides the
// progress widgets.
void Mdldisp::cancel_work() {
    work_timer_->stop();
    if (indexing_) {
        indexing_ = false;
        show_notice(tr("Reading was cancelled: only the first %1 lines are shown, read-only.")
                        .arg(big_->line_count()));
        emit file_indexed();
    }
    if (finding_) {
        finding_.reset();
        statusBar()->showMessage(tr("Find cancelled"), 3000);
        emit find_done(false);
    }
    progress_label_->hide();
    progress_->hide();
    cancel_->hide();
}

// One turn of the long work of a large file: read more lines, then a step of a find.
void Mdldisp::work() {
    // At least 1, since it is a divisor below.
    const std::uint64_t size = std::max<std::uint64_t>(1, big_->size_bytes());
    // Indexing goes first: a find asked for meanwhile waits in finding_ and takes its first step
    // in the turn after the index is finished.
    if (indexing_) {
        big_->index_some(kIndexBytesPerTurn);
        big_view_->file_grew();
        progress_label_->setText(tr("Reading lines"));
        // With 50 MB of 200 MB indexed this gives 250 of the bar's 1000.
        progress_->setValue(static_cast<int>(big_->indexed_bytes() * 1000 / size));
        if (big_->indexed()) {
            indexing_ = false;
            if (!big_->status().ok()) {
                show_notice(tr("Reading stopped: %1").arg(qt(big_->status().message)));
            }
            emit file_indexed();
        }
    } else if (finding_) {
        // A match is looked for only where the index has reached, so that it has a line.
        if (finding_->step(kFindBytesPerTurn)) {
            // The result and the needle's length are copied out before the reset destroys the
            // find. The reset comes before finish_find(), so busy() is already false when
            // find_done goes out.
            const FindResult found = finding_->result();
            const std::size_t length = finding_->needle_size();
            finding_.reset();
            if (found.found) {
                match_offset_ = found.at;
                has_match_ = true;
                match_line_ = big_->line_at(match_offset_);
                big_view_->show_match(match_offset_, length);
            }
            finish_find(found);
        } else {
            progress_label_->setText(tr("Finding"));
            progress_->setValue(static_cast<int>(finding_->done() * 1000));
        }
    }
    // Read from the members again at the end, because a listener to file_indexed or find_done may
    // have begun another find by now.
    const bool more = indexing_ || finding_ != nullptr;
    progress_label_->setVisible(more);
    progress_->setVisible(more);
    cancel_->setVisible(more);
    if (more) schedule_work();
}

// The brain's words: where it went round, or that nothing matched.
void Mdldisp::finish_find(const FindResult& found) {
    finding_.reset();
    if (!found.found) {
        statusBar()->showMessage(qt(find_not_found_text(find_text_->text().toStdString())), 5000);
    } else if (found.wrapped) {
        statusBar()->showMessage(qt(find_wrapped_text(true)), 3000);
    }
    emit find_done(found.found);
}

void Mdldisp::find_next(const QString& text) {
    if (text.isEmpty()) return;
    // Left alone when equal, as setText() would move the cursor in the field.
    if (find_text_->text() != text) find_text_->setText(text);
    statusBar()->clearMessage();
    const bool match_case = find_case_->isChecked();
    if (editor_) {
        const QTextCursor here = editor_->textCursor();
        // Both texts are UTF-16, as the document's positions are, so the offset found can be used
        // as a cursor position. The two ends of the selection tell the search where the current
        // match lies.
        const FindResult found =
            find_in_text(editor_->toPlainText().toStdU16String(), text.toStdU16String(),
                         static_cast<std::size_t>(here.selectionStart()),
                         static_cast<std::size_t>(here.selectionEnd()), match_case, true);
        if (found.found) {
            QTextCursor match(editor_->document());
            // The first call puts anchor and position at the match, the second moves the position
            // alone. A match of 3 characters at 10 selects from 10 to 13.
            match.setPosition(static_cast<int>(found.at));
            match.setPosition(static_cast<int>(found.at) + static_cast<int>(text.size()),
                              QTextCursor::KeepAnchor);
            editor_->setTextCursor(match);
            match_line_ = static_cast<std::size_t>(match.blockNumber());
        }
        finish_find(found);
        return;
    }
    // Replaces a find still in progress, which then sends no find_done of its own. -1 says that
    // there is no match yet, because 0 is a real offset; the start of the top visible line is
    // passed along as well.
    finding_ =
        std::make_unique<FileFind>(*big_, FindRequest{text.toStdString(), match_case, true},
                                   has_match_ ? static_cast<std::int64_t>(match_offset_) : -1,
                                   big_->line_start(big_view_->top_line()));
    schedule_work();
}

std::size_t Mdldisp::line_count() const {
    return editor_ ? static_cast<std::size_t>(editor_->document()->blockCount())
                   : big_->line_count();
}

QString Mdldisp::line_text(std::size_t line) const {
    if (editor_) return editor_->document()->findBlockByNumber(static_cast<int>(line)).text();
    // Reads one line from the file, at most kMaxLineBytes of it; line_length() has the same limit,
    // so printing does not count rows for text it cannot get.
    const std::vector<std::string> one = big_->lines(line, 1, BigTextView::kMaxLineBytes);
    return one.empty() ? QString() : decode_line(one.front());
}

// Characters of a line, for the page layout; for a large file its bytes, which is the
// same for the tables this viewer is for.
std::size_t Mdldisp::line_length(std::size_t line) const {
    if (editor_) {
        // A block's length includes its separator: "abc" has length 4 and counts as 3.
        return static_cast<std::size_t>(
            editor_->document()->findBlockByNumber(static_cast<int>(line)).length() - 1);
    }
    // The distance between two line starts includes the newline: "abc" and its newline make 4
    // bytes and count as 3. The test for zero below keeps the unsigned subtraction from wrapping
    // round.
    const std::uint64_t bytes = big_->line_start(line + 1) - big_->line_start(line);
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(bytes > 0 ? bytes - 1 : 0, BigTextView::kMaxLineBytes));
}

void Mdldisp::print_dialog() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QFileInfo(path_).fileName());
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted) return;
    print_to(printer);
}

// Works in two passes: the first counts wrapped rows and notes where each page starts, the second
// draws the chosen pages from those starts. Both compute the rows of a line with the same formula,
// and a change to one must be made in the other, or pages would repeat or skip text.
void Mdldisp::print_to(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        QMessageBox::critical(this, "Veltrano", tr("The printer could not be started."));
        return;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    painter.setFont(font);
    // Measured for the printer and not the screen, so that widths and heights are in the units the
    // painter draws in.
    const QFontMetrics metrics(font, &printer);
    const int line_height = metrics.height();
    const int char_width = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    const QRect page(0, 0, printer.width(), printer.height());
    const int header_height = line_height * 2;
    const int rows_per_page = std::max(1, (page.height() - header_height) / line_height);
    const std::size_t columns = static_cast<std::size_t>(std::max(1, page.width() / char_width));

    // Where each page starts: a line, and the row within it for a line that wraps.
    struct Start {
        std::size_t line;
        std::size_t row;
    };
    std::vector<Start> starts;
    const std::size_t lines = line_count();
    // Begins as if a page were full, so that the first row opens page 1.
    int row_on_page = rows_per_page;
    for (std::size_t line = 0; line < lines; ++line) {
        // Rounds up: 200 characters in 80 columns take (200 + 79) / 80 = 3 rows. An empty line
        // gives 0 and is raised to 1, so it still takes a row.
        const std::size_t rows =
            std::max<std::size_t>(1, (line_length(line) + columns - 1) / columns);
        for (std::size_t row = 0; row < rows; ++row) {
            if (row_on_page == rows_per_page) {
                starts.push_back({line, row});
                row_on_page = 0;
            }
            ++row_on_page;
        }
    }
    if (starts.empty()) starts.push_back({0, 0});
    const int pages = static_cast<int>(starts.size());
    // Qt gives 0 for both ends when no range was chosen. The end is cut to the pages there are: 3
    // to 9 of a 5-page text prints 3 to 5.
    int first = printer.fromPage() > 0 ? printer.fromPage() : 1;
    int last = printer.toPage() > 0 ? std::min(printer.toPage(), pages) : pages;

    QProgressDialog progress(tr("Printing %1").arg(QFileInfo(path_).fileName()), tr("Cancel"),
                             first - 1, last, this);
    progress.setMinimumDuration(1000);
    const QFileInfo info(path_);
    const QString name = info.fileName();
    // Measured with the highest page number in both places, so the room left for the folder does
    // for the other pages too, and the header is built once.
    const QString pages_text = tr("Page %1 of %2").arg(pages).arg(pages);
    // The folder beside the name, shortened in its middle to leave room for the page.
    const int folder_room = page.width() - metrics.horizontalAdvance(name + "    " + pages_text);
    const QString header = name + "  " +
                           metrics.elidedText(QDir::toNativeSeparators(info.absolutePath()),
                                              Qt::ElideMiddle, std::max(0, folder_room));
    for (int number = first; number <= last; ++number) {
        progress.setValue(number - 1);
        if (progress.wasCanceled()) {
            printer.abort();
            break;
        }
        // The painter's begin() has already opened the first sheet; another call before it would
        // put out a blank one.
        if (number > first) printer.newPage();
        painter.drawText(QRect(0, 0, page.width(), line_height), Qt::AlignLeft, header);
        painter.drawText(QRect(0, 0, page.width(), line_height), Qt::AlignRight,
                         tr("Page %1 of %2").arg(number).arg(pages));
        painter.drawLine(0, line_height + line_height / 4, page.width(),
                         line_height + line_height / 4);
        std::size_t line = starts[static_cast<std::size_t>(number - 1)].line;
        std::size_t row = starts[static_cast<std::size_t>(number - 1)].row;
        QString text = lines > 0 ? line_text(line) : QString();
        for (int y = 0; y < rows_per_page && line < lines; ++y) {
            const std::size_t rows =
                std::max<std::size_t>(1, (line_length(line) + columns - 1) / columns);
            // drawText() takes the baseline, hence the ascent. Row 2 of a line in 80 columns shows
            // the 80 characters from 160 on.
            painter.drawText(0, header_height + y * line_height + metrics.ascent(),
                             text.mid(static_cast<int>(row * columns), static_cast<int>(columns)));
            // The text is fetched only on moving to another line, so the rows of a wrapped line
            // share one read.
            if (++row == rows) {
                row = 0;
                if (++line < lines) text = line_text(line);
            }
        }
    }
    painter.end();
}

bool close_viewers() {
    // Copied first: a viewer that closes leaves the map.
    std::vector<QPointer<Mdldisp>> open;
    for (const auto& entry : open_viewers())
        open.push_back(entry.second);
    for (const QPointer<Mdldisp>& viewer : open) {
        // The pointer is null if a viewer was destroyed while another one asked its question. The
        // first refusal ends the loop: viewers closed before it stay closed, and the later ones
        // are not asked.
        if (viewer && viewer->isVisible() && !viewer->close()) return false;
    }
    return true;
}

Mdldisp* open_viewer(const QString& path, QWidget* message_parent) {
    const QString key = viewer_key(path);
    auto& viewers = open_viewers();
    const auto it = viewers.find(key);
    QPointer<Mdldisp> open = it != viewers.end() ? it->second : nullptr;
    // A window on a file that a new run has since rewritten shows the new file, unless
    // it holds edits of the user's.
    if (open && (open->isWindowModified() || !open->changed_on_disk())) {
        if (open->isMinimized()) open->showNormal();
        open->raise();
        open->activateWindow();
        return open;
    }
    FileStatus status;
    // Loaded before the old window is touched: if the file cannot be read, a window already open
    // on it stays as it was, and so does its entry in the map.
    Mdldisp* viewer = Mdldisp::load(path, status);
    if (viewer == nullptr) {
        QMessageBox box(QMessageBox::Warning, "Veltrano", qt(cannot_show_message(status.message)),
                        QMessageBox::Ok, message_parent);
        box.setObjectName("cannot_open");
        box.exec();
        return nullptr;
    }
    // Overwrites the old window's entry before that window is deleted, so its destructor does not
    // remove the new one.
    viewers[key] = viewer;
    if (open) {
        viewer->setGeometry(open->geometry());
        // Later, not now: the window replaced may be the one whose event led here.
        open->hide();
        open->deleteLater();
    }
    viewer->show();
    viewer->activateWindow();
    return viewer;
}

}  // namespace veltrano
