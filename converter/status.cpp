/*
 * Builds the texts of status messages: event locations in hex, and a fixed prefix followed by a
 * path or program with the reason in brackets.
 */
#include "converter/status.h"

namespace veltrano {

std::string hex_location(std::int64_t event_location) {
    // Sixteen digits at most: the cast turns a negative location into its 64-bit two's complement.
    char digits[17];
    int n = 0;
    auto value = static_cast<std::uint64_t>(event_location);
    // Digits come lowest first and are read back in reverse: 26 is stored as A, 1 and gives 1A.
    // Testing after the step lets 0 give one digit.
    do {
        digits[n++] = kHexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    std::string text;
    while (n > 0)
        text += digits[--n];
    return text;
}

std::string location_tail(std::int64_t event_location) {
    return "\r\n    Events processed until loc hex: " + hex_location(event_location);
}

namespace {

std::string with_reason(const char* prefix, const std::string& subject, const std::string& reason) {
    return prefix + subject + " (" + reason + ")";
}

}  // namespace

std::string cannot_write_message(const std::string& path, const std::string& reason) {
    return with_reason(kMsgCannotWrite, path, reason);
}

std::string cannot_read_message(const std::string& path, const std::string& reason) {
    return with_reason(kMsgCannotRead, path, reason);
}

std::string cannot_start_sort_message(const std::string& program, const std::string& reason) {
    return with_reason(kMsgCannotStartSort, program, reason);
}

}  // namespace veltrano
