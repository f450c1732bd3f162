// The record file's lines: the track line, one note record per finished note and
// the closing record, each built whole and handed to the sink in buffered runs of
// whole lines.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "converter/line_sink.h"

namespace veltrano {

inline constexpr const char* kTrackLine = "TRACK_n:";

// A note record: the prefix, the five-digit time field, the middle and the three-digit
// key field; a commented record has an apostrophe before it.
inline constexpr std::string_view kRecordPrefix = "        LDATA WORD ";
inline constexpr std::string_view kRecordMiddle = " , BYTE ";
inline constexpr std::size_t kTimeFieldAt = kRecordPrefix.size();
inline constexpr std::size_t kKeyFieldAt = kTimeFieldAt + 5 + kRecordMiddle.size();
inline constexpr int kRecordLength = kKeyFieldAt + 3;  // without the comment mark and line end
inline constexpr const char* kClosingRecord = "        LDATA WORD 00000 , BYTE 000";

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Where the five-digit time field wraps: 999.99 s is its last value.
inline constexpr std::int64_t kTimeFieldWrapMs = 1000000;
// Below this start whole-number arithmetic gives the digits the decimal text would give.
inline constexpr double kTimeFieldExactBelowMs = 900000000.0;

// The time field the slow way, from the decimal text; right for any start time.
void format_time_field_from_text(double start_ms, char* out5);

// Whether a start's time field is its whole tens of milliseconds (time_field_value).
[[gnu::always_inline]] inline bool time_field_exact(double start_ms) {
    return start_ms >= 0 && start_ms < kTimeFieldExactBelowMs;
}
// The time field's value (0 to 99999) of a start where time_field_exact holds.
[[gnu::always_inline]] inline std::uint32_t time_field_value(double start_ms) {
    return static_cast<std::uint32_t>(start_ms) / 10 % 100000;
}

// The time field of its value (0 to 99999).
[[gnu::always_inline]] inline void format_time_value(std::uint32_t tens, char* out5) {
    const std::uint32_t low = tens % 10000;
    out5[0] = static_cast<char>('0' + tens / 10000);
    std::memcpy(out5 + 1, kDigitPairs + 2 * (low / 100), 2);
    std::memcpy(out5 + 3, kDigitPairs + 2 * (low % 100), 2);
}

// Time field: the five lowest digits of the start time in tens of milliseconds.
[[gnu::always_inline]] inline void format_time_field(double start_ms, char* out5) {
    if (!time_field_exact(start_ms)) {
        format_time_field_from_text(start_ms, out5);
        return;
    }
    format_time_value(time_field_value(start_ms), out5);
}

// Key field: the key (0 to 127; no other reaches a record) as three digits.
[[gnu::always_inline]] inline void format_key_field(int key, char* out3) {
    const auto k = static_cast<std::uint32_t>(key);
    out3[0] = static_cast<char>('0' + k / 100);
    std::memcpy(out3 + 1, kDigitPairs + 2 * (k % 100), 2);
}

// The decimal text the number fields are cut from: a blank for the sign, at most
// 15 significant digits, no exponent, a fraction only where there is one.
std::string decimal_text(double value);

inline constexpr std::size_t kLongestNoteLine = 1 + kRecordLength + 2;

// A note record and its CR LF from `out` on, of a time field's value
// (time_field_value); returns the characters written. The comment mark is always
// written and a plain record starts on top of it, which saves a branch no processor
// could predict.
[[gnu::always_inline]] inline std::size_t format_note_line_of_value(std::uint32_t time_value,
                                                                    int key, bool commented,
                                                                    char* out) {
    out[0] = '\'';
    char* record = out + commented;
    std::memcpy(record, kRecordPrefix.data(), kRecordPrefix.size());
    format_time_value(time_value, record + kTimeFieldAt);
    std::memcpy(record + kTimeFieldAt + 5, kRecordMiddle.data(), kRecordMiddle.size());
    format_key_field(key, record + kKeyFieldAt);
    std::memcpy(record + kRecordLength, "\r\n", 2);
    return kLongestNoteLine - 1 + commented;
}
// The same of a start time in whole milliseconds.
[[gnu::always_inline]] inline std::size_t format_note_line(double start_ms, int key, bool commented,
                                                           char* out) {
    if (__builtin_expect(!time_field_exact(start_ms), 0)) {
        const std::size_t size = format_note_line_of_value(0, key, commented, out);
        format_time_field_from_text(start_ms, out + commented + kTimeFieldAt);
        return size;
    }
    return format_note_line_of_value(time_field_value(start_ms), key, commented, out);
}

// A note record's cell: its comment mark, time field and key, numbered in the table's
// order (every commented record sorts before every plain one, then by time and key),
// so that the sort counts records instead of comparing them.
namespace record_cells {
constexpr std::uint32_t kTimes = 100000;
constexpr std::uint32_t kKeys = 128;
constexpr std::uint32_t kRows = 2 * kTimes;
constexpr std::uint32_t kCells = kRows * kKeys;

constexpr std::uint32_t cell_of(bool commented, std::uint32_t time_field, std::uint32_t key) {
    return (commented ? 0 : kTimes * kKeys) + time_field * kKeys + key;
}
}  // namespace record_cells

// Where a record writer hands the cells of the records it wrote, a buffer's worth at a
// time, in the order written; false when it cannot take them, and the list then stays
// unfinished.
class CellSink {
  public:
    virtual ~CellSink() = default;
    virtual bool take(const std::uint32_t* cells, std::size_t count) = 0;
};

// The cells of a run's records, for a sort that then need not read the records again.
// After the run `listed` says how many went to `sink`, and `complete` whether the
// record file is the track line and exactly these.
struct RecordCells {
    CellSink* sink = nullptr;
    std::size_t listed = 0;
    bool complete = false;
};

class RecordWriter {
  public:
    explicit RecordWriter(LineSink& sink)
        : sink_(sink), buffer_(new char[kBufferSize]), cells_(new std::uint32_t[kBufferNotes]) {
        list_ = cells_.get();
    }

    // From now on the cell of every record goes to `cells` too, at every flush.
    void list_cells(CellSink* cells) { cell_sink_ = cells; }
    std::size_t cells_listed() const { return listed_; }
    // The sink took every record's cell, and the track line was the one other line.
    bool cells_complete() const { return cell_sink_ != nullptr && !unlisted_ && track_lines_ == 1; }

    bool write_track_line();
    // `start_ms` is whole milliseconds, not negative.
    [[gnu::always_inline]] bool write_note(double start_ms, int key, bool commented) {
        // Built in place at the end of the buffer, whole before any of it goes out.
        if (__builtin_expect(used_ + kLongestNoteLine > kBufferSize, 0) && !flush()) return false;
        char* out = buffer_.get() + used_;
        if (__builtin_expect(!time_field_exact(start_ms), 0)) {
            // A time field cut from the decimal text has no cell.
            used_ += format_note_line(start_ms, key, commented, out);
            unlisted_ = true;
            return true;
        }
        const std::uint32_t tens = time_field_value(start_ms);
        used_ += format_note_line_of_value(tens, key, commented, out);
        // Listed without a branch, also where no sink takes them: every flush empties
        // the list.
        *list_++ = record_cells::cell_of(commented, tens, static_cast<std::uint32_t>(key));
        return true;
    }
    bool write_closing_record();
    bool flush();

    const std::string& reason() const { return reason_; }

  private:
    bool append(const char* line, std::size_t size);
    // The buffer's cells to the sink, and the list empty again.
    void hand_cells();

    static constexpr std::size_t kBufferSize = 64 * 1024;
    // The most notes between two flushes, and one more line.
    static constexpr std::size_t kBufferNotes = kBufferSize / (kRecordLength + 2) + 2;
    LineSink& sink_;
    std::unique_ptr<char[]> buffer_;  // on the heap: a run may live on a small stack
    std::size_t used_ = 0;
    std::string reason_;
    std::unique_ptr<std::uint32_t[]> cells_;  // of the records in the buffer
    std::uint32_t* list_ = nullptr;           // the next cell's place
    CellSink* cell_sink_ = nullptr;
    std::size_t listed_ = 0;
    bool unlisted_ = false;
    int track_lines_ = 0;
};

}  // namespace veltrano
