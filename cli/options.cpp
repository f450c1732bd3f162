#include "cli/options.h"

#include <cerrno>
#include <cstdlib>

namespace veltrano::cli {
namespace {

// Six digits at most: any number parse_int takes fits an int.
constexpr int kAnyNumber = 999999;

// A whole decimal number, optionally signed, from `lowest` to `highest`.
bool parse_int(const std::string& text, int lowest, int highest, int& value, bool sign = false) {
    if (text.empty()) return false;
    std::size_t at = 0;
    if (sign && (text[0] == '-' || text[0] == '+')) at = 1;
    if (at == text.size() || text.size() - at > 6) return false;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    const long number = std::strtol(text.c_str(), nullptr, 10);
    if (number < lowest || number > highest) return false;
    value = static_cast<int>(number);
    return true;
}

// "LO-HI" as two whole numbers; validate() holds them to the range's limits.
bool parse_range(const std::string& text, NoteChoice& choice) {
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) return false;
    choice.has_range = true;
    return parse_int(text.substr(0, dash), 0, kAnyNumber, choice.range_low) &&
           parse_int(text.substr(dash + 1), 0, kAnyNumber, choice.range_high);
}

// The options that take a value, and what a bad one is told.
struct ValueOption {
    const char* name;
    const char* expected;  // empty: any value
};
constexpr ValueOption kValueOptions[] = {
    {"--output-dir", ""},
    {"--jobs", "a number of files at once from 1 to 4096"},
    {"--report", ""},
    {kTracksPart.option, kTracksPart.expected},
    {kChannelsPart.option, kChannelsPart.expected},
    {kTransposePart.option, kTransposePart.expected},
    {kRangePart.option, kRangePart.expected},
};

bool take_value(const std::string& name, const std::string& value, Options& options) {
    NoteChoice& choice = options.choice;
    if (name == "--output-dir") {
        options.output_dir = value;
        options.has_output_dir = true;
        return true;
    }
    if (name == "--jobs") return parse_int(value, 1, 4096, options.jobs);
    if (name == "--report") {
        options.report_path = value;
        return true;
    }
    if (name == "--tracks") {
        std::vector<int> tracks;
        if (!parse_number_list(value, 0, NoteChoice::kHighestTrack, tracks)) return false;
        // Given twice, the lists add up.
        if (choice.all_tracks) choice.tracks.clear();
        choice.all_tracks = false;
        choice.tracks.insert(choice.tracks.end(), tracks.begin(), tracks.end());
        return true;
    }
    if (name == "--channels") {
        std::vector<int> channels;
        if (!parse_number_list(value, 1, 16, channels)) return false;
        if (choice.channels == NoteChoice::kAllChannels) choice.channels = 0;
        for (const int channel : channels)
            choice.channels = static_cast<std::uint16_t>(choice.channels | 1u << (channel - 1));
        return true;
    }
    if (name == "--transpose")
        return parse_int(value, -kAnyNumber, kAnyNumber, choice.transpose, true);
    return parse_range(value, choice);
}

}  // namespace

const char kUsage[] =
    "usage: veltrano-convert [--output-dir DIR] [--no-wait] [CHOICE...] FILE.mid\n"
    "       veltrano-convert --list [--output-dir DIR] [CHOICE...] FILE.mid\n"
    "       veltrano-convert --info [CHOICE...] FILE.mid\n"
    "       veltrano-convert [OPTIONS] --output-dir DIR [--recursive] [--jobs N]\n"
    "                        [--report FILE.csv] FILE.mid|FOLDER...\n"
    "Writes the note table of FILE.mid to DIR/RES_FILE.TXT, DIR/mdl.bat and, sorted,\n"
    "DIR/mdl1.tra (DIR defaults to the current directory). With --list it writes\n"
    "instead DIR/##mdl.lst, one line for every event of FILE.mid as the conversion\n"
    "reads it (offset in hex, chunk, ticks, ms, kind, the event, the note record a\n"
    "note-off finishes), and last the run's status; no work file is touched. With\n"
    "--info it prints one line per track and writes no file.\n"
    "  --list            write the event listing DIR/##mdl.lst instead of converting\n"
    "  --info            print each track's name, channels and programs, notes, keys,\n"
    "                    notes at once and time span; with a CHOICE, of what it keeps\n"
    "  --output-dir DIR  where the three work files, or the listing, go\n"
    "  --no-wait         return without waiting for the sort to finish mdl1.tra\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "Two or more inputs, or --recursive, make a batch: each FILE goes into DIR/NAME/,\n"
    "NAME being its file name without the extension, with every option above.\n"
    "  --recursive       take the *.mid, *.midi and *.kar files of each FOLDER and below\n"
    "  --jobs N          run N files at once (default: the number of cores)\n"
    "  --report FILE.csv write one row per input: file, folder, status, message,\n"
    "                    notes written, commented, left out, length in ms\n"
    "CHOICE: which notes go into the table (all of them without any); other events\n"
    "count as before, whatever track or channel they are in.\n"
    "  --tracks LIST     only these tracks, by chunk index (the first MTrk is 0);\n"
    "                    LIST is numbers and ranges, such as 0,2-4\n"
    "  --channels LIST   only these channels, 1 to 16\n"
    "  --no-drums        leave out channel 10\n"
    "  --transpose N     shift every key by N semitones, -127 to 127; without a\n"
    "                    range, a key that leaves 0-127 leaves its note out\n"
    "  --range LO-HI     fold keys by octaves into LO-HI (HI - LO at least 11)\n"
    "  --top-voice       one plain record per time field: the highest key\n";

bool parse_number_list(const std::string& text, int lowest, int highest,
                       std::vector<int>& numbers) {
    std::vector<int> found;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        int first = 0;
        int last = 0;
        if (dash == std::string::npos) {
            if (!parse_int(item, lowest, highest, first)) return false;
            last = first;
        } else if (!parse_int(item.substr(0, dash), lowest, highest, first) ||
                   !parse_int(item.substr(dash + 1), lowest, highest, last) || last < first) {
            return false;
        }
        for (int n = first; n <= last; ++n)
            found.push_back(n);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    numbers.insert(numbers.end(), found.begin(), found.end());
    return true;
}

Parsed parse_options(const std::vector<std::string>& arguments) {
    Parsed parsed;
    Options& options = parsed.options;
    bool list = false;
    bool info = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (arg == "--help" || arg == "-h") {
            options.mode = Mode::help;
            return parsed;
        }
        if (arg == "--version") {
            options.mode = Mode::version;
            return parsed;
        }
        if (arg == "--list") {
            list = true;
            continue;
        }
        if (arg == "--info") {
            info = true;
            continue;
        }
        if (arg == "--no-wait") {
            options.wait = false;
            continue;
        }
        if (arg == "--recursive") {
            options.recursive = true;
            continue;
        }
        if (arg == "--no-drums") {
            options.choice.skip_drums = true;
            continue;
        }
        if (arg == "--top-voice") {
            options.choice.top_voice = true;
            continue;
        }
        if (arg == "--") {
            options.inputs.insert(options.inputs.end(), arguments.begin() + i + 1, arguments.end());
            break;
        }
        const ValueOption* taken = nullptr;
        std::string value;
        bool has_value = false;
        for (const ValueOption& option : kValueOptions) {
            const std::string name = option.name;
            if (arg == name) {
                taken = &option;
                if (i + 1 < arguments.size()) {
                    value = arguments[++i];
                    has_value = true;
                }
            } else if (arg.compare(0, name.size() + 1, name + "=") == 0) {
                taken = &option;
                value = arg.substr(name.size() + 1);
                has_value = !value.empty();
            }
            if (taken != nullptr) break;
        }
        if (taken != nullptr) {
            const std::string name = taken->name;
            if (!has_value) {
                parsed.error = "option " + name + " needs a value";
                return parsed;
            }
            // A value of the choice is held to the choice's own limits.
            if (!take_value(name, value, options) || !validate(options.choice).ok()) {
                parsed.error = "option " + name + ": '" + value + "' is not " + taken->expected;
                return parsed;
            }
            continue;
        }
        if (!arg.empty() && arg[0] == '-') {
            parsed.error = "unknown option " + arg;
            return parsed;
        }
        options.inputs.push_back(arg);
    }
    if (list && info) {
        parsed.error = "options --list and --info go not together";
        return parsed;
    }
    options.mode = list ? Mode::list : info ? Mode::info : Mode::convert;
    if (options.inputs.empty()) {
        parsed.error = "no input file";
    } else if (info && (options.inputs.size() > 1 || options.recursive)) {
        parsed.error = "option --info takes one input file";
    }
    return parsed;
}

}  // namespace veltrano::cli
