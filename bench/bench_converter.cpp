// The converter in memory, bytes in and record lines out, on generated files: a change
// to the per-byte reader or the per-event loop shows in bytes/s and notes/s. The event
// listing of the 64-track file beside it, in ns per listed line, and a conversion with a
// choice of notes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/midi_generator.h"
#include "converter/conversion.h"
#include "converter/event_listing.h"

namespace {

using veltrano::bench::GeneratorOptions;

struct Case {
    const char* name;
    GeneratorOptions options;
};

// Smaller cousins of the files of bench/run_bench.sh, so that a run stays short.
std::vector<Case> cases() {
    namespace bench = veltrano::bench;
    GeneratorOptions typical;  // a small song: nine tracks, twenty tempo changes
    typical.tracks = 9;
    typical.notes_per_track = 800;
    typical.running_status = true;
    typical.chords = 3;
    typical.tempo_every = 8;
    typical.tempo_changes = 20;
    GeneratorOptions sixty_four = bench::sixty_four_plain_tracks(10000);
    sixty_four.channels = 1;
    return {
        {"typical_50k", typical},
        {"format1_1mb_tempo_every_4", bench::tempo_every(7000, 4)},
        {"format1_998_tempos", bench::tempo_every(7000, 0.9)},
        {"format1_64_tracks_4mb", sixty_four},
        {"format0_running_status_4mb", bench::one_running_status_track(640000)},
    };
}

void convert(benchmark::State& state, const std::string& bytes,
             const veltrano::NoteChoice& choice = {}) {
    const veltrano::MemoryConversion check =
        veltrano::convert_in_memory(bytes, nullptr, {}, choice);
    if (!check.result.ok()) {
        state.SkipWithError(check.result.message.c_str());
        return;
    }
    // Every line but the track line and the closing record is a note record.
    const auto records = std::count(check.records.begin(), check.records.end(), '\n') - 2;
    for (auto _ : state) {
        veltrano::MemoryConversion run = veltrano::convert_in_memory(bytes, nullptr, {}, choice);
        benchmark::DoNotOptimize(run.records.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.counters["notes/s"] =
        benchmark::Counter(static_cast<double>(records) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["time/note"] =
        benchmark::Counter(static_cast<double>(records) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    state.counters["notes"] = static_cast<double>(records);
}

// Counts what the listing writes and keeps none of it.
class CountingSink final : public veltrano::LineSink {
  public:
    bool write(const char* data, std::size_t size) override {
        benchmark::DoNotOptimize(data);
        bytes += size;
        return true;
    }
    std::size_t bytes = 0;
};

void list_events_of(benchmark::State& state, const std::string& bytes) {
    const veltrano::MemoryListing check = veltrano::list_events_in_memory(bytes);
    if (!check.result.ok()) {
        state.SkipWithError(check.result.message.c_str());
        return;
    }
    const auto lines = std::count(check.listing.begin(), check.listing.end(), '\n');
    for (auto _ : state) {
        veltrano::MemorySource input(bytes);
        CountingSink sink;
        veltrano::SilentObserver silent;
        benchmark::DoNotOptimize(veltrano::list_events(
            input, static_cast<std::int64_t>(bytes.size()), "in", sink, "out", silent));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.counters["time/line"] =
        benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["listing_bytes"] = static_cast<double>(check.listing.size());
}

}  // namespace

int main(int argc, char** argv) {
    // Generated once, before any timing; the strings outlive the benchmarks.
    static std::vector<std::string> files;
    const std::vector<Case> list = cases();
    files.reserve(list.size());
    for (const Case& c : list) {
        files.push_back(veltrano::bench::generate_midi_bytes(c.options));
        const std::string& bytes = files.back();
        benchmark::RegisterBenchmark(c.name, [&bytes](benchmark::State& state) {
            convert(state, bytes);
        })->Unit(benchmark::kMillisecond);
        if (std::string(c.name) == "format0_running_status_4mb") {
            // With a choice: top voice reads the bytes twice.
            veltrano::NoteChoice choice;
            choice.skip_drums = true;
            choice.top_voice = true;
            benchmark::RegisterBenchmark(
                "choice_format0_running_status_4mb",
                [&bytes, choice](benchmark::State& state) { convert(state, bytes, choice); })
                ->Unit(benchmark::kMillisecond);
        }
        if (std::string(c.name) == "format1_64_tracks_4mb") {
            benchmark::RegisterBenchmark(
                "list_format1_64_tracks_4mb",
                [&bytes](benchmark::State& state) { list_events_of(state, bytes); })
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
