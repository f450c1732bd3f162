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

// Time field: the five lowest digits of the start time in tens of milliseconds.
[[gnu::always_inline]] inline void format_time_field(double start_ms, char* out5) {
    if (!(start_ms >= 0 && start_ms < kTimeFieldExactBelowMs)) {
        format_time_field_from_text(start_ms, out5);
        return;
    }
    const auto tens = static_cast<std::uint32_t>(start_ms) / 10 % 100000;
    const std::uint32_t low = tens % 10000;
    out5[0] = static_cast<char>('0' + tens / 10000);
    std::memcpy(out5 + 1, kDigitPairs + 2 * (low / 100), 2);
    std::memcpy(out5 + 3, kDigitPairs + 2 * (low % 100), 2);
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

// A note record and its CR LF from `out` on; returns the characters written. The
// comment mark is always written and a plain record starts on top of it, which saves a
// branch no processor could predict.
[[gnu::always_inline]] inline std::size_t format_note_line(double start_ms, int key, bool commented,
                                                           char* out) {
    out[0] = '\'';
    char* record = out + commented;
    std::memcpy(record, kRecordPrefix.data(), kRecordPrefix.size());
    format_time_field(start_ms, record + kTimeFieldAt);
    std::memcpy(record + kTimeFieldAt + 5, kRecordMiddle.data(), kRecordMiddle.size());
    format_key_field(key, record + kKeyFieldAt);
    std::memcpy(record + kRecordLength, "\r\n", 2);
    return kLongestNoteLine - 1 + commented;
}

class RecordWriter {
  public:
    explicit RecordWriter(LineSink& sink) : sink_(sink), buffer_(new char[kBufferSize]) {}

    bool write_track_line();
    // `start_ms` is whole milliseconds, not negative.
    [[gnu::always_inline]] bool write_note(double start_ms, int key, bool commented) {
        // Built in place at the end of the buffer, whole before any of it goes out.
        if (__builtin_expect(used_ + kLongestNoteLine > kBufferSize, 0) && !flush()) return false;
        used_ += format_note_line(start_ms, key, commented, buffer_.get() + used_);
        return true;
    }
    bool write_closing_record();
    bool flush();

    const std::string& reason() const { return reason_; }

  private:
    bool append(const char* line, std::size_t size);

    static constexpr std::size_t kBufferSize = 64 * 1024;
    LineSink& sink_;
    std::unique_ptr<char[]> buffer_;  // on the heap: a run may live on a small stack
    std::size_t used_ = 0;
    std::string reason_;
};

}  // namespace veltrano
