// What the dialog "Notes - Veltrano" shows and gives back, free of any window toolkit:
// a check box for each track and for each channel that holds notes, and the rest of
// the choice as its controls hold it.
#pragma once

#include <string>
#include <vector>

#include "note_choice.h"
#include "track_info.h"

namespace veltrano {

inline constexpr const char* kNotesCaption = "Notes - Veltrano";

// The narrowest key range a device can take: HI - LO.
inline constexpr int kMinRangeWidth = 11;

struct ChoiceRow {
    int number = 0;  // the track's chunk index, or the channel 1 to 16
    std::string label;
    bool checked = true;
    bool operator==(const ChoiceRow& o) const {
        return number == o.number && label == o.label && checked == o.checked;
    }
};

struct NotesForm {
    std::vector<ChoiceRow> tracks;
    std::vector<ChoiceRow> channels;
    bool skip_drums = false;
    bool top_voice = false;
    int transpose = 0;
    bool has_range = false;
    int range_low = 0;
    int range_high = 127;

    // Every track checked is all tracks: a file's choice stays the default one until
    // something is taken out.
    NoteChoice choice() const;
};

// The rows of `info`, checked and set as `choice` has them; a track's row reads as its
// line of --info.
NotesForm notes_form(const FileInfo& info, const NoteChoice& choice);

// "Channel 10: drums", "Channel 1: Flute, Oboe" (each program its tracks give it).
std::string channel_label(int channel, const std::vector<TrackInfo>& tracks);

bool same_choice(const NoteChoice& a, const NoteChoice& b);

}  // namespace veltrano
