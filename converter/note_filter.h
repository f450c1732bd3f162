// The note filter on the seam between the decoder and its consumers: which finished
// notes go into the table, with which key, and, under top voice, which of them is
// plain. The decoder uses it only when a choice is made, chosen once per run.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "converter/note_choice.h"
#include "converter/record_writer.h"

namespace veltrano {

// The key a chosen note is written with, or -1 when it falls outside 0-127. Forced
// inline with the table's lookup below: called for every note of both of top voice's
// passes, GCC left them as calls (6 % of a top-voice run's instructions).
[[gnu::always_inline]] inline int written_key(const NoteChoice& choice, int key) {
    int shifted = key + choice.transpose;
    if (choice.has_range) {
        // The range spans at least an octave, so whole octaves always land inside it.
        if (shifted < choice.range_low) shifted += (choice.range_low - shifted + 11) / 12 * 12;
        if (shifted > choice.range_high) shifted -= (shifted - choice.range_high + 11) / 12 * 12;
    }
    return shifted >= 0 && shifted <= 127 ? shifted : -1;
}

// Of every time field as written, the highest key and the first note written with it.
// A field is a number: its five digits, an index of a fixed table, or past the table a
// field that is not five digits (only the text of a start past 900,000,000 ms can give
// one), numbered in the order met.
class TopVoiceTable {
  public:
    static constexpr std::uint32_t kDigitFields = 100000;

    // calloc: the system's pages come zeroed, and a short piece touches only a few.
    TopVoiceTable()
        : fields_(static_cast<Field*>(std::calloc(kDigitFields, sizeof(Field))), &std::free) {}
    // False when its memory was refused; the run then ends with a status, as the
    // wasm32 build has no exceptions to throw.
    bool ready() const { return fields_ != nullptr; }

    // The field `start_ms` is written in, as format_time_field computes its digits.
    // Forced inline with add() and plain(): called for every note, GCC left them as
    // calls (13 % of a top-voice run).
    [[gnu::always_inline]] std::uint32_t field(double start_ms) {
        if (__builtin_expect(start_ms >= 0 && start_ms < kTimeFieldExactBelowMs, 1))
            return static_cast<std::uint32_t>(start_ms) / 10 % kDigitFields;
        return field_from_text(start_ms);
    }
    // The chosen notes in the order the run writes them; `ordinal` counts them from 0.
    [[gnu::always_inline]] void add(std::uint32_t field, int key, std::int64_t ordinal) {
        Field& slot = at(field);
        const Field entry = static_cast<Field>(ordinal) << 8 | static_cast<Field>(key + 1);
        // Without a branch: in chords the higher key comes first as often as not.
        slot = static_cast<Field>(key + 1) > (slot & 0xFF) ? entry : slot;
    }
    [[gnu::always_inline]] bool plain(std::uint32_t field, std::int64_t ordinal) {
        return at(field) >> 8 == static_cast<Field>(ordinal);
    }
    // A start the record writer writes in `field`.
    double start_in(std::uint32_t field) const {
        return field < kDigitFields ? field * 10.0 : other_starts_[field - kDigitFields];
    }

  private:
    // The first note's ordinal above the highest key + 1 in the low byte; 0: no note. In
    // 8 bytes the table stays in a core's cache while the tracks walk it.
    using Field = std::uint64_t;

    [[gnu::always_inline]] Field& at(std::uint32_t field) {
        if (__builtin_expect(field < kDigitFields, 1)) return fields_[field];
        return other_fields_[field - kDigitFields];
    }
    std::uint32_t field_from_text(double start_ms);

    std::unique_ptr<Field[], decltype(&std::free)> fields_;
    std::unordered_map<std::string, std::uint32_t> other_numbers_;
    std::vector<Field> other_fields_;
    std::vector<double> other_starts_;  // the first start met in each
};

class NoteFilter {
  public:
    explicit NoteFilter(const NoteChoice& choice, TopVoiceTable* top_voice = nullptr)
        : choice_(choice), top_voice_(top_voice) {
        if (choice.all_tracks) return;
        // A flag per chunk index: a long list costs nothing per note or per chunk. Bytes,
        // not vector<bool>, whose bit fill the fuzzer's integer checks reject.
        for (const int track : choice.tracks) {
            if (track < 0) continue;
            if (static_cast<std::size_t>(track) >= chosen_tracks_.size())
                chosen_tracks_.resize(static_cast<std::size_t>(track) + 1);
            chosen_tracks_[static_cast<std::size_t>(track)] = 1;
        }
    }

    // Why a finished note of `chunk` and `channel` (1 to 16) is left out, or
    // LeftOut::no with `key` set to the key it is written with.
    [[gnu::always_inline]] LeftOut choose(int chunk, int channel, int& key) {
        const LeftOut reason = why_left_out(chunk, channel, key);
        left_out_ += reason != LeftOut::no;
        return reason;
    }

    // Null: the comment mark of the record writer's rule.
    TopVoiceTable* top_voice() const { return top_voice_; }
    std::int64_t out_of_range() const { return out_of_range_; }
    // The notes choose() left out so far, for any reason.
    std::int64_t left_out() const { return left_out_; }
    const NoteChoice& choice() const { return choice_; }

  private:
    [[gnu::always_inline]] LeftOut why_left_out(int chunk, int channel, int& key) {
        if (chunk != cached_chunk_) {
            cached_chunk_ = chunk;
            chunk_chosen_ =
                choice_.all_tracks ||
                (chunk >= 0 && static_cast<std::size_t>(chunk) < chosen_tracks_.size() &&
                 chosen_tracks_[static_cast<std::size_t>(chunk)] != 0);
        }
        if (!chunk_chosen_) return LeftOut::track;
        if ((choice_.channels >> (channel - 1) & 1) == 0) return LeftOut::channel;
        if (choice_.skip_drums && channel == kDrumChannel) return LeftOut::drums;
        const int written = written_key(choice_, key);
        if (written < 0) {
            ++out_of_range_;
            return LeftOut::range;
        }
        key = written;
        return LeftOut::no;
    }

    NoteChoice choice_;
    TopVoiceTable* top_voice_;
    std::vector<std::uint8_t> chosen_tracks_;
    int cached_chunk_ = -1;
    bool chunk_chosen_ = true;
    std::int64_t out_of_range_ = 0;
    std::int64_t left_out_ = 0;
};

// "Transposed keys out of 0-127: N notes left out.", beside success.
std::string out_of_range_warning(std::int64_t notes);

// The word the listing gives a reason.
const char* left_out_name(LeftOut reason);

}  // namespace veltrano
