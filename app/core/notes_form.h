// What the dialog "Notes - Veltrano" shows and gives back, free of any window toolkit:
// a check box for each track and for each channel that holds notes, and the rest of
// the choice as its controls hold it.
#pragma once

#include <string>
#include <vector>

#include "converter/note_choice.h"
#include "converter/track_info.h"

namespace veltrano {

inline constexpr const char* kNotesCaption = "Notes - Veltrano";

// What the dialog's options do, as their tooltips say it.
inline constexpr const char* kTopVoiceTip =
    "One plain note per time step of 10 ms: the highest key that starts there. The other "
    "notes of the step are written as comments.";
inline constexpr const char* kRangeTip =
    "Folds every key by whole octaves into LO to HI, for a device with fewer keys "
    "(C4 = 60). HI - LO is at least 11, so that every key finds a place.";
inline constexpr const char* kSkipDrumsTip =
    "Leaves out channel 10, which General MIDI keeps for drums; the same as unticking "
    "Channel 10.";

struct ChoiceRow {
    int number = 0;  // the track's chunk index, or the channel 1 to 16
    std::string label;
    bool checked = true;
    bool has_box = true;  // false for a track without notes: there is nothing to choose
    bool operator==(const ChoiceRow& o) const {
        return number == o.number && label == o.label && checked == o.checked &&
               has_box == o.has_box;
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
    // Why the key range cannot be taken, in the command line's words ("" when it can).
    std::string range_refusal() const;

    // "All", "None": every track with notes in or out.
    void check_all_tracks(bool checked);
    // "Only this track": the track of row `row` alone.
    void only_track(std::size_t row);
    // "Skip drums" and the channel 10 box say the same thing, each set as the other is.
    void set_skip_drums(bool skip);
    void set_channel_checked(std::size_t row, bool checked);
};

// The rows of `info`, checked and set as `choice` has them; a track's row reads as its
// line of --info.
NotesForm notes_form(const FileInfo& info, const NoteChoice& choice);

// "Channel 10: drums", "Channel 1: Flute, Oboe" (each program its tracks give it).
std::string channel_label(int channel, const std::vector<TrackInfo>& tracks);

// "60 C4": a key as the range fields show it.
std::string key_text(int key);
// The key of "60", "60 C4", "c4", "F#2" or "Gb2"; -1 for anything else.
int key_of_text(const std::string& text);

}  // namespace veltrano
