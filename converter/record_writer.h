// The record file's lines: the track line, one note record per finished note and
// the closing record, each built whole and handed to the sink in buffered runs of
// whole lines.
#pragma once

#include <cstdint>
#include <string>

#include "line_sink.h"

namespace veltrano {

inline constexpr const char* kTrackLine = "TRACK_n:";
inline constexpr const char* kClosingRecord = "        LDATA WORD 00000 , BYTE 000";
inline constexpr int kRecordLength = 35;  // without the comment mark and line end

// Time field: the start time in tens of milliseconds as five characters, cut out of
// the decimal text of start_ms / 10 + 10,000,000 (the five lowest digits of the
// quotient below 900,000,000 ms).
void format_time_field(double start_ms, char* out5);
// Key field: the key as three digits.
void format_key_field(int key, char* out3);

// The decimal text the number fields are cut from: a blank for the sign, at most
// 15 significant digits, no exponent, a fraction only where there is one.
std::string decimal_text(double value);

class RecordWriter {
  public:
    explicit RecordWriter(LineSink& sink) : sink_(sink) {}

    bool write_track_line();
    // `start_ms` is whole milliseconds; a note that does not start later than the
    // one written before it is written as a comment.
    bool write_note(double start_ms, int key);
    bool write_closing_record();
    bool flush();

    // True once a record's time field has wrapped (start at 1,000,000 ms or later).
    bool time_wrapped() const { return time_wrapped_; }
    const std::string& reason() const { return reason_; }

  private:
    bool append(const char* line, std::size_t size);

    static constexpr std::size_t kBufferSize = 64 * 1024;
    LineSink& sink_;
    char buffer_[kBufferSize];
    std::size_t used_ = 0;
    float previous_start_ms_ = 0;
    bool time_wrapped_ = false;
    std::string reason_;
};

}  // namespace veltrano
