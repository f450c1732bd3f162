// Tick times to milliseconds: the tempo map of the piece and, per track, the ms per
// tick in force and the ms elapsed up to the last tempo change passed. Every float
// is stored rounded to single precision; expressions over them run in double.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "converter/note_table.h"

namespace veltrano {

// What std::nearbyint gives in the default rounding mode, without its library call:
// adding 2^52 leaves no bits for a fraction, so the sum is rounded to a whole number,
// ties to even. Forced inline: with one more decoder in the program GCC made it a call
// in every note's path (0.35 % more instructions of a conversion).
[[gnu::always_inline]] inline double round_half_even(double value) {
    constexpr double kNoFraction = 4503599627370496.0;    // 2^52
    if (!(std::fabs(value) < kNoFraction)) return value;  // whole already, or not a number
    const double shift = std::copysign(kNoFraction, value);
    return (value + shift) - shift;
}

class TimeBase {
  public:
    static constexpr int kMapSize = 1001;
    static constexpr int kMapFullPosition = 999;
    static constexpr std::int64_t kEndMarker = 9999999;
    static constexpr std::int32_t kDefaultTempo = 500000;  // microseconds per quarter note

    // False when the header's division field gives no usable time base.
    bool set_division(std::uint16_t division);
    void init_map(std::int32_t tempo_us_per_quarter);
    void reset_track(bool tempo_track);

    void add_delta(std::int64_t delta_ticks) { track_ticks_ += delta_ticks; }

    // Passes every map entry the track time has reached, re-basing sounding notes.
    void advance(NoteTable& notes) {
        if (track_ticks_ >= next_change_tick_)
            pass_changes(notes, tempo_track_ ? tempo_track_position_ : map_position_);
    }

    // False when the map is full after storing (the run stops then).
    bool record_tempo(std::int32_t tempo_us_per_quarter, bool format1);

    // Start time in whole ms (ties to even) of a note with this slot's values.
    [[gnu::always_inline]] double note_start_ms(const NoteSlot& slot) const {
        const auto start_time = static_cast<float>(
            static_cast<double>(slot.start_tick - last_change_tick_) * ms_per_tick_ + elapsed_ms_);
        return round_half_even(static_cast<double>(start_time) - slot.accumulated_ms);
    }

    // The time base at the track time in whole ms: what a note starting now would get.
    double now_ms() const {
        const auto time = static_cast<float>(
            static_cast<double>(track_ticks_ - last_change_tick_) * ms_per_tick_ + elapsed_ms_);
        return round_half_even(static_cast<double>(time));
    }

    std::int64_t track_ticks() const { return track_ticks_; }
    float ms_per_tick() const { return ms_per_tick_; }

  private:
    float ms_per_tick_for(std::int32_t tempo_us_per_quarter) const;
    void pass_changes(NoteTable& notes, int& position);
    // Called whenever the position or the map changes, so that an event costs one test.
    void find_next_change();

    std::array<std::int64_t, kMapSize> change_tick_{};
    std::array<std::int32_t, kMapSize> tempo_{};
    // The ms per tick of each entry, worked out once when it is stored rather than at
    // every pass: each note track passes the whole map again.
    std::array<float, kMapSize> ms_per_tick_at_{};
    int end_position_ = 1;  // where the end marker stands; never passed
    int map_position_ = 0;
    int tempo_track_position_ = 0;
    bool tempo_track_ = false;
    // Change tick of the entry the track passes next; never reached when none is left.
    std::int64_t next_change_tick_ = 0;

    double division_ = 1;
    bool smpte_ = false;
    float smpte_ms_per_tick_ = 0;

    std::int64_t track_ticks_ = 0;
    std::int64_t last_change_tick_ = 0;
    float ms_per_tick_ = 0;
    float elapsed_ms_ = 0;
};

}  // namespace veltrano
