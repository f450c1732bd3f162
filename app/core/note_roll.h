// The notes of a run as the piano roll `picRoll` shows them, the notes the choice left
// out among them: gathered from the run's note seam and packed, a key row at a time while
// the run goes on, into about 6.5 bytes a note (its start and length in blocks of a key
// row, and its track and channel as a number of a small table), and asked per key row
// and pixel column, so that drawing costs the same for a hundred notes as for millions. No threads,
// no exceptions: the web page links it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "converter/note_observer.h"
#include "converter/record_writer.h"

namespace veltrano {

inline constexpr int kKeyCount = 128;
// Where the five-digit time field of a record wraps.
inline constexpr std::int64_t kWrapMs = kTimeFieldWrapMs;

// What became of a note: a plain record, a commented one, or none (left out).
enum class RollKind : std::uint8_t { plain, commented, left_out };
inline constexpr int kRollKinds = 3;

struct RollNote {
    std::int32_t start_ms = 0;
    std::int32_t end_ms = 0;
    int key = 0;  // as written; a left-out note's as in the file
    RollKind kind = RollKind::plain;
    int track = -1;   // the track chunk's index; -1 past the voices a roll tells apart
    int channel = 0;  // 1 to 16; 0 with track -1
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

    std::int64_t size() const { return count_; }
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
    bool has_left_out() const;

    // The plain records in the order of the sorted table (time field, then key).
    std::vector<TableRecord> table_records() const;

    // The bytes the notes take, for the benchmark.
    std::size_t bytes() const;

  private:
    // A note as the run hands it, until finish() sorts its row.
    struct Gathered {
        std::int32_t start_ms;
        std::uint16_t length;  // kLongLength: its end is among the row's long ends
        std::uint16_t voice;
    };
    // Notes of a row by start, in blocks of at most kBlockNotes notes whose starts lie
    // within 65535 ms of the block's first.
    struct Block {
        std::int32_t base_ms;  // the block's first start
        std::uint32_t first;   // its first note in the row
        std::uint32_t best;    // the longest-reaching note of the row up to its end
        std::int32_t best_end_ms;
    };
    struct LongEnd {
        std::uint32_t note;  // in the row; gathered: the row's order of gathering
        std::int32_t end_ms;
    };
    struct Row {
        std::vector<std::uint32_t> packed;  // start - base << 16 | length
        std::vector<std::uint16_t> voices;
        std::vector<Block> blocks;
        std::vector<LongEnd> long_ends;  // by note
        // Until finish(): chunks of gathered notes, and the long ends by gathering.
        std::vector<std::vector<Gathered>> gathered;
        std::vector<LongEnd> gathered_long;
        std::uint32_t gathered_count = 0;
        // finish() has run over it: later notes wait for the next.
        bool settled = false;
        std::uint32_t size() const { return static_cast<std::uint32_t>(packed.size()); }
    };
    struct Voice {
        int track;
        int channel;
    };
    static constexpr int kRows = kRollKinds * kKeyCount;
    static constexpr std::uint32_t kBlockNotes = 32;
    // The fewest gathered notes of a row that are packed before the run ends.
    static constexpr std::uint32_t kFlushNotes = 16384;
    static constexpr std::uint16_t kLongLength = 0xFFFF;
    static constexpr std::uint16_t kNoVoice = 0xFFFF;
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    static int row_of(int key, RollKind kind) { return static_cast<int>(kind) * kKeyCount + key; }

    std::uint16_t voice_of(int track, int channel);
    // Packs the row's gathered notes into it; `packed_first`: those packed before go
    // first among notes that start together.
    void finish_row(Row& row, bool packed_first);
    static std::uint32_t block_of(const Row& row, std::uint32_t note);
    static std::int32_t start_of(const Row& row, std::uint32_t block, std::uint32_t note);
    static std::int32_t end_of(const Row& row, std::uint32_t block, std::uint32_t note);
    // A note of a row and its block.
    struct Place {
        std::uint32_t note;
        std::uint32_t block;  // blocks.size() with note row.size()
    };
    // The first note of the row starting at or after `ms`; row.size() when none does.
    static Place first_from(const Row& row, double ms);
    // The longest-reaching note among those before `at`, the first of equals, and its
    // end; kNone when there is none.
    static std::uint32_t longest_before(const Row& row, Place at, std::int32_t& end_ms);
    void fill_group(int row, std::uint8_t bit, double first_ms, double ms_per_column, int columns,
                    std::uint8_t* cells) const;
    bool find_in(int row, double from_ms, double to_ms, RollNote& found) const;

    std::vector<Row> rows_;  // kRows of them once a note came: plain, commented, left out
    std::vector<Voice> voices_;
    std::int64_t count_ = 0;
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

// What hovering over `note` shows: "12.500 s, C4 (60), track 1 \"Melody\", ch 1" and,
// on a line of its own, what became of it ("plain record", ...). `track_name` is the
// name of its track, "" when it has none or it is not known.
std::string hover_text(const RollNote& note, const std::string& track_name);

// A label of the time axis: "12.5s" under a minute, "16:40" and "1:02:03" beyond, which
// stay short enough for their place.
std::string axis_label(std::int64_t ms);

// "m:ss.cc" of a time in ms, rounded down to hundredths; "h:mm:ss.cc" from an hour on.
std::string minutes_text(double ms);

}  // namespace veltrano
