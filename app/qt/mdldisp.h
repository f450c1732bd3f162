// The listing viewer `Mdldisp`: a window that shows a text file (the sorted table, the
// event listing), lets the user edit and save it, finds text in it and prints it. Files
// up to kEditLimitBytes open in an editor; larger ones open read-only in a view that
// reads lines from the file as they come into sight.
#pragma once

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/text_edits.h"
#include "app/core/text_file.h"
#include "app/core/viewer_find.h"
#include "app/core/viewer_save.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QProgressBar;
class QPushButton;
class QTimer;

namespace veltrano {

class BigTextView;

class Mdldisp : public QMainWindow {
    Q_OBJECT

  public:
    // Larger files open read-only.
    static constexpr std::uint64_t kEditLimitBytes = kViewerEditLimitBytes;

    // Reads the file at `path`; nullptr and the reason in `status` when it cannot.
    static Mdldisp* load(const QString& path, FileStatus& status);
    ~Mdldisp() override;

    const QString& path() const { return path_; }
    bool read_only() const;
    // Work in progress: reading the lines of a large file, or a find.
    bool busy() const;
    // Writes the edits back; on failure says why in a message box and keeps them.
    bool save();
    // Prints the pages the printer asks for (all when it asks for none).
    void print_to(QPrinter& printer);
    // Finds the next match of `text` after the current one, going round at the end, with
    // the case as "Match case" says; the outcome comes with find_done (at once for an
    // editable file, later for a large one).
    void find_next(const QString& text);
    // The file was written or replaced since this window read or saved it.
    bool changed_on_disk() const;
    // The line of the last match (0-based).
    std::size_t match_line() const { return match_line_; }
    // Sizes and moves the window so that its frame lies inside `area`, the screen's
    // free area, with its find bar and status line.
    void fit_into(const QRect& area);

    QPlainTextEdit* editor() const { return editor_; }
    BigTextView* big_view() const { return big_view_; }

  signals:
    void find_done(bool found);
    void file_indexed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    Mdldisp(const QString& path, std::string bytes, std::unique_ptr<TextFile> big);
    void build_menus();
    void build_find_bar();
    void show_notice(const QString& text);
    void work();
    void schedule_work();
    void cancel_work();
    void finish_find(const FindResult& found);
    void print_dialog();
    void show_find_bar();
    std::size_t line_count() const;
    QString line_text(std::size_t line) const;
    std::size_t line_length(std::size_t line) const;

    QString path_;
    // Its stamp; for an editable file, its bytes as read or last saved, cut into lines.
    ReadText read_;
    bool latin1_ = false;
    // Large file: read in place.
    std::unique_ptr<TextFile> big_;

    QPlainTextEdit* editor_ = nullptr;
    BigTextView* big_view_ = nullptr;
    QLabel* notice_ = nullptr;
    QWidget* find_bar_ = nullptr;
    QLineEdit* find_text_ = nullptr;
    QCheckBox* find_case_ = nullptr;
    QLabel* progress_label_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer* work_timer_ = nullptr;

    bool indexing_ = false;
    // The find in a large file going on, in turns.
    std::unique_ptr<FileFind> finding_;
    std::uint64_t match_offset_ = 0;
    bool has_match_ = false;
    std::size_t match_line_ = 0;
    bool placed_ = false;
};

// Opens a viewer on `path`, or brings the one already open on it to the front. A file
// that cannot be read gives a message box over `message_parent` and nullptr.
Mdldisp* open_viewer(const QString& path, QWidget* message_parent);

// Closes every open viewer, each asking about its unsaved edits first; false when one
// stays open because the user chose to keep it.
bool close_viewers();

}  // namespace veltrano
