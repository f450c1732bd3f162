/*
 * Sums up each track of a MIDI file while the decoder reads it, then words the result for people.
 * read_track_info() hands a TrackInfoConsumer to the decoder; chunk() opens an entry in the shared
 * track list, and event() and observe() work on the last entry. Finished notes give the counts,
 * keys and times, whereas raw events give the name, the programs and the number of notes that
 * sound together. That peak is settled tick by tick and stored when the next chunk or finish()
 * closes the track. empty_choice_reason() compares a choice with such a listing, and track_line()
 * prints one entry of it.
 */
#include "converter/track_info.h"

#include <algorithm>
#include <cstdio>

#include "converter/count_text.h"
#include "converter/event_decoder.h"
#include "converter/midi_names.h"
#include "converter/note_filter.h"

namespace veltrano {
namespace {

std::string count(std::int64_t notes) {
    // Exactly 1 takes the singular, so 0 gives "0 notes".
    return grouped(notes) + (notes == 1 ? " note" : " notes");
}

std::string escaped(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        // As an unsigned value, byte 0xE9 prints as \xE9; a negative char would be widened to int
        // and print more than two digits.
        const auto byte = static_cast<unsigned char>(c);
        // The quote and the backslash are escaped as well, because track_line() puts the name
        // between quotes and a bare one could be taken for the end of the name or for an escape.
        if (byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\') {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

// Holds the running state of the track being read. The track list belongs to the caller and must
// outlive the consumer, which keeps a reference to it.
class TrackInfoConsumer : public DecoderConsumer {
  public:
    static constexpr bool kWantsEvents = true;
    static constexpr bool kWantsNoteDetails = true;

    TrackInfoConsumer(std::vector<TrackInfo>& tracks, const NoteChoice& choice)
        : tracks_(tracks), kept_(choice) {}

    void chunk(int index, std::int64_t, std::uint32_t) {
        // Closes the previous track while it is still the last in the list. At the first chunk the
        // list is empty and this does nothing.
        settle_track();
        TrackInfo track;
        track.index = index;
        tracks_.push_back(std::move(track));
        named_ = false;
        // The decoder makes every slot idle at the start of a chunk.
        std::fill(&on_counts_[0][0], &on_counts_[0][0] + 16 * 128, 0);
        sounding_ = 0;
        ended_in_tick_ = 0;
        most_ = 0;
        tick_ = 0;
    }
    bool event(const MidiEvent& event) {
        // An event ahead of the first chunk has no track to go to.
        if (tracks_.empty()) return true;
        TrackInfo& track = tracks_.back();
        // The old tick is settled before the new event is counted, since sounding_ must still show
        // how that tick ended.
        if (event.track_ticks != tick_) {
            settle_tick();
            tick_ = event.track_ticks;
        }
        if (event.kind == EventKind::note_on || event.kind == EventKind::note_off) {
            count_sounding(event);
        } else if (event.kind == EventKind::meta && event.meta_type == 0x03 && !named_) {
            track.name.assign(event.bytes.data(), event.bytes.size());
            // Set even when the name is empty, so a later name meta in the track does not replace
            // the first.
            named_ = true;
        } else if (event.kind == EventKind::program) {
            const int channel = (event.status & 0x0F) + 1;
            programs_[channel] = event.data[0];
            for (ChannelUse& use : track.channels) {
                // Fills in channels whose notes came before any program change. A channel that
                // already has a program keeps it, so a later change does not alter the listing.
                if (use.channel == channel && use.program < 0) use.program = event.data[0];
            }
        }
        return true;
    }
    void observe(const FinishedNote& note) {
        // Relies on chunk() having opened a track.
        TrackInfo& track = tracks_.back();
        // first_start_ms begins as 0, which would beat any later start, so the first note sets it
        // without comparing. The comparison is needed after that because a long note can start
        // earlier and yet finish later than a short one.
        if (track.notes == 0 || note.start_ms < track.first_start_ms)
            track.first_start_ms = note.start_ms;
        track.last_end_ms = std::max(track.last_end_ms, note.end_ms);
        ++track.notes;
        if (track.lowest_key < 0 || note.key < track.lowest_key) track.lowest_key = note.key;
        track.highest_key = std::max(track.highest_key, note.key);
        track.drums |= note.channel == kDrumChannel;
        auto use = std::find_if(track.channels.begin(), track.channels.end(),
                                [&note](const ChannelUse& u) { return u.channel == note.channel; });
        // A channel is entered at its first observed note with the program then in force. If that
        // is -1, event() may still fill it in from a later program change in this track.
        if (use == track.channels.end()) {
            ChannelUse fresh;
            fresh.channel = note.channel;
            fresh.program = programs_[note.channel];
            // Inserting in channel order lets track_line() print the list as it stands: channel 10
            // goes between 1 and 11.
            use = track.channels.insert(
                std::upper_bound(
                    track.channels.begin(), track.channels.end(), fresh,
                    [](const ChannelUse& a, const ChannelUse& b) { return a.channel < b.channel; }),
                fresh);
        }
        ++use->notes;
    }
    bool finish() {
        settle_track();
        return true;
    }

  private:
    // Follows the decoder's on-counts for the notes the choice keeps: a note sounds from
    // the note-on that starts it to the note-off that brings its count back to 0.
    void count_sounding(const MidiEvent& event) {
        const int channel = (event.status & 0x0F) + 1;
        const int key = event.data[0] & 0x7F;
        int& on_count = on_counts_[channel - 1][key];
        // A note-on with velocity 0 is a note-off in MIDI, so it takes the other branch.
        if (event.kind == EventKind::note_on && event.data[1] != 0) {
            // choose() gets a copy of the key, so the counts stay indexed by the key in the file,
            // the one the note-off will carry.
            int written = key;
            // A note left out is not counted, so its note-off finds a count of 0 and changes
            // nothing.
            if (kept_.choose(event.chunk, channel, written) != LeftOut::no) return;
            // Repeated note-ons on one key make a single sounding note: after on, on, off, off,
            // sounding_ drops at the second off.
            if (on_count++ == 0) {
                ++sounding_;
                start_ticks_[channel - 1][key] = event.track_ticks;
            }
        } else if (on_count > 0 && --on_count == 0) {
            --sounding_;
            // A note that ends at the tick it began still sounded there.
            if (start_ticks_[channel - 1][key] == event.track_ticks) ++ended_in_tick_;
        }
    }
    // Once every event of a tick is in: what sounds after it, and what began and ended in it.
    void settle_tick() {
        // Taken at the end of the tick, a note that stops at 480 where another starts counts as 1,
        // whichever event comes first. Three notes that begin and end at the same tick leave
        // sounding_ at 0 but ended_in_tick_ at 3, so the peak is 3.
        most_ = std::max(most_, sounding_ + ended_in_tick_);
        ended_in_tick_ = 0;
    }
    void settle_track() {
        if (tracks_.empty()) return;
        // No later event settles the track's last tick, so it is done here.
        settle_tick();
        // A track with finished notes shows at least 1, and one without shows 0 even if note-ons
        // were counted in it.
        tracks_.back().most_at_once = tracks_.back().notes > 0 ? std::max(most_, 1) : 0;
    }

    std::vector<TrackInfo>& tracks_;
    NoteFilter kept_;
    // Indexed by channel number, so index 0 is unused. It is not cleared at a new chunk: a program
    // set in one track still holds for the channel's first note in a later one.
    int programs_[17] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool named_ = false;
    int on_counts_[16][128] = {};
    std::int64_t start_ticks_[16][128] = {};
    int sounding_ = 0;
    int ended_in_tick_ = 0;
    int most_ = 0;
    std::int64_t tick_ = 0;
};

}  // namespace

FileInfo read_track_info(ByteSource& input, std::int64_t length, const std::string& path,
                         RunObserver* observer, const NoteChoice* choice) {
    FileInfo info;
    // Used when no choice is given, so that the consumer has a filter to ask in either case.
    const NoteChoice everything;
    TrackInfoConsumer consumer(info.tracks, choice != nullptr ? *choice : everything);
    SilentObserver silent;
    RunObserver& watching = observer != nullptr ? *observer : silent;
    if (choice != nullptr && choice->chooses()) {
        // This filter is for the decoder. The consumer builds its own from the same choice,
        // because it counts note events itself to find the peak.
        NoteFilter filter(*choice);
        info.result =
            decode_chosen(input, length, path, consumer, watching, DecodeOptions{}, filter);
    } else {
        info.result = decode(input, length, path, consumer, watching, DecodeOptions{});
    }
    return info;
}

namespace {

// "1, 3-5, 7", as the messages write them.
std::string number_list(const std::vector<int>& numbers) {
    return number_ranges(numbers, ", ");
}

}  // namespace

// Tries the reasons in turn: the chosen tracks are absent, they have no notes, the drums are
// skipped, or the notes are on other channels.
std::string empty_choice_reason(const FileInfo& everything, const NoteChoice& choice) {
    if (!choice.chooses()) return {};
    std::vector<int> in_file;
    std::vector<int> missing;
    std::vector<int> chosen;  // chosen tracks that are in the file
    for (const TrackInfo& track : everything.tracks)
        in_file.push_back(track.index);
    if (choice.all_tracks) {
        chosen = in_file;
    } else {
        for (const int track : choice.tracks) {
            if (std::find(in_file.begin(), in_file.end(), track) == in_file.end()) {
                missing.push_back(track);
            } else {
                chosen.push_back(track);
            }
        }
    }
    // The channels that hold notes in the chosen tracks, and those the choice keeps.
    std::vector<int> sounding;
    std::vector<int> kept;
    for (const TrackInfo& track : everything.tracks) {
        if (std::find(chosen.begin(), chosen.end(), track.index) == chosen.end()) continue;
        for (const ChannelUse& use : track.channels) {
            if (use.notes == 0) continue;
            sounding.push_back(use.channel);
            // Channel 1 is bit 0 of the mask, so channel 10 is tested with a shift of 9.
            const bool channel_in = (choice.channels >> (use.channel - 1) & 1u) != 0;
            if (channel_in && !(choice.skip_drums && use.channel == kDrumChannel))
                kept.push_back(use.channel);
        }
    }
    // One kept channel is enough to give no reason, even if some of the chosen tracks are missing.
    if (!kept.empty()) return {};
    const std::string tracks_text =
        in_file.empty() ? std::string("none")
                        : (in_file.size() == 1 ? "track " : "tracks ") + number_list(in_file);
    // Missing tracks are the reason just when none of the chosen ones exist; otherwise the checks
    // below speak of those that do.
    if (!missing.empty() && chosen.empty()) {
        return (missing.size() == 1 ? "track " + number_list(missing) + " is"
                                    : "tracks " + number_list(missing) + " are") +
               " not in the file (" + tracks_text + ")";
    }
    if (sounding.empty()) {
        if (everything.tracks.empty() || choice.all_tracks) return "the file has no notes";
        return (chosen.size() == 1 ? "track " + number_list(chosen) + " has"
                                   : "tracks " + number_list(chosen) + " have") +
               " no notes";
    }
    // True when channel 10 is chosen and has notes, and no other chosen channel has any. With
    // notes on channels 1 and 10 and channels 5 and 10 chosen, skip_drums is what empties the
    // choice.
    const bool only_drums_kept_out =
        choice.skip_drums &&
        std::all_of(sounding.begin(), sounding.end(),
                    [&](int channel) {
                        return channel == kDrumChannel ||
                               (choice.channels >> (channel - 1) & 1u) == 0;
                    }) &&
        (choice.channels >> (kDrumChannel - 1) & 1u) != 0 &&
        std::find(sounding.begin(), sounding.end(), kDrumChannel) != sounding.end();
    if (only_drums_kept_out) {
        return "skipping the drums leaves out channel 10, the only chosen channel with notes";
    }
    return "the chosen channels have no notes in the chosen tracks (their notes are on " +
           std::string(sounding.size() == 1 ? "channel " : "channels ") + number_list(sounding) +
           ")";
}

std::string track_line(const TrackInfo& track) {
    std::string out = "track " + std::to_string(track.index);
    if (!track.name.empty()) out += " \"" + escaped(track.name) + "\"";
    // Returns before the keys are printed, which are still -1 in a track without notes.
    if (track.notes == 0) return out + ": no notes";
    out += ": " + count(track.notes) + ", keys " + std::to_string(track.lowest_key) + "-" +
           std::to_string(track.highest_key) + " (" + key_name(track.lowest_key) + "-" +
           key_name(track.highest_key) + "), " +
           (track.most_at_once <= 1 ? std::string("one at a time")
                                    : "up to " + std::to_string(track.most_at_once) + " at once") +
           ", " + clock_text(track.first_start_ms) + "-" + clock_text(track.last_end_ms) + ";";
    // A space follows the semicolon before the first channel; the later ones are set off by
    // commas.
    const char* separator = " ";
    for (const ChannelUse& use : track.channels) {
        out += separator;
        separator = ", ";
        out += "ch " + std::to_string(use.channel) + " ";
        // Channel 10 plays the kit whatever program it was given.
        if (use.channel == kDrumChannel) {
            out += "drums";
        } else {
            out += use.program < 0 ? "no program" : gm_program_name(use.program);
        }
        out += " (" + count(use.notes) + ")";
    }
    return out;
}

}  // namespace veltrano
