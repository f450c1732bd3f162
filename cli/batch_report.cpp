#include "cli/batch_report.h"

namespace veltrano {
namespace {

// A failed run's counts may not be what its files hold (a write that failed at the end).
std::string count_field(const FileOutcome& outcome, std::int64_t count) {
    return outcome.status == 0 ? std::to_string(count) : std::string();
}

// UTF-8 continuation bytes have the form 10xxxxxx: in C3 A9, A9 is one and C3 is not.
bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string csv_field(const std::string& text) {
    // The test for empty text comes first because front and back need a character.
    const bool plain = text.find_first_of(",\"\r\n") == std::string::npos &&
                       (text.empty() || (text.front() != ' ' && text.back() != ' '));
    if (plain) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string batch_report(const std::vector<FileOutcome>& outcomes) {
    std::string text =
        "file,folder,status,message,notes written,commented,left out,length in ms,warnings\r\n";
    for (const FileOutcome& outcome : outcomes) {
        text += csv_field(outcome.input) + ',' + csv_field(outcome.folder) + ',' +
                std::to_string(outcome.status) + ',' + csv_field(outcome.message) + ',' +
                count_field(outcome, outcome.notes_written) + ',' +
                count_field(outcome, outcome.commented) + ',' +
                count_field(outcome, outcome.left_out) + ',' +
                count_field(outcome, outcome.length_ms) + ',' + csv_field(outcome.warning) + "\r\n";
    }
    return text;
}

std::string failure_line(const std::string& input, const std::string& message) {
    // A line break in a name shows as \n or \r, so that every failure stays one line.
    const auto shown = [](char c) { return c == '\n' ? "\\n" : "\\r"; };
    std::string line;
    for (const char c : input) {
        if (c == '\r' || c == '\n') {
            line += shown(c);
        } else {
            line += c;
        }
    }
    line += ": ";
    bool blank_due = false;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        // The message's own breaks are CR LF; a lone one comes from a name in it.
        if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') {
            blank_due = true;
            ++i;
            continue;
        }
        if (blank_due) {
            // The blanks that indent a continued line go with its break.
            if (c == ' ') continue;
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            line += ' ';
            blank_due = false;
        }
        if (c == '\r' || c == '\n') {
            line += shown(c);
        } else {
            line += c;
        }
    }
    return line;
}

// With "3 of 12 done, 1 failed, now " taking 28 of 79 bytes, a name of up to 51 bytes fits whole;
// a longer one keeps its last 48 after the dots.
std::string progress_text(std::size_t done, std::size_t all, std::size_t failed,
                          const std::string& in_hand, std::size_t width) {
    std::string text = std::to_string(done) + " of " + std::to_string(all) + " done, " +
                       std::to_string(failed) + " failed";
    if (in_hand.empty()) return text;
    text += ", now ";
    if (text.size() + in_hand.size() <= width) return text + in_hand;
    const std::string dots = "...";
    // Without this return, the subtraction below could wrap around.
    if (text.size() + dots.size() >= width) return text.substr(0, width);
    std::size_t from = in_hand.size() - (width - text.size() - dots.size());
    while (from < in_hand.size() && is_continuation_byte(in_hand[from]))
        ++from;
    return text + dots + in_hand.substr(from);
}

}  // namespace veltrano
