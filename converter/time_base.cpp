/*
 * Keeps a map of tempo changes by tick and walks it as a track's time moves on, so that ticks can
 * be turned into milliseconds. set_division() has to come before init_map() and record_tempo(),
 * because they store the ms per tick worked out from the division. reset_track() then starts a
 * track at the beginning of the same map. A tempo track reads through a position of its own, which
 * leaves map_position_ free for storing entries.
 */
#include "converter/time_base.h"

#include <limits>

namespace veltrano {

bool TimeBase::set_division(std::uint16_t division) {
    if ((division & 0x8000) == 0) {
        if (division == 0) return false;
        division_ = division;
        smpte_ = false;
        return true;
    }
    // SMPTE time: the high byte is minus the frame rate, the low byte ticks per frame.
    // The tick length is then fixed; tempo changes do not alter it.
    const auto frame_code = static_cast<std::int8_t>(division >> 8);
    // 0xE728 gives frame code -25 and 40 ticks per frame: 25 * 40 = 1000 ticks a second, so 1 ms
    // per tick.
    const int ticks_per_frame = division & 0xFF;
    double frames_per_second;
    switch (frame_code) {
        case -24:
            frames_per_second = 24;
            break;
        case -25:
            frames_per_second = 25;
            break;
        case -29:
            frames_per_second = 30000.0 / 1001.0;
            break;
        case -30:
            frames_per_second = 30;
            break;
        default:
            return false;
    }
    if (ticks_per_frame == 0) return false;
    smpte_ = true;
    smpte_ms_per_tick_ = static_cast<float>(1000.0 / (frames_per_second * ticks_per_frame));
    return true;
}

float TimeBase::ms_per_tick_for(std::int32_t tempo_us_per_quarter) const {
    if (smpte_) return smpte_ms_per_tick_;
    // 500000 us per quarter at 480 ticks per quarter gives about 1.0417 ms.
    return static_cast<float>(static_cast<double>(tempo_us_per_quarter) / division_ / 1000.0);
}

void TimeBase::init_map(std::int32_t tempo_us_per_quarter) {
    change_tick_[0] = 0;
    tempo_[0] = tempo_us_per_quarter;
    ms_per_tick_at_[0] = ms_per_tick_for(tempo_us_per_quarter);
    change_tick_[1] = kEndMarker;
    end_position_ = 1;
    map_position_ = 0;
    ms_per_tick_ = ms_per_tick_for(tempo_[0]);
    find_next_change();
}

void TimeBase::find_next_change() {
    const int position = tempo_track_ ? tempo_track_position_ : map_position_;
    // With no entry left, the largest possible tick keeps the test in advance() from succeeding.
    next_change_tick_ = position < end_position_ ? change_tick_[position]
                                                 : std::numeric_limits<std::int64_t>::max();
}

// Rewinds both read positions and the clock; the stored entries and end_position_ stay for the
// next track.
void TimeBase::reset_track(bool tempo_track) {
    tempo_track_ = tempo_track;
    track_ticks_ = 0;
    map_position_ = 0;
    tempo_track_position_ = 0;
    ms_per_tick_ = ms_per_tick_for(tempo_[0]);
    last_change_tick_ = 0;
    elapsed_ms_ = 0;
    find_next_change();
}

void TimeBase::pass_changes(NoteTable& notes, int& position) {
    do {
        const std::int64_t change_tick = change_tick_[position];
        // Rebasing and the segment length need the ms per tick in force before the change, so it
        // is replaced after both. At 480 ticks and 500000 us per quarter, a change at tick 960
        // adds 1000 ms.
        notes.rebase(change_tick, ms_per_tick_);
        const auto segment_ms =
            static_cast<float>(static_cast<double>(change_tick - last_change_tick_) * ms_per_tick_);
        elapsed_ms_ = static_cast<float>(static_cast<double>(elapsed_ms_) + segment_ms);
        last_change_tick_ = change_tick;
        ms_per_tick_ = ms_per_tick_at_[position];
        ++position;
    } while (position < end_position_ && track_ticks_ >= change_tick_[position]);
    find_next_change();
}

bool TimeBase::record_tempo(std::int32_t tempo_us_per_quarter, bool format1) {
    // Format 1 moves on to a new entry first. Otherwise the entry at map_position_ is written,
    // which is a new one once advance() has passed all the earlier ones.
    if (format1) ++map_position_;
    // At position 999 the marker takes index 1000, the last in the array, so nothing more may be
    // stored after a false return.
    change_tick_[map_position_ + 1] = kEndMarker;
    end_position_ = map_position_ + 1;
    tempo_[map_position_] = tempo_us_per_quarter;
    ms_per_tick_at_[map_position_] = ms_per_tick_for(tempo_us_per_quarter);
    change_tick_[map_position_] = track_ticks_;
    find_next_change();
    return map_position_ != kMapFullPosition;
}

}  // namespace veltrano
