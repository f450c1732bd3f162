// The tuned converter against what the straightforward one wrote: generated files of
// every shape the benchmarks use (and malformed cuts of them) must give the very same
// record bytes, status and message. The digests were taken from the converter before
// its fast paths, the full-table re-basing walk and the library rounding were
// replaced; a change here means an output byte changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/midi_generator.h"
#include "converter/conversion.h"
#include "converter/time_base.h"

namespace veltrano {
namespace {

using bench::GeneratorOptions;

// Pins the converter's output by hash. Generated MIDI bytes go through convert, which runs the
// conversion in memory and boils the result down to a hex digest, a status code and a line count.
// Two tests compare these with stored values, one over whole generated files and one over prefixes
// of a single file. A third checks round_half_even against std::nearbyint and shares none of this
// machinery. The digests depend on the generator's bytes as well, so a changed generator or
// default option shifts them without any change in the converter.
std::uint64_t fnv1a(const std::string& text, std::uint64_t hash = 14695981039346656037ULL) {
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

struct Outcome {
    std::string digest;
    int status_code;
    std::size_t lines;
};

Outcome convert(const std::string& bytes) {
    const MemoryConversion run = convert_in_memory(bytes);
    // The inner call runs first, so the hash covers records, then message, then warning, each
    // continuing from the last. Another order would invalidate the stored digests. The status code
    // is not hashed, which is why Outcome carries it separately.
    const std::uint64_t hash =
        fnv1a(run.result.warning, fnv1a(run.result.message, fnv1a(run.records)));
    // Sixteen hex digits, zero-padded, plus the terminating null.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    std::size_t lines = 0;
    for (const char c : run.records)
        lines += c == '\n';
    return {hex, run.result.status_code(), lines};
}

// Options not set here keep the defaults of GeneratorOptions until a case overrides them.
GeneratorOptions options(int format, int tracks, int notes, int chords, double tempo_every) {
    GeneratorOptions o;
    o.format = format;
    o.tracks = tracks;
    o.notes_per_track = notes;
    o.chords = chords;
    o.tempo_every = tempo_every;
    return o;
}

struct GeneratedCase {
    const char* name;
    GeneratorOptions options;
    int status_code;
    std::size_t lines;
    const char* digest;
};

std::vector<GeneratedCase> generated_cases() {
    std::vector<GeneratedCase> cases;
    {
        // The 12002 lines expected below equal 8 × 1500 + 2, one track's notes fewer than 9 ×
        // 1500.
        GeneratorOptions o = options(1, 9, 1500, 3, 0.5);
        o.overlap = true;
        o.channels = 16;
        o.sysex_every = 7;
        o.text_every = 5;
        cases.push_back(
            {"format 1, 16 channels, sysex, text, 250 tempos", o, 0, 12002, "d87741c4e25369e3"});
    }
    {
        GeneratorOptions o = options(0, 1, 30000, 4, 2);
        o.running_status = true;
        o.channels = 4;
        o.step_ticks = 12;
        cases.push_back(
            {"format 0, running status, tempo every 2 beats", o, 0, 30002, "9381be69215e3c97"});
    }
    {
        GeneratorOptions o = options(2, 4, 3000, 2, 1);
        o.running_status = true;
        o.overlap = true;
        o.division = 96;
        cases.push_back(
            {"format 2, division 96, overlaps: later tracks walk the first one's tempos", o, 0,
             10820, "21179039b331e545"});
    }
    {
        GeneratorOptions o = options(1, 5, 4000, 5, 0.25);
        o.division = 1000;
        o.overlap = true;
        o.channels = 3;
        cases.push_back(
            {"format 1, division 1000, chords of 5, 800 tempos", o, 0, 16002, "5849b182f657be91"});
    }
    {
        // Expects failure status 7 with 200 lines from 20000 notes, so the records written before
        // the stop are pinned too.
        GeneratorOptions o = options(0, 1, 20000, 1, 0.05);
        o.tempo_changes = 999;
        o.running_status = true;
        cases.push_back(
            {"format 0 with 999 tempo changes: map full", o, 7, 200, "aaf94304da8da751"});
    }
    cases.push_back({"format 1 past 1,000,000 ms: the time field wraps",
                     bench::past_1000_seconds(2000), 0, 4002, "87108e32fb96f6da"});
    return cases;
}

TEST(SameOutput, GeneratedFilesGiveTheRecordsOfTheStraightforwardConverter) {
    for (const GeneratedCase& c : generated_cases()) {
        const Outcome got = convert(bench::generate_midi_bytes(c.options));
        EXPECT_EQ(got.status_code, c.status_code) << c.name;
        EXPECT_EQ(got.lines, c.lines) << c.name;
        EXPECT_EQ(got.digest, c.digest) << c.name;
    }
}

// Cuts of a file at places that fall inside every kind of event and window load: the
// record lines before the failure, the status and the location must all stay the same.
TEST(SameOutput, CutFilesFailAtTheSamePlaceWithTheSameRecords) {
    GeneratorOptions o = options(1, 3, 1200, 3, 1);
    o.running_status = true;
    o.sysex_every = 5;
    o.text_every = 3;
    o.overlap = true;
    const std::string whole = bench::generate_midi_bytes(o);
    // Each cut pairs by index with a digest. Length 13 is one byte short of the 14-byte header
    // chunk, and 14 ends exactly after it; both give the same digest.
    const std::size_t kCuts[] = {0, 13, 14, 30, 1099, 1100, 1101, 2003, 5001, 9999, 17777};
    const char* const kDigests[] = {
        "e43389b373171f10", "32c55716b7745348", "32c55716b7745348", "b9a97a99baac16a4",
        "843c096cd434adec", "843bc36cd43436fa", "843bc36cd43436fa", "e23e231ea97fd8d6",
        "2ae6445e6ac146c7", "6952498d19805221", "c9e0b16a9dd8d5ec",
    };
    for (std::size_t i = 0; i < std::size(kCuts); ++i) {
        // A cut at or past the end would make substr return the whole file, which is no longer a
        // truncated input.
        ASSERT_LT(kCuts[i], whole.size());
        const Outcome got = convert(whole.substr(0, kCuts[i]));
        // Only failure is checked here; the message inside the digest tells one failure from
        // another.
        EXPECT_NE(got.status_code, 0) << kCuts[i];
        EXPECT_EQ(got.digest, kDigests[i]) << "cut at " << kCuts[i];
    }
}

TEST(SameOutput, RoundingWithoutTheLibraryMatchesNearbyint) {
    // Ties go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2.
    // 0.49999999999999994 catches adding 0.5 and flooring, since that sum rounds up to 1.
    // 4503599627370495.5 is a tie just below 2^52, where doubles stop having fractions, and 1e300
    // exceeds any 64-bit integer.
    const double kValues[] = {0.0,
                              0.5,
                              1.5,
                              2.5,
                              -0.5,
                              -1.5,
                              -2.5,
                              0.49999999999999994,
                              2.5000001,
                              1234567.5,
                              -7.25,
                              1e15 + 0.5,
                              4503599627370495.5,
                              9007199254740993.0,
                              1e300,
                              -1e300};
    for (const double v : kValues)
        EXPECT_EQ(round_half_even(v), std::nearbyint(v)) << v;
    // NaN compares unequal even to itself, so it cannot go through the EXPECT_EQ loop.
    EXPECT_TRUE(std::isnan(round_half_even(std::nan(""))));
}

}  // namespace
}  // namespace veltrano
