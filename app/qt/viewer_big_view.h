// The listing viewer's view of a file too large to edit: paints only the lines in sight,
// read from the file as they are needed, so opening and scrolling cost the same for a
// table of a thousand lines as for one of millions.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <cstdint>
#include <string>

#include "app/core/text_file.h"

namespace veltrano {

// The text of one line of a file: UTF-8 where it is valid, else Latin-1.
QString decode_line(const std::string& bytes);

class BigTextView : public QAbstractScrollArea {
    Q_OBJECT

  public:
    explicit BigTextView(const TextFile& file, QWidget* parent = nullptr);

    // The index has grown: the scroll bars take in the new lines.
    void file_grew();
    // Scrolls to the match of `length` bytes at byte `offset` and marks it.
    void show_match(std::uint64_t offset, std::size_t length);
    std::size_t top_line() const;
    std::size_t visible_lines() const;
    int paints() const { return paints_; }
    // Whole lines picked with the mouse (Shift extends) or Shift+Up/Down; Ctrl+C copies them.
    bool has_selection() const { return has_selection_; }
    QString selected_text() const;

    // A copy larger than this is refused rather than held twice in memory.
    static constexpr std::uint64_t kMaxCopyBytes = 32 << 20;

    // Lines longer than this show cut off.
    static constexpr std::size_t kMaxLineBytes = 4096;

  signals:
    void painted();
    void message(const QString& text);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void update_scroll_bars();
    std::size_t line_at_y(int y) const;
    void move_cursor(std::size_t line, bool extend);
    void copy();

    const TextFile& file_;
    int paints_ = 0;
    bool has_match_ = false;
    std::size_t match_line_ = 0;
    std::uint64_t match_offset_ = 0;
    std::size_t match_length_ = 0;
    bool has_selection_ = false;
    std::size_t anchor_ = 0;
    std::size_t cursor_ = 0;
};

}  // namespace veltrano
