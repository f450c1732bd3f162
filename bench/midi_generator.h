// Makes large, valid Standard MIDI Files for benchmarks: notes in chords, tempo
// changes, running status, sysex and text, written as a stream so that a file of
// any size needs only a few kilobytes of memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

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

// What a generated file holds.
struct GeneratorSummary {
    std::uint64_t bytes = 0;
    std::uint64_t note_ons = 0;
    // Notes that end with their on-count back at 0: one record each.
    std::uint64_t distinct_notes = 0;
    int tempo_changes = 0;
    std::int64_t longest_track_ticks = 0;
};

// Where the bytes go. Track chunk lengths are patched in once a chunk is complete.
class MidiOutput {
  public:
    virtual ~MidiOutput() = default;
    virtual bool write(const void* data, std::size_t size) = 0;
    virtual std::uint64_t offset() const = 0;
    virtual bool patch(std::uint64_t offset, const void* data, std::size_t size) = 0;
};

class StringOutput final : public MidiOutput {
  public:
    bool write(const void* data, std::size_t size) override;
    std::uint64_t offset() const override { return text.size(); }
    bool patch(std::uint64_t offset, const void* data, std::size_t size) override;
    std::string text;
};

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
