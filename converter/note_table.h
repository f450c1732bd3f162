// One slot per channel number (0 to 16; 0 is never addressed) and key, each following
// the note that sounds there. Addressed directly; nothing is allocated per note.
// A bit per slot marks the sounding ones, so that the idle reset and the re-basing
// visit only those and not all 2176 slots.
#pragma once

#include <array>
#include <cstdint>

namespace veltrano {

inline constexpr std::int64_t kIdleTick = -1;

struct NoteSlot {
    std::int64_t start_tick = kIdleTick;
    std::int64_t on_count = 0;
    float accumulated_ms = 0;   // ms of the note that lie before start_tick
    std::uint8_t velocity = 0;  // of the note-on that started the note
};

class NoteTable {
  public:
    static constexpr int kChannels = 17;
    static constexpr int kKeys = 128;

    void make_idle() {
        for_each_sounding([](NoteSlot& slot) { slot = NoteSlot{}; });
        sounding_.fill(0);
        sounding_words_ = 0;
    }

    static int index(int channel, int key) { return channel * kKeys + key; }
    NoteSlot& slot(int channel, int key) { return slots_[index(channel, key)]; }
    NoteSlot& slot(int index) { return slots_[index]; }

    // A note-on on a sounding slot only raises its on-count: the note keeps its start.
    // The velocity is kept only for those who show it.
    // The hot helpers are forced inline: with a second decoder compiled for a choice,
    // GCC would otherwise call them, a few per cent of a run.
    template <bool kKeepVelocity = false>
    [[gnu::always_inline]] void note_on(int index, std::int64_t track_ticks, int velocity = 0) {
        NoteSlot& slot = slots_[index];
        if (slot.start_tick == kIdleTick) {
            slot.start_tick = track_ticks;
            if constexpr (kKeepVelocity) slot.velocity = static_cast<std::uint8_t>(velocity);
            sounding_[index / 64] |= std::uint64_t{1} << (index % 64);
            sounding_words_ |= std::uint64_t{1} << (index / 64);
        }
        ++slot.on_count;
    }
    void note_on(NoteSlot& slot, std::int64_t track_ticks) {
        note_on(static_cast<int>(&slot - slots_.data()), track_ticks);
    }

    // True when this note-off ends the note; the caller writes it, then calls release.
    static bool note_off_ends_note(NoteSlot& slot) {
        return slot.start_tick != kIdleTick && --slot.on_count == 0;
    }
    void release(NoteSlot& slot) { release(static_cast<int>(&slot - slots_.data())); }
    [[gnu::always_inline]] void release(int index) {
        slots_[index] = NoteSlot{};
        std::uint64_t& word = sounding_[index / 64];
        word &= ~(std::uint64_t{1} << (index % 64));
        sounding_words_ &= ~(std::uint64_t{word == 0} << (index / 64));  // without a branch
    }

    // Moves every sounding note's start to `change_tick`, keeping the ms before it.
    void rebase(std::int64_t change_tick, float ms_per_tick) {
        for_each_sounding([change_tick, ms_per_tick](NoteSlot& slot) {
            slot.accumulated_ms = static_cast<float>(
                slot.accumulated_ms +
                static_cast<double>(change_tick - slot.start_tick) * ms_per_tick);
            slot.start_tick = change_tick;
        });
    }

  private:
    // In slot order, skipping idle slots 64 at a time.
    template <typename Visit>
    void for_each_sounding(Visit visit) {
        for (std::uint64_t words = sounding_words_; words != 0; words &= words - 1) {
            const auto word = static_cast<std::size_t>(__builtin_ctzll(words));
            for (std::uint64_t bits = sounding_[word]; bits != 0; bits &= bits - 1)
                visit(slots_[word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits))]);
        }
    }

    static constexpr std::size_t kSlots = kChannels * kKeys;
    std::array<NoteSlot, kSlots> slots_{};
    // One bit per slot, set while the slot sounds, and one per word of those bits that
    // has any set.
    std::array<std::uint64_t, (kSlots + 63) / 64> sounding_{};
    std::uint64_t sounding_words_ = 0;
    static_assert((kSlots + 63) / 64 <= 64);
};

}  // namespace veltrano
