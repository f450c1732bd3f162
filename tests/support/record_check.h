// Properties every in-memory run must have, whatever its input: a defined status
// with its exact message, well-formed record lines, the closing record only on
// success, bounded output, sane progress values and the same result every time.
// Shared by the fuzz target and the replay test; returns what is wrong, "" if nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/conversion.h"
#include "converter/run_observer.h"

namespace veltrano::test {

// Checks the progress calls of one in-memory run as they come.
class ProgressCheck final : public RunObserver {
  public:
    explicit ProgressCheck(std::size_t input_size) : input_size_(input_size) {}
    void set_progress_maximum(float maximum) override {
        ++maximum_calls_;
        if (maximum != static_cast<float>(static_cast<double>(input_size_) + 101))
            fault("progress maximum is not the input size + 101");
        maximum_ = maximum;
    }
    void set_progress_value(float value) override {
        if (maximum_calls_ == 0) fault("progress value before its maximum");
        // Each load moves the bar forward; it never passes the maximum.
        if (value <= last_value_) fault("progress value did not move forward");
        if (value > maximum_) fault("progress value above the maximum");
        last_value_ = value;
    }
    void run_started() override {
        if (started_++ != 0 || maximum_calls_ != 0) fault("run started twice or after progress");
    }
    void run_finished() override {
        if (started_ != 1) fault("run finished without a start");
    }

    const std::string& problem() const { return problem_; }

  private:
    void fault(const char* what) {
        if (problem_.empty()) problem_ = what;
    }
    std::size_t input_size_;
    int maximum_calls_ = 0;
    int started_ = 0;
    float maximum_ = 0;
    float last_value_ = 0;
    std::string problem_;
};

inline constexpr std::string_view kCheckTrackLine = "TRACK_n:";
inline constexpr std::string_view kCheckClosing = "        LDATA WORD 00000 , BYTE 000";

// True for a plain note record: "        LDATA WORD ddddd , BYTE ddd", key 0 to 127.
inline bool is_note_record(std::string_view line) {
    constexpr std::string_view kHead = "        LDATA WORD ";
    constexpr std::string_view kMiddle = " , BYTE ";
    if (line.size() != 35 || line.substr(0, 19) != kHead || line.substr(24, 8) != kMiddle)
        return false;
    for (std::size_t i : {19, 20, 21, 22, 23, 32, 33, 34}) {
        if (line[i] < '0' || line[i] > '9') return false;
    }
    const int key = (line[32] - '0') * 100 + (line[33] - '0') * 10 + (line[34] - '0');
    return key <= 127;
}

// The expected message of a failed run, checked against its code; the location in
// the tail must name a byte of the input or the end of it.
inline std::string check_status_message(int code, const std::string& message,
                                        std::size_t input_size) {
    const char* text = nullptr;
    bool located = true;
    switch (code) {
        case 0:
            return message.empty() ? "" : "status 0 with a message";
        case 1:
            text = "*** Midifile corrupt, unexpected EOF.";
            break;
        case 2:
            text = "Midifile corrupt, deltatime invalid format.";
            break;
        case 3:
            text = "Midifile corrupt, running status error. ";
            break;
        case 8:
            text = "Midifile corrupt, note key out of range.";
            break;
        case 5:
            text = "Midifile corrupt: header MThd not in file.";
            located = false;
            break;
        case 6:
            text = "Midifile corrupt, header MTrk not in file.";
            located = false;
            break;
        case 7:
            text = "More than 999 tempochanges. cannot continue processinf.";
            located = false;
            break;
        case 9:
            text = "Midifile corrupt: time division invalid in header MThd.";
            located = false;
            break;
        default:
            // 10 to 12 need files or processes; an in-memory run has neither.
            return "status code " + std::to_string(code) + " is not one an in-memory run gives";
    }
    const std::string_view head = text;
    if (!located) return message == head ? "" : "wrong message for status " + std::to_string(code);
    constexpr std::string_view kTail = "\r\n    Events processed until loc hex: ";
    const std::string_view got = message;
    if (got.substr(0, head.size()) != head || got.substr(head.size(), kTail.size()) != kTail)
        return "wrong message for status " + std::to_string(code);
    const std::string_view hex = got.substr(head.size() + kTail.size());
    if (hex.empty() || hex.size() > 16 || (hex.size() > 1 && hex[0] == '0'))
        return "location not in upper-case hex without leading zeros";
    std::uint64_t location = 0;
    for (char c : hex) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return "location not in upper-case hex without leading zeros";
        }
        location = location * 16 + static_cast<std::uint64_t>(digit);
    }
    if (location > input_size) return "event location behind the end of the input";
    return "";
}

// Checks the record text: track line first, then note records; the closing record
// last after a success. A failed run may still end with that text: a plain record of
// key 0 starting in the first 10 ms reads the same, so that case cannot be told apart.
inline std::string check_records(int code, const std::string& records, std::size_t input_size) {
    std::size_t begin = 0;
    int line_number = 0;
    std::string_view last;
    const std::string_view text = records;
    while (begin < text.size()) {
        const std::size_t end = text.find("\r\n", begin);
        if (end == std::string_view::npos) return "last line without CR LF";
        const std::string_view line = text.substr(begin, end - begin);
        ++line_number;
        if (line_number == 1) {
            if (line != kCheckTrackLine) return "first line is not the track line";
        } else if (!is_note_record(line) &&
                   !(line.size() == 36 && line[0] == '\'' && is_note_record(line.substr(1)))) {
            return "line " + std::to_string(line_number) + " is not a record";
        }
        last = line;
        begin = end + 2;
    }
    if (line_number == 0) return "no track line";
    if (code == 0 && (line_number < 2 || last != kCheckClosing))
        return "success without the closing record last";
    // Every note record needs at least a delta time and two data bytes of its own.
    if (line_number - 2 > static_cast<std::int64_t>(input_size / 3))
        return "more records than the input can hold";
    return "";
}

// The result's counts are those of the records written.
inline std::string check_counts(const MemoryConversion& run) {
    std::int64_t notes = 0;
    std::int64_t commented = 0;
    for (std::size_t begin = 0; begin < run.records.size();) {
        const std::size_t end = run.records.find("\r\n", begin);
        if (end == std::string::npos) break;
        if (end - begin >= 35) {
            ++notes;
            commented += run.records[begin] == '\'';
        }
        begin = end + 2;
    }
    if (run.result.ok()) --notes;  // the closing record
    if (run.result.notes_written != notes || run.result.commented_records != commented)
        return "the result's note counts are not those of the records";
    return "";
}

inline std::string check_run(std::string_view input, const MemoryConversion& run,
                             const ProgressCheck& progress) {
    std::string problem =
        check_status_message(run.result.status_code(), run.result.message, input.size());
    if (problem.empty())
        problem = check_records(run.result.status_code(), run.records, input.size());
    if (problem.empty() && !run.result.warning.empty() &&
        (run.result.status_code() != 0 ||
         run.result.warning != "Midifile longer than 999.99 seconds: note times past that wrap "
                               "around in the time field."))
        problem = "unexpected warning";
    if (problem.empty()) problem = progress.problem();
    if (problem.empty()) problem = check_counts(run);
    return problem;
}

inline bool same_result(const MemoryConversion& a, const MemoryConversion& b) {
    return a.result.status == b.result.status && a.result.message == b.result.message &&
           a.records == b.records && a.result.warning == b.result.warning &&
           a.result.notes_written == b.result.notes_written &&
           a.result.commented_records == b.result.commented_records;
}

// Checks one run of `input` and relates it to runs of the same bytes with more behind
// them and with fewer:
// - A run reads nothing behind what it needs: bytes appended after a run that ended
//   by itself (not at the end of the input, and not at a tag that the blank tail cut
//   short) change nothing. Below 14 bytes the header fields come from the blank tail.
//   Where this does not apply the same input is run again: its result must not vary.
// - A run reads the file as a stream: a run over the first part of the input writes
//   the beginning of the whole run's records, and when that part suffices, all of
//   them. A cut also moves the window's loads, so this checks the window as well.
inline std::string check_conversion(std::string_view input) {
    ProgressCheck progress(input.size());
    const MemoryConversion whole = convert_in_memory(input, &progress);
    std::string problem = check_run(input, whole, progress);
    if (!problem.empty()) return problem;

    // The fast path for whole channel messages is an optimisation only.
    DecodeOptions careful;
    careful.fast_path = false;
    if (!same_result(convert_in_memory(input, nullptr, careful), whole))
        return "decoding without the fast path gave another result";

    const bool ended_by_itself =
        input.size() >= 14 && whole.result.status_code() != 1 && whole.result.status_code() != 6;
    std::string longer(input);
    if (ended_by_itself) longer += std::string("\x00\xFF\x2F\x00MTrk\x00\x90\x3C\x40\xF0", 13);
    if (!same_result(convert_in_memory(longer), whole)) {
        return ended_by_itself ? "bytes behind the input changed the result"
                               : "two runs on the same input differ";
    }

    if (input.size() > 14) {
        const std::size_t cut = 14 + (input.size() - 14) * 5 / 8;
        const MemoryConversion part = convert_in_memory(input.substr(0, cut));
        if (whole.records.compare(0, part.records.size(), part.records) != 0)
            return "the first " + std::to_string(cut) + " bytes gave other records";
        if (part.result.status_code() == 0 && !same_result(part, whole))
            return "the first " + std::to_string(cut) + " bytes sufficed but gave another result";
    }
    return "";
}

}  // namespace veltrano::test
