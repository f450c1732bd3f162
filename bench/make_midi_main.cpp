// veltrano-make-midi: writes a large, valid MIDI file for benchmarks, streaming it to
// disk so that even a file of gigabytes needs little memory.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/midi_generator.h"

namespace {

// Turns the command line into one set of generator options, checks it as a whole, then has the
// generator write the file through a buffered stream. The arguments are read from left to right
// into the same options object, so a later option replaces an earlier one. Nothing is opened until
// all arguments have passed, so a usage error leaves an existing output file as it was. After the
// write, the summary filled by the generator supplies the tick warning and the result line.
constexpr int kExitUsage = 64;
// Returned both when the file cannot be opened and when writing or closing it fails.
constexpr int kExitCannotWrite = 73;

// Plain text that the parser does not read: the options, defaults and ranges named here have to be
// kept in step by hand with main and the generator's options.
const char kUsage[] =
    "usage: veltrano-make-midi [options] -o FILE.mid\n"
    "Writes a valid Standard MIDI File of generated notes, for benchmarks.\n"
    "Each note track plays chords at a fixed step; every note lasts from half a step to\n"
    "three steps, so notes overlap the next chords and sound across tempo changes.\n"
    "  -o FILE              the file to write (required)\n"
    "  --shape NAME         first, if given: start from a shape of the benchmark set\n"
    "                       (typical, tempo, 64-tracks, 64-plain-tracks,\n"
    "                       running-status-track, past-1000-s); later options change it\n"
    "  --format N           0, 1 or 2 (default 1; format 1 puts the tempo changes in a\n"
    "                       first track of their own, 0 and 2 in the first note track)\n"
    "  --tracks N           track chunks in the file (default 2; in format 1 the tempo\n"
    "                       track counts; format 0 takes exactly 1)\n"
    "  --notes-per-track N  notes of every note track (default 1000)\n"
    "  --division N         ticks per quarter note (default 480)\n"
    "  --step N             ticks from one chord to the next (default division / 4)\n"
    "  --tempo-every N      beats between tempo changes, fractions allowed; 0 for none\n"
    "                       (default 4); the first change stands at tick 0\n"
    "  --tempo-changes N    at most N tempo changes in all (default 998, the most a\n"
    "                       tempo map of 999 entries takes)\n"
    "  --running-status     leave out repeated status bytes and end notes with note-on\n"
    "                       velocity 0, as most recorded files do (default: every event\n"
    "                       has its status byte and notes end with note-off)\n"
    "  --chords N           notes started together (default 1)\n"
    "  --channels N         channels a track's chords rotate through (default 1)\n"
    "  --overlap            now and then strike a key again while it still sounds\n"
    "  --sysex N            a system exclusive event every N chords (default 0: none)\n"
    "  --text N             a text event every N chords and a name for every track\n"
    "                       (default 0: none)\n"
    "  --seed N             seed of the random keys, velocities, lengths and tempos\n"
    "                       (default 1); the same options make the same bytes\n"
    "  --help               show this text\n"
    "On success prints one line: the file, its size in bytes, the note-ons, the distinct\n"
    "notes (note-ons that do not strike a key that still sounds: one record each) and\n"
    "the tempo changes.\n";

// Accepts only a whole decimal number within low and high, both included: "12" passes, while "",
// "12k" and, with low at 0, "-1" do not. `value` is overwritten even when the result is false, so
// callers must look at the result first.
bool parse_int(const char* text, long long low, long long high, long long& value) {
    char* end = nullptr;
    // strtoll reports overflow through errno and does not clear it on success, so an old error
    // would make a good number fail.
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

// Returns the exit code so that main can report and leave in a single return statement.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "veltrano-make-midi: %s\n%s", message.c_str(), kUsage);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    veltrano::bench::GeneratorOptions options;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Options without a value are dealt with before the next argument is taken; otherwise they
        // would swallow the option that follows.
        if (arg == "--running-status") {
            options.running_status = true;
            continue;
        }
        if (arg == "--overlap") {
            options.overlap = true;
            continue;
        }
        // An unknown word at the end of the line also lands here, hence the double wording.
        if (i + 1 >= argc) return usage_error("unknown option or missing value: " + arg);
        const char* value = argv[++i];
        long long n = 0;
        bool ok = true;
        if (arg == "-o") {
            output = value;
        } else if (arg == "--shape") {
            // `i` already stands on the value, so 2 means that --shape was argv[1]. This also
            // refuses a second --shape.
            if (i != 2) return usage_error("--shape must come first");
            ok = veltrano::bench::named_shape(value, options);
        } else if (arg == "--tempo-every") {
            char* end = nullptr;
            options.tempo_every = std::strtod(value, &end);
            // Text left after the number is refused, and so is "nan", since its comparison with 0
            // is false.
            ok = end != value && *end == '\0' && options.tempo_every >= 0;
        } else if (arg == "--seed") {
            char* end = nullptr;
            options.seed = std::strtoull(value, &end, 10);
            ok = end != value && *end == '\0';
        } else if ((ok = parse_int(value, 0, 1LL << 40, n))) {
            if (arg == "--format") {
                options.format = static_cast<int>(n);
            } else if (arg == "--tracks") {
                // Capped before narrowing so that the value fits an int: 5000000 becomes 1048576
                // without an error here, and check_options then judges the capped number.
                options.tracks = static_cast<int>(std::min(n, 1LL << 20));
            } else if (arg == "--notes-per-track") {
                options.notes_per_track = n;
            } else if (arg == "--division") {
                options.division = static_cast<int>(std::min(n, 1LL << 20));
            } else if (arg == "--step") {
                options.step_ticks = static_cast<int>(std::min(n, 1LL << 20));
            } else if (arg == "--tempo-changes") {
                options.tempo_changes = static_cast<int>(std::min(n, 1LL << 20));
            } else if (arg == "--chords") {
                options.chords = static_cast<int>(std::min(n, 1LL << 20));
            } else if (arg == "--channels") {
                options.channels = static_cast<int>(std::min(n, 1LL << 20));
            } else if (arg == "--sysex") {
                options.sysex_every = static_cast<int>(std::min(n, 1LL << 20));
            } else if (arg == "--text") {
                options.text_every = static_cast<int>(std::min(n, 1LL << 20));
            } else {
                return usage_error("unknown option " + arg);
            }
        }
        if (!ok) return usage_error("bad value for " + arg + ": " + value);
    }
    if (output.empty()) return usage_error("no output file (-o FILE)");
    // Checked after the loop, because the options may come in any order and only the final set
    // counts. An empty string means no objection.
    const std::string problem = veltrano::bench::check_options(options);
    if (!problem.empty()) return usage_error(problem);

    std::FILE* file = std::fopen(output.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "veltrano-make-midi: cannot write %s (%s)\n", output.c_str(),
                     std::strerror(errno));
        return kExitCannotWrite;
    }
    // Static because the stream uses it until fclose; setvbuf must also come before the first
    // write.
    static char buffer[1 << 16];
    std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
    veltrano::bench::FileOutput out(file);
    veltrano::bench::GeneratorSummary summary;
    const bool written = veltrano::bench::generate_midi(options, out, summary);
    // fclose stands first so that it runs even after a failed generation. It also flushes the last
    // buffered bytes, so a full disk may show only here.
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "veltrano-make-midi: cannot write %s (%s)\n", output.c_str(),
                     errno != 0 ? std::strerror(errno) : "a track chunk of 4 GiB or more");
        return kExitCannotWrite;
    }
    // Only a warning: the file is already complete and the exit code stays 0. It goes to stderr,
    // which keeps stdout to the single result line.
    if (summary.longest_track_ticks >= veltrano::bench::kTrackTickLimit) {
        std::fprintf(stderr,
                     "veltrano-make-midi: warning: a track reaches tick %lld, past 9999999; "
                     "use a smaller --step\n",
                     static_cast<long long>(summary.longest_track_ticks));
    }
    std::printf("%s %llu bytes %llu note-ons %llu distinct-notes %d tempo-changes\n",
                output.c_str(), static_cast<unsigned long long>(summary.bytes),
                static_cast<unsigned long long>(summary.note_ons),
                static_cast<unsigned long long>(summary.distinct_notes), summary.tempo_changes);
    return 0;
}
