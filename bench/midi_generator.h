// Makes large, valid Standard MIDI Files for benchmarks: notes in chords, tempo
// changes, running status, sysex and text, written as a stream so that a file of
// any size needs only a few kilobytes of memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "converter/midi_writer.h"

namespace veltrano::bench {

// A track that reaches this tick would pass the tempo map's end marker.
inline constexpr std::int64_t kTrackTickLimit = 9999999;

struct GeneratorOptions {
    int format = 1;
    int tracks = 2;  // track chunks; in format 1 the first is the tempo track
    std::int64_t notes_per_track = 1000;
    int division = 480;
    int step_ticks = 0;       // ticks from one chord to the next; 0: division / 4
    double tempo_every = 4;   // beats between tempo changes; 0: none
    int tempo_changes = 998;  // at most this many set-tempo events (998 is what the map holds)
    bool running_status = false;
    int chords = 1;        // notes started together
    int channels = 1;      // channels a track's chords rotate through
    bool overlap = false;  // now and then strike a key that still sounds
    int sysex_every = 0;   // chords between system exclusive events; 0: none
    int text_every = 0;    // chords between text events; 0: none
    std::uint64_t seed = 1;
};

// The shapes of the benchmark's files (bench/run_bench.sh), by name; the benchmarks and
// the tests take each at a size of their own, in notes per track.
// Nine tracks of three-note chords with text, sysex and a few tempo changes.
GeneratorOptions typical_song(std::int64_t notes_per_track);
// Seventeen tracks of two-note chords under a tempo change every `beats`.
GeneratorOptions tempo_every(std::int64_t notes_per_track, double beats);
// 64 tracks of four-note chords on two channels, with overlaps, sysex and text.
GeneratorOptions sixty_four_tracks(std::int64_t notes_per_track);
// The same 64 tracks without overlaps, sysex or text: the file of the growth table.
GeneratorOptions sixty_four_plain_tracks(std::int64_t notes_per_track);
// Format 0: one track of close four-note chords on four channels, in running status.
GeneratorOptions one_running_status_track(std::int64_t notes_per_track);
// Three tracks of notes far apart: a few thousand notes last past 1,000 seconds.
GeneratorOptions past_1000_seconds(std::int64_t notes_per_track);

// The shape of that name ("typical", "tempo", "64-tracks", "64-plain-tracks",
// "running-status-track", "past-1000-s") with its default size; false for another name.
bool named_shape(const std::string& name, GeneratorOptions& options);

// What a generated file holds.
struct GeneratorSummary {
    std::uint64_t bytes = 0;
    std::uint64_t note_ons = 0;
    // Notes that end with their on-count back at 0: one record each.
    std::uint64_t distinct_notes = 0;
    int tempo_changes = 0;
    std::int64_t longest_track_ticks = 0;
};

// A file written in order, its track lengths patched in by seeking back.
class FileOutput final : public MidiOutput {
  public:
    explicit FileOutput(std::FILE* file) : file_(file) {}
    bool write(const void* data, std::size_t size) override;
    std::uint64_t offset() const override { return offset_; }
    bool patch(std::uint64_t offset, const void* data, std::size_t size) override;

  private:
    std::FILE* file_;
    std::uint64_t offset_ = 0;
};

// Empty when the options make sense, else why not.
std::string check_options(const GeneratorOptions& options);

// False when the output fails.
bool generate_midi(const GeneratorOptions& options, MidiOutput& out, GeneratorSummary& summary);

// For benchmarks that work in memory.
std::string generate_midi_bytes(const GeneratorOptions& options,
                                GeneratorSummary* summary = nullptr);

}  // namespace veltrano::bench
