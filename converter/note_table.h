// One slot per channel number (0 to 16; 0 is never addressed) and key, each following
// the note that sounds there. Addressed directly; nothing is allocated per note.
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
        slots_.fill(NoteSlot{});
        sounding_ = 0;
    }

    NoteSlot& slot(int channel, int key) { return slots_[channel * kKeys + key]; }

    // A note-on on a sounding slot only raises its on-count: the note keeps its start.
    void note_on(NoteSlot& slot, std::int64_t track_ticks) {
        if (slot.start_tick == kIdleTick) {
            slot.start_tick = track_ticks;
            ++sounding_;
        }
        ++slot.on_count;
    }

    // True when this note-off ends the note; the caller writes it, then calls release.
    static bool note_off_ends_note(NoteSlot& slot) {
        return slot.start_tick != kIdleTick && --slot.on_count == 0;
    }
    void release(NoteSlot& slot) {
        slot = NoteSlot{};
        --sounding_;
    }

    // Moves every sounding note's start to `change_tick`, keeping the ms before it.
    void rebase(std::int64_t change_tick, float ms_per_tick) {
        if (sounding_ == 0) return;
        for (NoteSlot& slot : slots_) {
            if (slot.start_tick == kIdleTick) continue;
            slot.accumulated_ms = static_cast<float>(
                slot.accumulated_ms +
                static_cast<double>(change_tick - slot.start_tick) * ms_per_tick);
            slot.start_tick = change_tick;
        }
    }

  private:
    std::array<NoteSlot, kChannels * kKeys> slots_{};
    int sounding_ = 0;
};

}  // namespace veltrano
