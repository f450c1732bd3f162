// One slot per channel number (0 to 16; 0 is never addressed) and key, each following
// the note that sounds there. Addressed directly; nothing is allocated per note.
// A list of the sounding slots lets the idle reset and the re-basing visit only
// those. Walking all 2176 slots per track and per tempo change passed made a 20 KB
// file of short tracks, each holding a note over a full tempo map, take a second.
#pragma once

#include <array>
#include <cstdint>

namespace veltrano {

inline constexpr std::int64_t kIdleTick = -1;

struct NoteSlot {
    std::int64_t start_tick = kIdleTick;
    std::int64_t on_count = 0;
    float accumulated_ms = 0;  // ms of the note that lie before start_tick
};

class NoteTable {
  public:
    static constexpr int kChannels = 17;
    static constexpr int kKeys = 128;

    void make_idle() {
        for (int i = 0; i < sounding_; ++i)
            slots_[sounding_slots_[i]] = NoteSlot{};
        sounding_ = 0;
    }

    NoteSlot& slot(int channel, int key) { return slots_[channel * kKeys + key]; }

    // A note-on on a sounding slot only raises its on-count: the note keeps its start.
    void note_on(NoteSlot& slot, std::int64_t track_ticks) {
        if (slot.start_tick == kIdleTick) {
            slot.start_tick = track_ticks;
            const auto index = static_cast<std::uint16_t>(&slot - slots_.data());
            list_position_[index] = static_cast<std::uint16_t>(sounding_);
            sounding_slots_[sounding_++] = index;
        }
        ++slot.on_count;
    }

    // True when this note-off ends the note; the caller writes it, then calls release.
    static bool note_off_ends_note(NoteSlot& slot) {
        return slot.start_tick != kIdleTick && --slot.on_count == 0;
    }
    void release(NoteSlot& slot) {
        // The last sounding slot takes the released one's place in the list.
        const std::uint16_t position = list_position_[&slot - slots_.data()];
        const std::uint16_t last = sounding_slots_[--sounding_];
        sounding_slots_[position] = last;
        list_position_[last] = position;
        slot = NoteSlot{};
    }

    // Moves every sounding note's start to `change_tick`, keeping the ms before it.
    void rebase(std::int64_t change_tick, float ms_per_tick) {
        for (int i = 0; i < sounding_; ++i) {
            NoteSlot& slot = slots_[sounding_slots_[i]];
            slot.accumulated_ms = static_cast<float>(
                slot.accumulated_ms +
                static_cast<double>(change_tick - slot.start_tick) * ms_per_tick);
            slot.start_tick = change_tick;
        }
    }

  private:
    std::array<NoteSlot, kChannels * kKeys> slots_{};
    std::array<std::uint16_t, kChannels * kKeys> sounding_slots_{};  // first sounding_ count
    std::array<std::uint16_t, kChannels * kKeys> list_position_{};   // of a sounding slot
    int sounding_ = 0;
};

}  // namespace veltrano
