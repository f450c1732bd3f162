// The choice of notes on any input: a run with a fixed choice ends as the run without
// one, and writes that run's records less the left-out notes, the keys transposed and
// the comment marks set over the chosen notes alone; under top voice every time field
// has one plain record, its first with the highest key. Shared by the fuzz target and
// the replay test; returns what is wrong, "" if nothing.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "converter/conversion.h"
#include "converter/event_listing.h"
#include "converter/note_spill.h"

namespace veltrano::test {

class NoteLog final : public NoteObserver {
  public:
    void note(const FinishedNote& note) override { notes.push_back(note); }
    std::vector<FinishedNote> notes;
};

// Splits at CR LF and drops the line ends; a tail without CR LF is not returned, and empty input
// gives no lines.
inline std::vector<std::string> record_lines(const std::string& records) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < records.size();) {
        const std::size_t end = records.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(records.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// fixed_choice_takes restates this choice by hand, so the two must change together.
inline NoteChoice fixed_choice() {
    NoteChoice choice;
    choice.all_tracks = false;
    choice.tracks = {0, 1, 3};
    choice.channels = static_cast<std::uint16_t>(0xFFFF & ~(1u << 1));  // all but channel 2
    choice.skip_drums = true;
    choice.transpose = 3;  // keys 125 to 127 leave 0-127
    return choice;
}

// Key 124 is still taken, as it becomes 127; key 125 would become 128 and is left out.
inline bool fixed_choice_takes(const FinishedNote& note) {
    return (note.chunk == 0 || note.chunk == 1 || note.chunk == 3) && note.channel != 2 &&
           note.channel != 10 && note.key + 3 <= 127;
}

inline std::string check_chosen_records(std::string_view input) {
    NoteLog all_notes;
    const MemoryConversion whole = convert_in_memory(input, nullptr, {}, {}, &all_notes);
    NoteLog seen;
    const NoteChoice choice = fixed_choice();
    const MemoryConversion chosen = convert_in_memory(input, nullptr, {}, choice, &seen);
    if (chosen.result.status != whole.result.status ||
        chosen.result.message != whole.result.message)
        return "a choice changed how the run ended";
    // Equal sizes are what let the loop below index both logs with the same i.
    if (seen.notes.size() != all_notes.notes.size())
        return "the roll saw other notes with a choice";

    // The whole run's records, one per note in the same order, past the track line.
    const std::vector<std::string> lines = record_lines(whole.records);
    std::string expected = lines.empty() ? "" : lines[0] + "\r\n";
    float previous_start_ms = 0;
    std::int64_t left_out = 0;
    std::int64_t out_of_range = 0;
    for (std::size_t i = 0; i < all_notes.notes.size(); ++i) {
        const FinishedNote& note = all_notes.notes[i];
        const FinishedNote& as_chosen = seen.notes[i];
        if (as_chosen.start_ms != note.start_ms || as_chosen.chunk != note.chunk ||
            as_chosen.channel != note.channel)
            return "the roll saw a note otherwise with a choice";
        if (!fixed_choice_takes(note)) {
            ++left_out;
            if (as_chosen.left_out == LeftOut::no || as_chosen.key != note.key ||
                as_chosen.commented)
                return "a note that the choice leaves out was taken or shown otherwise";
            // Only notes whose stated reason is the range count towards the warning checked at the
            // end, not those left out for another reason.
            if (as_chosen.left_out == LeftOut::range) ++out_of_range;
            continue;
        }
        if (as_chosen.left_out != LeftOut::no || as_chosen.key != note.key + 3)
            return "a chosen note was left out or given another key";
        if (i + 1 >= lines.size()) return "the run without a choice wrote too few records";
        std::string line = lines[i + 1];
        // The unrestricted run's mark is taken off because marks are worked out again among the
        // chosen notes.
        if (line[0] == '\'') line.erase(0, 1);
        const double start_ms = note.start_ms;
        // A left-out note never reaches this point, so it cannot cause a mark: with chosen starts
        // 500 and 600 and a left-out 700 between them, 600 is compared with 500 and stays plain. A
        // previous start of 0 marks nothing. The previous start is held as float but compared as
        // double, so rounding can decide between nearly equal starts.
        const bool commented = previous_start_ms > 0 && start_ms <= previous_start_ms;
        previous_start_ms = static_cast<float>(start_ms);
        const int key = note.key + 3;
        // The key is the last three characters of the line: 60 becomes 63, written "063". The
        // range test above keeps it within three digits.
        line.replace(
            line.size() - 3, 3,
            std::string{char('0' + key / 100), char('0' + key / 10 % 10), char('0' + key % 10)});
        expected += (commented ? "'" : "") + line + "\r\n";
    }
    // What follows the last note: the closing record of a run that succeeded.
    for (std::size_t i = all_notes.notes.size() + 1; i < lines.size(); ++i)
        expected += lines[i] + "\r\n";
    if (chosen.records != expected) return "the chosen records are not the run's less the left-out";
    if (chosen.result.notes_left_out != left_out ||
        chosen.result.notes_written + left_out != whole.result.notes_written)
        return "the counts of a choice do not add up";
    // The warning is expected only when the run succeeded and at least one note fell out of range.
    const bool warned = chosen.result.warning.find("Transposed keys") != std::string::npos;
    if (warned != (chosen.result.ok() && out_of_range > 0))
        return "the warning of keys out of 0-127 is wrong";

    const MemoryListing listed = list_events_in_memory(input, nullptr, {}, choice);
    if (listed.result.status != whole.result.status)
        return "a listing with a choice ended otherwise";
    return "";
}

// The range applies to keys as written, after the transposition: a source key of 45 comes out as
// 40, the lowest accepted.
inline std::string check_top_voice(std::string_view input) {
    NoteChoice choice;
    choice.top_voice = true;
    choice.transpose = -5;
    choice.has_range = true;
    choice.range_low = 40;
    choice.range_high = 80;
    const MemoryConversion whole = convert_in_memory(input);
    const MemoryConversion run = convert_in_memory(input, nullptr, {}, choice);
    if (run.result.status != whole.result.status || run.result.message != whole.result.message)
        return "top voice changed how the run ended";
    // Read once, its notes kept (above, and in blocks of three), as read twice for a view
    // of the notes.
    NoteLog viewed;
    const MemoryConversion twice = convert_in_memory(input, nullptr, {}, choice, &viewed);
    MemorySpill small_blocks(3);
    DecodeOptions options;
    options.spill = &small_blocks;
    const MemoryConversion blocks = convert_in_memory(input, nullptr, options, choice);
    for (const MemoryConversion* once : {&run, &blocks}) {
        const RunResult& a = once->result;
        const RunResult& b = twice.result;
        if (once->records != twice.records || a.status != b.status || a.message != b.message ||
            a.warning != b.warning || a.notes_written != b.notes_written ||
            a.commented_records != b.commented_records || a.notes_left_out != b.notes_left_out ||
            a.last_start_ms != b.last_start_ms)
            return "top voice read once ended otherwise than read twice";
    }
    // Tally for one time field. The start value of -1 lets the first key seen become the highest.
    struct Field {
        int highest = -1;
        int plain = 0;
        bool first_highest_plain = false;
    };
    std::map<std::string, Field> fields;
    const std::vector<std::string> lines = record_lines(run.records);
    const std::size_t notes = static_cast<std::size_t>(run.result.notes_written);
    if (lines.size() < notes + 1) return "top voice wrote too few records";
    // Stops after the counted notes, so a closing record is not taken for a note; its key 000
    // would fail the range test.
    for (std::size_t i = 1; i <= notes; ++i) {
        const std::string& line = lines[i];
        const bool commented = line[0] == '\'';
        const std::string record = commented ? line.substr(1) : line;
        // With the mark removed the columns are fixed: five time digits at 19, three key digits at
        // 32.
        const int key = std::stoi(record.substr(32, 3));
        if (key < 40 || key > 80) return "a key outside the range";
        Field& field = fields[record.substr(19, 5)];
        // Strictly greater, so a later record with the same key does not replace the first. Keys
        // '60, 64, '64 pass: one plain record, and it is the first 64. '60, '64, 64 fail, though
        // one record is plain.
        if (key > field.highest) {
            field.highest = key;
            field.first_highest_plain = !commented;
        }
        field.plain += !commented;
    }
    for (const auto& [time, field] : fields) {
        if (field.plain != 1 || !field.first_highest_plain)
            return "time field " + time + " has not one plain record, the first highest";
    }
    return "";
}

// Top voice is checked only once the fixed choice has shown no problem.
inline std::string check_choice(std::string_view input) {
    std::string problem = check_chosen_records(input);
    return problem.empty() ? check_top_voice(input) : problem;
}

}  // namespace veltrano::test
