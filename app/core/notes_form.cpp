/*
 * Turns a file's tracks and a note choice into rows of check boxes, and the edited rows back into
 * a choice. notes_form() builds the form, its methods keep rows and flags in step during editing,
 * and choice() reads it out. The drum channel is held twice, as a row and as skip_drums, so a
 * change to either goes through set_skip_drums() or set_channel_checked(). choice() silently
 * clamps the key range; range_refusal() is what reports a bad one. The last functions convert keys
 * to text and back.
 */
#include "app/core/notes_form.h"

#include <algorithm>
#include <cctype>

#include "converter/midi_names.h"
#include "converter/note_filter.h"

namespace veltrano {
namespace {

// "" for a channel without a program change.
std::string program_of(const ChannelUse& use) {
    // Tested first, so the drum channel reads "drums" whatever program it was given.
    if (use.channel == kDrumChannel) return "drums";
    if (use.program < 0) return {};
    return gm_program_name(use.program);
}

}  // namespace

std::string channel_label(int channel, const std::vector<TrackInfo>& tracks) {
    std::string label = "Channel " + std::to_string(channel);
    std::vector<std::string> programs;
    for (const TrackInfo& track : tracks) {
        for (const ChannelUse& use : track.channels) {
            if (use.channel != channel || use.notes == 0) continue;
            const std::string program = program_of(use);
            // Several tracks may use the channel with the same program; it is named once, in the
            // order first met.
            if (!program.empty() &&
                std::find(programs.begin(), programs.end(), program) == programs.end())
                programs.push_back(program);
        }
    }
    for (std::size_t i = 0; i < programs.size(); ++i)
        label += (i == 0 ? ": " : ", ") + programs[i];
    return label;
}

NotesForm notes_form(const FileInfo& info, const NoteChoice& choice) {
    NotesForm form;
    // Bit n - 1 stands for channel n, so channel 1 is bit 0 and channel 16 is bit 15.
    std::uint16_t used = 0;
    for (const TrackInfo& track : info.tracks) {
        const bool in = choice.all_tracks || std::find(choice.tracks.begin(), choice.tracks.end(),
                                                       track.index) != choice.tracks.end();
        const bool has_notes = track.notes > 0;
        // A track without notes still gets a row, but no box, and stays unchecked even if the
        // choice names it.
        form.tracks.push_back({track.index, track_line(track), in && has_notes, has_notes});
        for (const ChannelUse& use : track.channels) {
            if (use.notes > 0 && use.channel >= 1 && use.channel <= 16)
                used = static_cast<std::uint16_t>(used | 1u << (use.channel - 1));
        }
    }
    for (int channel = 1; channel <= 16; ++channel) {
        if ((used >> (channel - 1) & 1u) == 0) continue;
        form.channels.push_back({channel, channel_label(channel, info.tracks),
                                 (choice.channels >> (channel - 1) & 1u) != 0});
    }
    form.skip_drums = choice.skip_drums;
    for (const ChoiceRow& row : form.channels) {
        // Skipping drums and unchecking their channel count as the same wish; either one sets the
        // flag, and set_skip_drums() then writes it back to the row.
        if (row.number == kDrumChannel && !row.checked) form.skip_drums = true;
    }
    form.set_skip_drums(form.skip_drums);
    form.top_voice = choice.top_voice;
    form.transpose = choice.transpose;
    form.has_range = choice.has_range;
    form.range_low = choice.range_low;
    form.range_high = choice.range_high;
    return form;
}

NoteChoice NotesForm::choice() const {
    NoteChoice choice;
    std::size_t boxes = 0;
    for (const ChoiceRow& row : tracks) {
        if (!row.has_box) continue;
        ++boxes;
        if (row.checked) choice.tracks.push_back(row.number);
    }
    // Ticking every box becomes all_tracks with an empty list, and so does a form without boxes (0
    // == 0). With three boxes and none ticked, the list is empty but all_tracks is false.
    choice.all_tracks = choice.tracks.size() == boxes;
    if (choice.all_tracks) choice.tracks.clear();
    for (const ChoiceRow& row : channels) {
        if (!row.checked)
            choice.channels =
                static_cast<std::uint16_t>(choice.channels & ~(1u << (row.number - 1)));
    }
    choice.skip_drums = skip_drums;
    choice.top_voice = top_voice;
    choice.transpose = std::clamp(transpose, -NoteChoice::kMaxTranspose, NoteChoice::kMaxTranspose);
    choice.has_range = has_range;
    // The low end is clamped first to leave room for the minimum width, and the high end then
    // depends on it. A low of 127 drops to 127 - kMinRangeWidth and forces the high to 127.
    choice.range_low = std::clamp(range_low, 0, 127 - NoteChoice::kMinRangeWidth);
    choice.range_high = std::clamp(range_high, choice.range_low + NoteChoice::kMinRangeWidth, 127);
    return choice;
}

void NotesForm::check_all_tracks(bool checked) {
    for (ChoiceRow& row : tracks)
        row.checked = checked && row.has_box;
}

// `row` is a position in the list, not a track number; a position past the end or without a box
// changes nothing.
void NotesForm::only_track(std::size_t row) {
    if (row >= tracks.size() || !tracks[row].has_box) return;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        tracks[i].checked = i == row;
}

// Without a drum row only the flag changes.
void NotesForm::set_skip_drums(bool skip) {
    skip_drums = skip;
    for (ChoiceRow& row : channels) {
        if (row.number == kDrumChannel) row.checked = !skip;
    }
}

// The counterpart of set_skip_drums(): here the box is set and the flag follows.
void NotesForm::set_channel_checked(std::size_t row, bool checked) {
    if (row >= channels.size()) return;
    channels[row].checked = checked;
    if (channels[row].number == kDrumChannel) skip_drums = !checked;
}

// Checks the range as entered, before choice() would clamp it, in a fresh NoteChoice so that the
// form's other settings play no part.
std::string NotesForm::range_refusal() const {
    NoteChoice range;
    range.has_range = has_range;
    range.range_low = range_low;
    range.range_high = range_high;
    const ChoiceCheck check = validate(range);
    if (check.ok()) return {};
    // The command line's words, without the option's name that the dialog has no use for.
    return "'" + check.value + "' is not " + check.part->expected;
}

std::string key_text(int key) {
    return std::to_string(key) + " " + key_name(key);
}

// Accepts a number, a number with its name as key_text() writes it, or a name alone, in either
// case and with spaces around it; -1 means no key.
int key_of_text(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return -1;
    std::string word = text.substr(begin, text.find_last_not_of(' ') + 1 - begin);
    for (char& c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (word[0] >= '0' && word[0] <= '9') {
        int key = 0;
        std::size_t at = 0;
        // At most three digits are read; a fourth is left over and fails the name test below, so
        // "1270" is refused.
        for (; at < word.size() && at < 3 && word[at] >= '0' && word[at] <= '9'; ++at)
            key = key * 10 + (word[at] - '0');
        if (key > 127) return -1;
        // The number may come with its name, which must then be its own.
        if (at < word.size() && word.substr(at) != " " + key_name(key)) return -1;
        return key;
    }
    // A flat is the sharp a key below: "Db4" is C#4, "Cb4" is B3.
    int flat = 0;
    // Upper-casing has turned the flat sign into B, so "Db4" arrives as "DB4", becomes "D4" (62)
    // and returns 61. The length test keeps two-letter words out. A flat of key 0 gives -1, the
    // same as no match.
    if (word.size() > 2 && word[0] >= 'A' && word[0] <= 'G' && word[1] == 'B') {
        word.erase(1, 1);
        flat = 1;
    }
    for (int key = 0; key <= 127; ++key) {
        if (key_name(key) == word) return key - flat;
    }
    return -1;
}

}  // namespace veltrano
