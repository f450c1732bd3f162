#include "app/core/notes_form.h"

#include <algorithm>

#include "converter/midi_names.h"
#include "converter/note_filter.h"

namespace veltrano {
namespace {

// "" for a channel without a program change.
std::string program_of(const ChannelUse& use) {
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
    std::uint16_t used = 0;
    for (const TrackInfo& track : info.tracks) {
        const bool in = choice.all_tracks || std::find(choice.tracks.begin(), choice.tracks.end(),
                                                       track.index) != choice.tracks.end();
        const bool has_notes = track.notes > 0;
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
    choice.range_low = std::clamp(range_low, 0, 127 - NoteChoice::kMinRangeWidth);
    choice.range_high = std::clamp(range_high, choice.range_low + NoteChoice::kMinRangeWidth, 127);
    return choice;
}

void NotesForm::check_all_tracks(bool checked) {
    for (ChoiceRow& row : tracks)
        row.checked = checked && row.has_box;
}

void NotesForm::only_track(std::size_t row) {
    if (row >= tracks.size() || !tracks[row].has_box) return;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        tracks[i].checked = i == row;
}

void NotesForm::set_skip_drums(bool skip) {
    skip_drums = skip;
    for (ChoiceRow& row : channels) {
        if (row.number == kDrumChannel) row.checked = !skip;
    }
}

void NotesForm::set_channel_checked(std::size_t row, bool checked) {
    if (row >= channels.size()) return;
    channels[row].checked = checked;
    if (channels[row].number == kDrumChannel) skip_drums = !checked;
}

}  // namespace veltrano
