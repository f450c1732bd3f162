#include "record_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace veltrano {
namespace {

constexpr char kNotePrefix[] = "'        LDATA WORD ";  // the comment mark, then the record
constexpr double kFastPathLimitMs = 900000000.0;        // below it the quotient + 10^7 has 8 digits
constexpr std::size_t kLongestNoteLine = sizeof kNotePrefix - 1 + 16 + 2;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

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

void format_time_field(double start_ms, char* out5) {
    if (start_ms >= 0 && start_ms < kFastPathLimitMs) {
        // Two digits per step: the quotients do not wait on one another as a digit
        // loop's would.
        const auto tens = static_cast<std::uint32_t>(start_ms) / 10 % 100000;
        const std::uint32_t low = tens % 10000;
        out5[0] = static_cast<char>('0' + tens / 10000);
        std::memcpy(out5 + 1, kDigitPairs + 2 * (low / 100), 2);
        std::memcpy(out5 + 3, kDigitPairs + 2 * (low % 100), 2);
        return;
    }
    const std::string text = decimal_text(start_ms / 10 + 10000000.0);
    std::memset(out5, ' ', 5);
    if (text.size() > 4) text.copy(out5, 5, 4);
}

void format_key_field(int key, char* out3) {
    out3[0] = static_cast<char>('0' + key / 100 % 10);
    std::memcpy(out3 + 1, kDigitPairs + 2 * (key % 100), 2);
}

bool RecordWriter::write_track_line() {
    char line[16];
    const std::size_t size = std::strlen(kTrackLine);
    std::memcpy(line, kTrackLine, size);
    std::memcpy(line + size, "\r\n", 2);
    return append(line, size + 2);
}

bool RecordWriter::write_note(double start_ms, int key) {
    // A negative start can only be rounding noise around 0.
    if (!(start_ms > 0)) start_ms = 0;
    const bool commented = previous_start_ms_ > 0 && start_ms <= previous_start_ms_;
    previous_start_ms_ = static_cast<float>(start_ms);
    if (start_ms >= 1000000.0) time_wrapped_ = true;

    // Built in place at the end of the buffer: the line is whole there before any
    // of it goes out.
    if (used_ + kLongestNoteLine > kBufferSize && !flush()) return false;
    char* line = buffer_ + used_;
    if (commented) *line++ = kNotePrefix[0];
    std::memcpy(line, kNotePrefix + 1, sizeof kNotePrefix - 2);
    char* field = line + sizeof kNotePrefix - 2;
    format_time_field(start_ms, field);
    std::memcpy(field + 5, " , BYTE ", 8);
    format_key_field(key, field + 13);
    std::memcpy(field + 16, "\r\n", 2);
    used_ = static_cast<std::size_t>(field + 18 - buffer_);
    return true;
}

bool RecordWriter::write_closing_record() {
    char line[kRecordLength + 2];
    std::memcpy(line, kClosingRecord, kRecordLength);
    std::memcpy(line + kRecordLength, "\r\n", 2);
    return append(line, sizeof line);
}

bool RecordWriter::append(const char* line, std::size_t size) {
    if (used_ + size > kBufferSize && !flush()) return false;
    std::memcpy(buffer_ + used_, line, size);
    used_ += size;
    return true;
}

bool RecordWriter::flush() {
    if (used_ == 0) return true;
    const bool written = sink_.write(buffer_, used_);
    used_ = 0;
    if (!written) reason_ = sink_.reason();
    return written;
}

}  // namespace veltrano
