// Properties the event listing of any input must have, against the conversion of the
// same bytes: the records after " -> " are the conversion's note records in order, the
// status and message are the conversion's, the event offsets strictly increase, every
// line is printable ASCII ending in CR LF, the status line ends the listing, and a
// message with an event location has the line naming that event right before it.
// Shared by the fuzz target and the replay test; returns what is wrong, "" if nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/conversion.h"
#include "converter/event_listing.h"
#include "tests/support/record_check.h"

namespace veltrano::test {

// The status line the listing of `result` ends with, CR LF included.
inline std::string expected_status_line(const RunResult& result) {
    std::string line = "# status " + std::to_string(result.status_code());
    if (!result.ok()) {
        line += ": ";
        for (std::size_t i = 0; i < result.message.size(); ++i) {
            if (result.message.compare(i, 2, "\r\n") == 0) {
                line += ' ';
                ++i;
            } else {
                line += result.message[i];
            }
        }
    }
    return line + "\r\n";
}

// The note records of a record file: every line but the track line and the closing
// record of a success, CR LF kept.
inline std::string note_records(const MemoryConversion& run) {
    std::string records = run.records;
    const std::size_t first_end = records.find("\r\n");
    records.erase(0, first_end == std::string::npos ? records.size() : first_end + 2);
    if (run.result.ok()) records.erase(records.size() - (kCheckClosing.size() + 2));
    return records;
}

inline std::string check_listing_text(const std::string& listing, const RunResult& result,
                                      const std::string& conversion_records) {
    std::string records;
    std::int64_t last_offset = -1;
    std::size_t begin = 0;
    std::string_view last_line;
    std::string_view line_before;
    const std::string_view text = listing;
    while (begin < text.size()) {
        const std::size_t end = text.find("\r\n", begin);
        if (end == std::string_view::npos) return "last line without CR LF";
        const std::string_view line = text.substr(begin, end - begin);
        for (const char c : line) {
            if (c < 0x20 || c > 0x7E) return "a line that is not printable ASCII";
        }
        line_before = last_line;
        last_line = text.substr(begin, end + 2 - begin);
        begin = end + 2;
        if (!line.empty() && line[0] == '#') continue;
        // An event line: the offset in hex, right-aligned, first.
        std::size_t at = line.find_first_not_of(' ');
        std::int64_t offset = 0;
        int digits = 0;
        for (; at < line.size() && line[at] != ' '; ++at, ++digits) {
            const char c = line[at];
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return "offset not in hex";
            offset = offset * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
        }
        if (digits == 0 || digits > 12) return "no offset";
        if (offset <= last_offset) return "offsets do not increase";
        last_offset = offset;
        // The kind is the fifth field; only a note message carries a record (a text
        // meta may well hold " -> " too).
        std::string_view kind;
        for (int field = 2; field <= 5; ++field) {
            const std::size_t start = line.find_first_not_of(' ', at);
            if (start == std::string_view::npos) return "an event line without its five fields";
            at = line.find(' ', start);
            kind = line.substr(start, at - start);
        }
        const std::size_t arrow = line.find(" -> ", at);
        if ((kind == "note_off" || kind == "note_on") && arrow != std::string_view::npos) {
            records.append(line.substr(arrow + 4));
            records += "\r\n";
        }
    }
    if (records != conversion_records) return "the records after -> are not the conversion's";
    if (last_line != expected_status_line(result)) return "the last line is not the status line";
    const std::size_t located = result.message.find("loc hex: ");
    const std::string failed_at =
        located == std::string::npos
            ? ""
            : "# failed at hex " + result.message.substr(located + 9) + ": ";
    if (listing.find("\r\n# failed at hex ") != std::string::npos &&
        (failed_at.empty() || line_before.substr(0, failed_at.size()) != failed_at))
        return "a failed-at line that is not the message's location";
    if (!failed_at.empty() && line_before.substr(0, failed_at.size()) != failed_at)
        return "no failed-at line at the message's location";
    return "";
}

inline std::string check_listing(std::string_view input) {
    const MemoryConversion conversion = convert_in_memory(input);
    const MemoryListing listing = list_events_in_memory(input);
    if (listing.result.status != conversion.result.status ||
        listing.result.message != conversion.result.message)
        return "the listing's status is not the conversion's";
    if (listing.result.warning != conversion.result.warning ||
        listing.result.notes_written != conversion.result.notes_written ||
        listing.result.commented_records != conversion.result.commented_records)
        return "the listing's counts or warning are not the conversion's";
    std::string problem =
        check_listing_text(listing.listing, listing.result, note_records(conversion));
    if (!problem.empty()) return problem;

    DecodeOptions careful;
    careful.fast_path = false;
    if (list_events_in_memory(input, nullptr, careful).listing != listing.listing)
        return "listing without the fast path gave another listing";
    return "";
}

}  // namespace veltrano::test
