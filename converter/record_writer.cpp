/*
 * Gathers whole lines in a memory buffer and passes them to the sink when the next one would not
 * fit or when flush is called. Each flush first hands over the sort cells listed since the last
 * one, then the text. The caller must flush after the last line, or the tail stays in the buffer.
 * The number texts serve start times outside the whole-number range.
 */
#include "converter/record_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace veltrano {

std::string decimal_text(double value) {
    char sci[40];
    std::snprintf(sci, sizeof sci, "%.14e", std::fabs(value));
    // sci is "d.dddddddddddddde±XX": 15 significant digits and a decimal exponent.
    char digits[15];
    digits[0] = sci[0];
    std::memcpy(digits + 1, sci + 2, 14);
    const int exponent = std::atoi(sci + 17);
    std::string text(1, value < 0 ? '-' : ' ');
    if (value == 0) return text + "0";
    int last = 14;
    while (last > 0 && digits[last] == '0')
        --last;
    if (exponent < 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text.append(digits, last + 1);
        return text;
    }
    // 1200 has digits 12, last 1 and exponent 3, so two zeros follow.
    if (exponent >= last) {
        text.append(digits, last + 1);
        text.append(static_cast<std::size_t>(exponent - last), '0');
        return text;
    }
    text.append(digits, exponent + 1);
    text += '.';
    text.append(digits + exponent + 1, last - exponent);
    return text;
}

void format_time_field_from_text(double start_ms, char* out5) {
    // The added 10000000 keeps leading zeros: 12340 ms gives a blank and 10001234, whose five
    // characters from index 4 are 01234.
    const std::string text = decimal_text(start_ms / 10 + 10000000.0);
    std::memset(out5, ' ', 5);
    if (text.size() > 4) text.copy(out5, 5, 4);
}

bool RecordWriter::write_track_line() {
    char line[16];
    const std::size_t size = std::strlen(kTrackLine);
    std::memcpy(line, kTrackLine, size);
    std::memcpy(line + size, "\r\n", 2);
    ++track_lines_;
    return append(line, size + 2);
}

bool RecordWriter::write_closing_record() {
    char line[kRecordLength + 2];
    std::memcpy(line, kClosingRecord, kRecordLength);
    std::memcpy(line + kRecordLength, "\r\n", 2);
    if (!append(line, sizeof line)) return false;
    // The closing record is a plain record of time 0 and key 0 to the sort.
    *list_++ = record_cells::cell_of(false, 0, 0);
    return true;
}

bool RecordWriter::append(const char* line, std::size_t size) {
    if (used_ + size > kBufferSize && !flush()) return false;
    std::memcpy(buffer_.get() + used_, line, size);
    used_ += size;
    return true;
}

void RecordWriter::hand_cells() {
    const auto count = static_cast<std::size_t>(list_ - cells_.get());
    // Emptied even without a sink, because write_note lists cells regardless and the array holds
    // one buffer's worth.
    list_ = cells_.get();
    if (cell_sink_ == nullptr || unlisted_ || count == 0) return;
    if (cell_sink_->take(cells_.get(), count)) {
        listed_ += count;
    } else {
        // One refusal is final, so the sink never gets a list with a gap.
        unlisted_ = true;
    }
}

bool RecordWriter::flush() {
    hand_cells();
    if (used_ == 0) return true;
    const bool written = sink_.write(buffer_.get(), used_);
    // Emptied even after a failed write; those lines are not retried.
    used_ = 0;
    if (!written) reason_ = sink_.reason();
    return written;
}

}  // namespace veltrano
