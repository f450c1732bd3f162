/*
 * Works in two steps: records become sounds with a start and an end, then the sounds become the
 * bytes of a one-track MIDI file. Times in milliseconds pass straight through as ticks.
 */
#include "app/core/table_tune.h"

#include <algorithm>

#include "converter/midi_writer.h"

namespace veltrano {
namespace {

constexpr int kTicksPerQuarter = 1000;
constexpr std::uint32_t kUsPerQuarter = 1000000;  // with the above: a tick is 1 ms
constexpr int kVelocity = 100;

}  // namespace

std::vector<TableSound> table_sounds(const std::vector<TableRecord>& records) {
    std::vector<TableSound> sounds;
    sounds.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Time fields count hundredths of a second: fields 100 and 130 give a sound from 1000 to
        // 1300 ms, 100 and 300 one cut at 2000.
        const std::int32_t start = records[i].time_field * 10;
        std::int32_t end = start + kLongestSoundMs;
        if (i + 1 < records.size()) end = std::min(end, records[i + 1].time_field * 10);
        // Also drops a record whose successor has an earlier time.
        if (end > start) sounds.push_back({start, end, records[i].key});
    }
    return sounds;
}

std::string table_midi(const std::vector<TableSound>& sounds) {
    StringOutput out;
    MidiWriter file(out);
    file.header(0, 1, kTicksPerQuarter);
    file.begin_track(true);
    file.tempo(0, kUsPerQuarter);
    for (const TableSound& sound : sounds)
        file.note(sound.start_ms, sound.end_ms - sound.start_ms, sound.key & 0x7F, kVelocity);
    file.end_track();
    return out.text;
}

}  // namespace veltrano
