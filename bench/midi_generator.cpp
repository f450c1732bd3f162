#include "midi_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <queue>
#include <vector>

namespace veltrano::bench {
namespace {

constexpr int kLowKey = 36;
constexpr int kHighKey = 96;
constexpr int kMetaText = 0x01;
constexpr int kMetaTrackName = 0x03;
constexpr int kMetaEndOfTrack = 0x2F;
constexpr int kMetaTempo = 0x51;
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
        return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
    }

  private:
    std::uint64_t state_;
};

// One track chunk, its events buffered and handed on in large pieces.
class TrackWriter {
  public:
    TrackWriter(MidiOutput& out, bool running_status)
        : out_(out), running_status_(running_status) {}

    bool begin() {
        length_offset_ = out_.offset() + 4;
        start_ = length_offset_ + 4;
        return out_.write("MTrk\0\0\0\0", 8);
    }

    void channel(std::int64_t tick, int status, int data1, int data2) {
        delta(tick);
        if (!running_status_ || status != running_status_byte_) put(status);
        running_status_byte_ = status;
        put(data1);
        if (data2 >= 0) put(data2);
    }

    void meta(std::int64_t tick, int type, const std::uint8_t* data, std::size_t size) {
        delta(tick);
        put(0xFF);
        put(type);
        vlq(size);
        for (std::size_t i = 0; i < size; ++i)
            put(data[i]);
        running_status_byte_ = -1;  // a meta event cancels running status
    }

    void sysex(std::int64_t tick, const std::uint8_t* data, std::size_t size) {
        delta(tick);
        put(0xF0);
        vlq(size + 1);
        for (std::size_t i = 0; i < size; ++i)
            put(data[i]);
        put(0xF7);
        running_status_byte_ = -1;
    }

    bool end() {
        meta(now_, kMetaEndOfTrack, nullptr, 0);
        if (!flush()) return false;
        const std::uint64_t length = out_.offset() - start_;
        if (length > 0xFFFFFFFFULL) return false;
        const std::uint8_t field[4] = {
            static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
        return out_.patch(length_offset_, field, 4);
    }

    bool flush() {
        if (used_ == 0) return ok_;
        ok_ = out_.write(buffer_, used_) && ok_;
        used_ = 0;
        return ok_;
    }

    std::int64_t now() const { return now_; }

  private:
    void put(int byte) {
        if (used_ == sizeof buffer_) flush();
        buffer_[used_++] = static_cast<std::uint8_t>(byte);
    }
    void vlq(std::uint64_t value) {
        std::uint8_t groups[10];
        int n = 0;
        do {
            groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        while (n > 1)
            put(groups[--n] | 0x80);
        put(groups[0]);
    }
    void delta(std::int64_t tick) {
        vlq(static_cast<std::uint64_t>(tick - now_));
        now_ = tick;
    }

    MidiOutput& out_;
    bool running_status_;
    int running_status_byte_ = -1;
    std::int64_t now_ = 0;
    std::uint64_t length_offset_ = 0;
    std::uint64_t start_ = 0;
    std::uint8_t buffer_[16 * 1024];
    std::size_t used_ = 0;
    bool ok_ = true;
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
        if (options.tempo_every <= 0 || options.tempo_changes <= 0) return;
        interval_ = std::max<std::int64_t>(
            1, std::llround(options.tempo_every * static_cast<double>(options.division)));
        const std::int64_t fitting = (std::max<std::int64_t>(before_tick, 1) - 1) / interval_ + 1;
        count_ = static_cast<int>(std::min<std::int64_t>(options.tempo_changes, fitting));
    }
    int count() const { return count_; }
    bool done() const { return emitted_ >= count_; }
    std::int64_t next_tick() const { return emitted_ * interval_; }
    TempoChange take() {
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

void write_tempo(TrackWriter& track, const TempoChange& change) {
    const std::uint8_t data[3] = {static_cast<std::uint8_t>(change.us_per_quarter >> 16),
                                  static_cast<std::uint8_t>(change.us_per_quarter >> 8),
                                  static_cast<std::uint8_t>(change.us_per_quarter)};
    track.meta(change.tick, kMetaTempo, data, 3);
}

void write_text(TrackWriter& track, std::int64_t tick, int type, const std::string& text) {
    track.meta(tick, type, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void write_opening(TrackWriter& track, const GeneratorOptions& options, int track_index) {
    if (options.text_every > 0)
        write_text(track, 0, kMetaTrackName, "Track " + std::to_string(track_index));
    if (track_index == 0) {
        const std::uint8_t four_four[4] = {4, 2, 24, 8};
        track.meta(0, kMetaTimeSignature, four_four, 4);
    }
}

struct PendingOff {
    std::int64_t tick;
    std::uint64_t order;  // keeps offs of one tick in the order they were made
    int channel;
    int key;
    bool operator>(const PendingOff& other) const {
        return tick != other.tick ? tick > other.tick : order > other.order;
    }
};

std::int64_t step_ticks(const GeneratorOptions& options) {
    return options.step_ticks > 0 ? options.step_ticks : std::max(1, options.division / 4);
}

std::int64_t chord_count(const GeneratorOptions& options) {
    return (options.notes_per_track + options.chords - 1) / options.chords;
}

// Chord onsets lie before this tick in every note track.
std::int64_t onsets_end(const GeneratorOptions& options) {
    return chord_count(options) * step_ticks(options);
}

class NoteTrack {
  public:
    NoteTrack(const GeneratorOptions& options, int track_index, TrackWriter& track,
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
            emit_until(tick);
            if (options_.sysex_every > 0 && c % options_.sysex_every == options_.sysex_every - 1)
                write_sysex(tick);
            if (options_.text_every > 0 && c % options_.text_every == options_.text_every - 1)
                write_text(track_, tick, kMetaText, "verse " + std::to_string(c));
            const int channel = (track_index_ + static_cast<int>(c % options_.channels)) % 16;
            const int notes = static_cast<int>(std::min<std::int64_t>(options_.chords, notes_left));
            notes_left -= notes;
            write_chord(tick, channel, notes, step);
        }
        emit_until(INT64_MAX);
        summary_.longest_track_ticks = std::max(summary_.longest_track_ticks, track_.now());
    }

  private:
    // Note-offs of a tick come before the note-ons of that tick, so a key can restart.
    void emit_until(std::int64_t tick) {
        for (;;) {
            const bool off_due = !offs_.empty() && offs_.top().tick <= tick;
            const bool tempo_due =
                tempo_ != nullptr && !tempo_->done() && tempo_->next_tick() <= tick;
            if (!off_due && !tempo_due) return;
            if (tempo_due && (!off_due || tempo_->next_tick() <= offs_.top().tick)) {
                write_tempo(track_, tempo_->take());
                continue;
            }
            const PendingOff off = offs_.top();
            offs_.pop();
            --sounding_[off.channel][off.key];
            if (options_.running_status)
                track_.channel(off.tick, 0x90 | off.channel, off.key, 0);
            else
                track_.channel(off.tick, 0x80 | off.channel, off.key, 64);
        }
    }

    void write_chord(std::int64_t tick, int channel, int notes, std::int64_t step) {
        bool used[128] = {};
        for (int i = 0; i < notes; ++i) {
            int key = -1;
            if (i == 0 && options_.overlap && random_.between(0, 3) == 0 &&
                sounding_[channel][last_key_[channel]] > 0) {
                key = last_key_[channel];
            }
            for (int attempt = 0; key < 0 && attempt < 16; ++attempt) {
                const int k = random_.between(kLowKey, kHighKey);
                if (!used[k] && sounding_[channel][k] == 0) key = k;
            }
            for (int k = kLowKey; key < 0 && k <= kHighKey; ++k) {
                if (!used[k] && sounding_[channel][k] == 0) key = k;
            }
            if (key < 0) key = random_.between(kLowKey, kHighKey);  // every key sounds
            used[key] = true;
            last_key_[channel] = key;
            ++summary_.note_ons;
            if (sounding_[channel][key]++ == 0) ++summary_.distinct_notes;
            track_.channel(tick, 0x90 | channel, key, random_.between(32, 120));
            const std::int64_t duration = std::max<std::int64_t>(
                1, random_.between(static_cast<int>(step / 2), static_cast<int>(3 * step)));
            offs_.push(PendingOff{tick + duration, order_++, channel, key});
        }
    }

    void write_sysex(std::int64_t tick) {
        std::uint8_t data[24] = {0x7E, 0x7F, 0x09, 0x01};
        const int size = random_.between(4, 20);
        for (int i = 4; i < size; ++i)
            data[i] = static_cast<std::uint8_t>(random_.between(0, 0x7F));
        track_.sysex(tick, data, static_cast<std::size_t>(size));
    }

    const GeneratorOptions& options_;
    int track_index_;
    TrackWriter& track_;
    TempoSchedule* tempo_;
    GeneratorSummary& summary_;
    Random random_;
    std::priority_queue<PendingOff, std::vector<PendingOff>, std::greater<PendingOff>> offs_;
    std::uint64_t order_ = 0;
    int sounding_[16][128] = {};
    int last_key_[16] = {};
};

bool write_be(MidiOutput& out, std::uint32_t value, int bytes) {
    std::uint8_t field[4];
    for (int i = 0; i < bytes; ++i)
        field[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
    return out.write(field, static_cast<std::size_t>(bytes));
}

}  // namespace

bool StringOutput::write(const void* data, std::size_t size) {
    text.append(static_cast<const char*>(data), size);
    return true;
}

bool StringOutput::patch(std::uint64_t offset, const void* data, std::size_t size) {
    if (offset + size > text.size()) return false;
    std::memcpy(&text[offset], data, size);
    return true;
}

bool FileOutput::write(const void* data, std::size_t size) {
    if (std::fwrite(data, 1, size, file_) != size) return false;
    offset_ += size;
    return true;
}

bool FileOutput::patch(std::uint64_t offset, const void* data, std::size_t size) {
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    const bool written = std::fwrite(data, 1, size, file_) == size;
    return fseeko(file_, 0, SEEK_END) == 0 && written;
}

std::string check_options(const GeneratorOptions& o) {
    if (o.format < 0 || o.format > 2) return "--format must be 0, 1 or 2";
    if (o.tracks < 1 || o.tracks > 65535) return "--tracks must be 1 to 65535";
    if (o.format == 0 && o.tracks != 1) return "a format 0 file holds exactly one track";
    if (o.notes_per_track < 0) return "--notes-per-track must not be negative";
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
    if (!check_options(options).empty()) return false;
    bool ok = out.write("MThd", 4) && write_be(out, 6, 4) && write_be(out, options.format, 2) &&
              write_be(out, options.tracks, 2) && write_be(out, options.division, 2);

    TempoSchedule tempo(options, onsets_end(options));
    summary.tempo_changes = tempo.count();
    for (int t = 0; ok && t < options.tracks; ++t) {
        TrackWriter track(out, options.running_status);
        ok = track.begin();
        if (options.format == 1 && t == 0) {
            write_opening(track, options, 0);
            while (!tempo.done())
                write_tempo(track, tempo.take());
        } else {
            NoteTrack notes(options, t, track, t == 0 ? &tempo : nullptr, summary);
            notes.write();
        }
        ok = ok && track.end();
    }
    summary.bytes = out.offset();
    return ok;
}

std::string generate_midi_bytes(const GeneratorOptions& options, GeneratorSummary* summary) {
    StringOutput out;
    GeneratorSummary local;
    generate_midi(options, out, summary != nullptr ? *summary : local);
    return std::move(out.text);
}

}  // namespace veltrano::bench
