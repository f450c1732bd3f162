// The notes of a run as the piano roll `picRoll` shows them, the notes the choice left
// out among them: gathered from the run's note seam, kept at 12 bytes a note, and asked per key row
// and pixel column, so that drawing costs the same for a hundred notes as for millions. No Qt.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "converter/conversion.h"

namespace veltrano {

inline constexpr int kKeyCount = 128;
// Where the five-digit time field of a record wraps: 999.99 s is its last value.
inline constexpr std::int64_t kWrapMs = 1000000;

// What became of a note: a plain record, a commented one, or none (left out).
enum class RollKind : std::uint8_t { plain, commented, left_out };
inline constexpr int kRollKinds = 3;

struct RollNote {
    std::int32_t start_ms = 0;
    std::int32_t end_ms = 0;
    int key = 0;  // as written; a left-out note's as in the file
    RollKind kind = RollKind::plain;
};

// One plain record of the sorted table: its time field (tens of ms) and key.
struct TableRecord {
    std::int32_t time_field = 0;
    int key = 0;
    bool operator==(const TableRecord& other) const {
        return time_field == other.time_field && key == other.key;
    }
};

// What sounds in one cell of the roll: bits of these.
enum RollCell : std::uint8_t { kCellPlain = 1, kCellCommented = 2, kCellLeftOut = 4 };

class RollNotes final : public NoteObserver {
  public:
    // During the run, in the order the notes end.
    void note(const FinishedNote& note) override;
    // Sorts what was gathered into rows; call once the run is over.
    void finish();
    void clear();

    std::int64_t size() const { return static_cast<std::int64_t>(spans_.size() + pending_.size()); }
    bool empty() const { return size() == 0; }
    // Over the finished notes; 0 when there are none.
    std::int32_t last_end_ms() const { return last_end_ms_; }
    int lowest_key() const { return lowest_key_; }
    int highest_key() const { return highest_key_; }

    // ORs the cells of `key` into `cells[0 .. columns)`; column c covers the times
    // [first_ms + c * ms_per_column, first_ms + (c + 1) * ms_per_column). A note covers
    // its start to its end, and at least the column it starts in. The work grows with
    // the columns and the log of the notes, never with the notes in view.
    void fill_row(int key, double first_ms, double ms_per_column, int columns,
                  std::uint8_t* cells) const;

    // A note of `key` sounding in [from_ms, to_ms): one starting there first, else one
    // held through it; plain before commented before left out. False when there is none.
    bool find(int key, double from_ms, double to_ms, RollNote& found) const;
    // Whether any note is one the choice left out; once finished.
    bool has_left_out() const { return row_begin_[kRows] > row_begin_[kRows - kKeyCount]; }

    // The plain records in the order of the sorted table (time field, then key).
    std::vector<TableRecord> table_records() const;

  private:
    struct Span {
        std::int32_t start_ms;
        std::int32_t end_ms;
    };
    struct PendingNote {
        std::int32_t start_ms;
        std::int32_t end_ms;
        std::uint8_t key;
        RollKind kind;
    };
    static constexpr int kRows = kRollKinds * kKeyCount;
    static int row_of(int key, RollKind kind) { return static_cast<int>(kind) * kKeyCount + key; }
    void fill_group(int row, std::uint8_t bit, double first_ms, double ms_per_column, int columns,
                    std::uint8_t* cells) const;
    bool find_in(int row, double from_ms, double to_ms, RollNote& found) const;

    std::vector<PendingNote> pending_;
    // Rows: plain keys 0-127, commented keys 0-127, left-out keys 0-127; each row sorted
    // by start.
    std::vector<Span> spans_;
    // Per row position: the row position of the longest-reaching note up to it.
    std::vector<std::uint32_t> reach_;
    std::array<std::uint32_t, kRows + 1> row_begin_{};
    std::int32_t last_end_ms_ = 0;
    int lowest_key_ = 0;
    int highest_key_ = 0;
};

// The time shown across the roll: the time at its left edge and the scale, with the
// wheel's zoom and the drag's pan.
struct RollView {
    double first_ms = 0;
    double ms_per_pixel = 1;
    // The scale and width of the whole piece: the view never shows more, nor time
    // before 0 or after its end.
    double whole_ms_per_pixel = 1;
    int width = 1;

    // Fits [0, end_ms] into `width` pixels.
    static RollView whole(std::int64_t end_ms, int width);
    // Zooms by `factor` (above 1 shows more time) keeping the time under `x`; zooming
    // out stops at the whole piece.
    void zoom(double factor, int x);
    // Moves the content `dx` pixels to the right.
    void pan(int dx);
    bool shows_whole() const { return ms_per_pixel >= whole_ms_per_pixel && first_ms <= 0; }
    double time_at(double x) const { return first_ms + x * ms_per_pixel; }
    double x_of(double ms) const { return (ms - first_ms) / ms_per_pixel; }

  private:
    void keep_inside();
};

// The step between labelled ticks of the time axis in ms (1, 2 or 5 times a power of
// ten, from 10 ms) so that labels stand at least `min_pixels` apart.
std::int64_t axis_step_ms(double ms_per_pixel, int min_pixels);

// "m:ss.cc" of a time in ms, rounded down to hundredths; "h:mm:ss.cc" from an hour on.
std::string minutes_text(double ms);

}  // namespace veltrano
