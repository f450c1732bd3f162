/*
 * Streams a benchmark MIDI file through a MidiWriter, drawing notes, tempos and sysex bytes from
 * seeded generators so that equal options give equal output. generate_midi checks the options,
 * writes the header and then goes through the tracks one by one. In format 1 the first track holds
 * just the opening events and the tempo changes; every other track is filled by a NoteTrack, chord
 * by chord in tick order. One TempoSchedule serves the whole file and is drained by track 0. The
 * named shapes are preset options for the same path.
 */
#include "bench/midi_generator.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace veltrano::bench {
namespace {

// Both ends are playable, so there are 61 keys; the limit on chords in check_options follows from
// this range, but its message spells the number out.
constexpr int kLowKey = 36;
constexpr int kHighKey = 96;
constexpr int kMetaText = 0x01;
constexpr int kMetaTrackName = 0x03;
constexpr int kMetaTimeSignature = 0x58;

// splitmix64: the same file for the same seed on every machine.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int between(int low, int high) {  // both included
        // The range must hold at least one value: high == low returns low, while high == low - 1
        // would divide by zero. For 36 to 96 the remainder is taken by 61.
        return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
    }

  private:
    std::uint64_t state_;
};

struct TempoChange {
    std::int64_t tick;
    std::uint32_t us_per_quarter;
};

// The tempo changes, made on demand so that none is kept in memory.
class TempoSchedule {
  public:
    TempoSchedule(const GeneratorOptions& options, std::int64_t before_tick)
        : random_(options.seed * 31 + 7) {
        // Leaves count_ at 0, so done() is true from the start and callers need no case of their
        // own.
        if (options.tempo_every <= 0 || options.tempo_changes <= 0) return;
        // 4 beats at division 480 give 1920 ticks. A tiny spacing such as 0.001 beats rounds to 0
        // and is lifted to 1, since the next line divides by it.
        interval_ = std::max<std::int64_t>(
            1, std::llround(options.tempo_every * static_cast<double>(options.division)));
        // Counts the multiples of the interval, 0 included, that lie before before_tick: for 4000
        // and 1920 it is 3999 / 1920 + 1 = 3, at ticks 0, 1920 and 3840. With no chords the change
        // at tick 0 remains.
        const std::int64_t fitting = (std::max<std::int64_t>(before_tick, 1) - 1) / interval_ + 1;
        count_ = static_cast<int>(std::min<std::int64_t>(options.tempo_changes, fitting));
    }
    int count() const { return count_; }
    bool done() const { return emitted_ >= count_; }
    std::int64_t next_tick() const { return emitted_ * interval_; }
    TempoChange take() {
        // The tick is read before emitted_ moves on, so the first change falls on tick 0. The
        // tempo range is 200 down to about 67 quarter notes a minute.
        const TempoChange change{next_tick(),
                                 static_cast<std::uint32_t>(random_.between(300000, 900000))};
        ++emitted_;
        return change;
    }

  private:
    Random random_;
    std::int64_t interval_ = 1;
    int count_ = 0;
    int emitted_ = 0;
};

void write_tempo(MidiWriter& track, const TempoChange& change) {
    track.tempo(change.tick, change.us_per_quarter);
}

void write_opening(MidiWriter& track, const GeneratorOptions& options, int track_index) {
    if (options.text_every > 0)
        track.meta(0, kMetaTrackName, "Track " + std::to_string(track_index));
    if (track_index == 0) track.meta(0, kMetaTimeSignature, std::string("\x04\x02\x18\x08", 4));
}

std::int64_t step_ticks(const GeneratorOptions& options) {
    // A division below 4 would give a step of 0 and put every chord on tick 0, hence the floor of
    // 1.
    return options.step_ticks > 0 ? options.step_ticks : std::max(1, options.division / 4);
}

std::int64_t chord_count(const GeneratorOptions& options) {
    // Rounds up: 1000 notes in chords of 3 make 334 chords, the last with one note. Needs chords
    // of at least 1, which check_options ensures.
    return (options.notes_per_track + options.chords - 1) / options.chords;
}

// Chord onsets lie before this tick in every note track.
std::int64_t onsets_end(const GeneratorOptions& options) {
    return chord_count(options) * step_ticks(options);
}

class NoteTrack {
  public:
    // Keeps references to the options, writer and summary, which must outlive it. A null tempo
    // means that this track carries no tempo changes. The track index goes into the seed, so
    // tracks of one file draw different notes.
    NoteTrack(const GeneratorOptions& options, int track_index, MidiWriter& track,
              TempoSchedule* tempo, GeneratorSummary& summary)
        : options_(options),
          track_index_(track_index),
          track_(track),
          tempo_(tempo),
          summary_(summary),
          random_(options.seed * 1000003 + static_cast<std::uint64_t>(track_index)) {}

    void write() {
        write_opening(track_, options_, track_index_);
        const std::int64_t step = step_ticks(options_);
        const std::int64_t chords = chord_count(options_);
        std::int64_t notes_left = options_.notes_per_track;
        for (std::int64_t c = 0; c < chords; ++c) {
            const std::int64_t tick = c * step;
            // Due tempo changes and note-offs come first, so that the key choice in write_chord
            // sees which keys are free at this tick.
            emit_until(tick);
            // With 200 the first event comes at chord 199, then at 399. The test for 0 must
            // precede the remainder.
            if (options_.sysex_every > 0 && c % options_.sysex_every == options_.sysex_every - 1)
                write_sysex(tick);
            if (options_.text_every > 0 && c % options_.text_every == options_.text_every - 1)
                track_.meta(tick, kMetaText, "verse " + std::to_string(c));
            // Wraps past the last channel: track 15 with two channels alternates between 15 and 0.
            const int channel = (track_index_ + static_cast<int>(c % options_.channels)) % 16;
            const int notes = static_cast<int>(std::min<std::int64_t>(options_.chords, notes_left));
            notes_left -= notes;
            write_chord(tick, channel, notes, step);
        }
        // Writes the changes that lie after the last onset but within its step, and the one at
        // tick 0 when the track has no notes.
        while (tempo_ != nullptr && !tempo_->done())
            write_tempo(track_, tempo_->take());
        // Ends all notes still held before now() is read for the summary.
        track_.release_until(INT64_MAX);
        summary_.longest_track_ticks = std::max(summary_.longest_track_ticks, track_.now());
    }

  private:
    // Tempo changes due by `tick` go before the note-offs of their own tick.
    void emit_until(std::int64_t tick) {
        // Several changes can fall between two chords: with an interval of 120 and a step of 600,
        // five are written before the second chord.
        while (tempo_ != nullptr && !tempo_->done() && tempo_->next_tick() <= tick)
            write_tempo(track_, tempo_->take());
        track_.release_until(tick);
    }

    // Picks each key in up to four stages: a repeat of the last key for an overlap, 16 random
    // tries, the lowest free key, and at last any key. Each stage runs only while key is still -1.
    void write_chord(std::int64_t tick, int channel, int notes, std::int64_t step) {
        bool used[128] = {};
        for (int i = 0; i < notes; ++i) {
            int key = -1;
            // Only the first note of a chord may overlap, about one time in four. last_key_ starts
            // at 0, a key below the range that is never struck, so a channel's first chord can't
            // repeat it.
            if (i == 0 && options_.overlap && random_.between(0, 3) == 0 &&
                track_.sounding(channel, last_key_[channel]) > 0) {
                key = last_key_[channel];
            }
            for (int attempt = 0; key < 0 && attempt < 16; ++attempt) {
                const int k = random_.between(kLowKey, kHighKey);
                if (!used[k] && track_.sounding(channel, k) == 0) key = k;
            }
            // Random tries can miss the few free keys of a dense passage; this scan finds one if
            // there is any.
            for (int k = kLowKey; key < 0 && k <= kHighKey; ++k) {
                if (!used[k] && track_.sounding(channel, k) == 0) key = k;
            }
            if (key < 0) key = random_.between(kLowKey, kHighKey);  // every key sounds
            used[key] = true;
            last_key_[channel] = key;
            ++summary_.note_ons;
            // Must be asked before note() strikes the key. An overlapping strike counts as a
            // note-on but not as a new distinct note.
            if (track_.sounding(channel, key) == 0) ++summary_.distinct_notes;
            const int velocity = random_.between(32, 120);
            // From half a step to three steps, 60 to 360 ticks for a step of 120, so notes often
            // reach into later chords. A step of 1 can draw 0, which becomes 1.
            const std::int64_t duration = std::max<std::int64_t>(
                1, random_.between(static_cast<int>(step / 2), static_cast<int>(3 * step)));
            track_.note(tick, duration, key, velocity, channel);
        }
    }

    void write_sysex(std::int64_t tick) {
        std::string data("\x7E\x7F\x09\x01", 4);
        // The size includes the four fixed bytes, so 4 adds nothing. The added bytes stay below
        // 0x80, as MIDI data bytes must.
        const int size = random_.between(4, 20);
        for (int i = 4; i < size; ++i)
            data += static_cast<char>(random_.between(0, 0x7F));
        track_.sysex(tick, data);
    }

    const GeneratorOptions& options_;
    int track_index_;
    MidiWriter& track_;
    TempoSchedule* tempo_;
    GeneratorSummary& summary_;
    Random random_;
    int last_key_[16] = {};
};

}  // namespace

bool FileOutput::write(const void* data, std::size_t size) {
    if (std::fwrite(data, 1, size, file_) != size) return false;
    // Moves on only after a complete write.
    offset_ += size;
    return true;
}

bool FileOutput::patch(std::uint64_t offset, const void* data, std::size_t size) {
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    const bool written = std::fwrite(data, 1, size, file_) == size;
    // Returns to the end even when the write failed, so that later writes append; offset_ stays as
    // it was, since patching adds no bytes.
    return fseeko(file_, 0, SEEK_END) == 0 && written;
}

GeneratorOptions typical_song(std::int64_t notes_per_track) {
    GeneratorOptions o;
    // Format 1 by default, so one tempo track and eight note tracks.
    o.tracks = 9;
    o.notes_per_track = notes_per_track;
    o.chords = 3;
    o.running_status = true;
    o.tempo_every = 16;
    o.text_every = 40;
    o.sysex_every = 200;
    return o;
}

GeneratorOptions tempo_every(std::int64_t notes_per_track, double beats) {
    GeneratorOptions o;
    o.tracks = 17;
    o.notes_per_track = notes_per_track;
    o.chords = 2;
    o.tempo_every = beats;
    return o;
}

GeneratorOptions sixty_four_plain_tracks(std::int64_t notes_per_track) {
    GeneratorOptions o;
    o.tracks = 64;
    o.notes_per_track = notes_per_track;
    o.chords = 4;
    o.running_status = true;
    o.channels = 2;
    return o;
}

GeneratorOptions sixty_four_tracks(std::int64_t notes_per_track) {
    GeneratorOptions o = sixty_four_plain_tracks(notes_per_track);
    o.overlap = true;
    o.sysex_every = 500;
    o.text_every = 300;
    return o;
}

GeneratorOptions one_running_status_track(std::int64_t notes_per_track) {
    GeneratorOptions o;
    o.format = 0;
    o.tracks = 1;
    o.notes_per_track = notes_per_track;
    o.chords = 4;
    // At 3,000,000 notes this makes 750,000 chords and 9,000,000 ticks, which stays under
    // kTrackTickLimit.
    o.step_ticks = 12;
    o.running_status = true;
    o.channels = 4;
    o.tempo_every = 16;
    return o;
}

GeneratorOptions past_1000_seconds(std::int64_t notes_per_track) {
    GeneratorOptions o;
    o.tracks = 3;
    o.notes_per_track = notes_per_track;
    // 2000 notes span 1,200,000 ticks or 2500 quarters, about 1500 s at the mean tempo of 0.6 s a
    // quarter.
    o.step_ticks = 600;
    o.tempo_every = 16;
    return o;
}

bool named_shape(const std::string& name, GeneratorOptions& options) {
    if (name == "typical") {
        // Replaces all the options, so single settings must be changed after this call. An unknown
        // name leaves them untouched.
        options = typical_song(1000);
    } else if (name == "tempo") {
        options = tempo_every(8000, 4);
    } else if (name == "64-tracks") {
        options = sixty_four_tracks(47600);
    } else if (name == "64-plain-tracks") {
        options = sixty_four_plain_tracks(47600);
    } else if (name == "running-status-track") {
        options = one_running_status_track(3000000);
    } else if (name == "past-1000-s") {
        options = past_1000_seconds(2000);
    } else {
        return false;
    }
    return true;
}

std::string check_options(const GeneratorOptions& o) {
    if (o.format < 0 || o.format > 2) return "--format must be 0, 1 or 2";
    if (o.tracks < 1 || o.tracks > 65535) return "--tracks must be 1 to 65535";
    if (o.format == 0 && o.tracks != 1) return "a format 0 file holds exactly one track";
    if (o.notes_per_track < 0) return "--notes-per-track must not be negative";
    // The top bit of the 16-bit division field must stay clear for it to mean ticks per quarter
    // note.
    if (o.division < 1 || o.division > 32767) return "--division must be 1 to 32767";
    if (o.step_ticks < 0 || o.step_ticks > 100000) return "--step must be 0 to 100000";
    if (o.tempo_every < 0) return "--tempo-every must not be negative";
    if (o.tempo_changes < 0) return "--tempo-changes must not be negative";
    if (o.chords < 1 || o.chords > kHighKey - kLowKey + 1) return "--chords must be 1 to 61";
    if (o.channels < 1 || o.channels > 16) return "--channels must be 1 to 16";
    if (o.sysex_every < 0 || o.text_every < 0) return "--sysex and --text must not be negative";
    return {};
}

bool generate_midi(const GeneratorOptions& options, MidiOutput& out, GeneratorSummary& summary) {
    summary = GeneratorSummary{};
    // Rejected options also return false, with a zeroed summary and nothing written. The check
    // must come before onsets_end, which divides by chords.
    if (!check_options(options).empty()) return false;
    MidiWriter writer(out);
    bool ok = writer.header(options.format, options.tracks, options.division);

    TempoSchedule tempo(options, onsets_end(options));
    summary.tempo_changes = tempo.count();
    for (int t = 0; ok && t < options.tracks; ++t) {
        ok = writer.begin_track(options.running_status);
        // In format 1 the note tracks number one less than options.tracks, and a single track
        // holds no notes.
        if (options.format == 1 && t == 0) {
            write_opening(writer, options, 0);
            while (!tempo.done())
                write_tempo(writer, tempo.take());
        } else {
            NoteTrack notes(options, t, writer, t == 0 ? &tempo : nullptr, summary);
            notes.write();
        }
        // end_track() stands first so that it runs even after a failed begin_track(); a failure
        // then ends the loop.
        ok = writer.end_track() && ok;
    }
    summary.bytes = out.offset();
    return ok;
}

std::string generate_midi_bytes(const GeneratorOptions& options, GeneratorSummary* summary) {
    StringOutput out;
    GeneratorSummary local;
    generate_midi(options, out, summary != nullptr ? *summary : local);
    // A member of a local isn't moved by itself on return; without std::move the whole file would
    // be copied.
    return std::move(out.text);
}

}  // namespace veltrano::bench
