/*
 * Turns the argument list into Options or one error text, in a single pass from left to right.
 * Each argument is tried as a fixed option, then a switch, then an option with a value, and what
 * is left is an unknown option or an input. Values go from value_option, which finds them, to
 * value_problem, which has take_value store them and then validates the note choice. The first
 * error ends the pass, so the command may be half filled and counts only when the result is ok().
 * Rules about the line as a whole wait until every argument is read.
 */
#include "cli/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace veltrano::cli {
namespace {

// Six digits at most: any number parse_int takes fits an int.
constexpr int kAnyNumber = 999999;

// A whole decimal number, optionally signed, from `lowest` to `highest`.
bool parse_int(const std::string& text, int lowest, int highest, int& value, bool sign = false) {
    if (text.empty()) return false;
    std::size_t at = 0;
    if (sign && (text[0] == '-' || text[0] == '+')) at = 1;
    // A lone sign has no digits and is refused. Leading zeros count as digits, so "0000001" is
    // refused too; the limit of six keeps strtol from overflowing.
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
    // The split is at the first dash: "48-72" gives 48 and 72, while "-5-10" has an empty first
    // number and "1-2-3" a second one of "2-3", and both are refused.
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) return false;
    choice.has_range = true;
    return parse_int(text.substr(0, dash), 0, kAnyNumber, choice.range_low) &&
           parse_int(text.substr(dash + 1), 0, kAnyNumber, choice.range_high);
}

// The options that take a value, and what a bad one is told.
struct ValueOption {
    const char* name;
    // Ends the sentence "'VALUE' is not ..." in value_problem, so it has to read on from there.
    const char* expected;  // empty: any value
};
// Each name here needs its branch in take_value, which reads any name it does not test for as a
// range.
constexpr ValueOption kValueOptions[] = {
    {"--output-dir", ""},
    {"--jobs", "a number of files at once from 1 to 4096"},
    {"--report", ""},
    {kTracksPart.option, kTracksPart.expected},
    {kChannelsPart.option, kChannelsPart.expected},
    {kTransposePart.option, kTransposePart.expected},
    {kRangePart.option, kRangePart.expected},
};

bool take_value(const std::string& name, const std::string& value, BatchCommand& command) {
    NoteChoice& choice = command.options.run.choice;
    if (name == "--output-dir") {
        command.options.output_dir = value;
        command.has_output_dir = true;
        return true;
    }
    if (name == "--jobs") return parse_int(value, 1, 4096, command.options.jobs);
    if (name == "--report") {
        command.report_path = value;
        return true;
    }
    if (name == "--tracks") {
        // Given twice, the lists add up.
        std::vector<int> tracks;
        if (!choice.all_tracks) tracks = choice.tracks;
        // The list is read into a copy, so a bad one leaves the choice as it was.
        if (!parse_number_list(value, 0, NoteChoice::kHighestTrack, tracks)) return false;
        choice.all_tracks = false;
        choice.tracks = std::move(tracks);
        return true;
    }
    if (name == "--channels") {
        std::vector<int> channels;
        if (!parse_number_list(value, 1, 16, channels)) return false;
        // The mask for all channels stands for no choice yet, so the first list starts from an
        // empty mask and a later one adds to it.
        if (choice.channels == NoteChoice::kAllChannels) choice.channels = 0;
        // Channel n is bit n - 1: "1,10" sets bits 0 and 9, which makes 0x201.
        for (const int channel : channels)
            choice.channels = static_cast<std::uint16_t>(choice.channels | 1u << (channel - 1));
        return true;
    }
    // The limits are wide on purpose: validate() holds the shift to its real range, and
    // value_problem tells both kinds of failure in the same words.
    if (name == "--transpose")
        return parse_int(value, -kAnyNumber, kAnyNumber, choice.transpose, true);
    return parse_range(value, choice);
}

// The options that stand alone and set a part of the run; false for any other argument.
bool take_switch(const std::string& arg, BatchCommand& command) {
    if (arg == "--no-wait") {
        command.options.wait = false;
    } else if (arg == "--recursive") {
        command.recursive = true;
    } else if (arg == "--no-drums") {
        command.options.run.choice.skip_drums = true;
    } else if (arg == "--top-voice") {
        command.options.run.choice.top_voice = true;
    } else {
        return false;
    }
    return true;
}

// The option that takes a value which `arguments[i]` names, as "--name value" (`i` then
// moves to the value) or "--name=value", or null. `has_value` is false for a last
// "--name" and for "--name=" ("--name ''" gives the empty value).
const ValueOption* value_option(const std::vector<std::string>& arguments, std::size_t& i,
                                std::string& value, bool& has_value) {
    const std::string& arg = arguments[i];
    for (const ValueOption& option : kValueOptions) {
        const std::string name = option.name;
        if (arg == name) {
            // The next argument is the value whatever it looks like: "--report --info" names a
            // report file "--info". Moving `i` keeps the caller's loop from reading the value
            // again as an argument.
            if (i + 1 < arguments.size()) value = arguments[++i];
            // An empty folder name would be taken as the root folder.
            has_value = !value.empty();
            return &option;
        }
        // Comparing the "=" as well makes the whole name match: "--jobs=4" gives "4", while
        // "--jobsx=4" is not taken for --jobs.
        if (arg.compare(0, name.size() + 1, name + "=") == 0) {
            value = arg.substr(name.size() + 1);
            has_value = !value.empty();
            return &option;
        }
    }
    return nullptr;
}

// "" once `value` is taken into `command`, else the line that tells what is wrong.
std::string value_problem(const ValueOption& option, const std::string& value, bool has_value,
                          BatchCommand& command) {
    const std::string name = option.name;
    // This comes before take_value, which would store an empty folder or report name without
    // complaint.
    if (!has_value) return "option " + name + " needs a value";
    // A value of the choice is held to the choice's own limits.
    if (!take_value(name, value, command) || !validate(command.options.run.choice).ok())
        return "option " + name + ": '" + value + "' is not " + option.expected;
    return {};
}

// What is wrong with the line as a whole, once each argument was good; "" for nothing.
std::string line_problem(const BatchCommand& command, const WorkSpec* work, bool info) {
    if (work != nullptr && info)
        return "options " + std::string(work->option) + " and --info go not together";
    if (command.inputs.empty()) return "no input file";
    // main looks for a batch before it looks at the mode, so without this check --info with two
    // inputs would start a conversion batch.
    if (info && (command.inputs.size() > 1 || command.recursive))
        return "option --info takes one input file";
    return {};
}

}  // namespace

// The limits in this text are written by hand and must follow the code, such as channels 1 to 16
// in take_value.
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
    "  --output-dir DIR  where the work files or the listing go, made when missing\n"
    "  --no-wait         return without waiting for the sort to finish mdl1.tra\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "Two or more inputs, or --recursive, make a batch: each FILE goes into DIR/NAME/,\n"
    "NAME being its file name without the extension, with every option above.\n"
    "  --recursive       take the *.mid, *.midi and *.kar files of each FOLDER and below\n"
    "  --jobs N          run N files at once (default: the number of cores)\n"
    "  --report FILE.csv write one row per input: file, folder, status, message,\n"
    "                    notes written, commented, left out, length in ms, warnings\n"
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

// Adds the numbers of a list such as "0,2-4" to those already in `numbers`, and leaves them sorted
// and without duplicates. On a bad item it returns false with `numbers` untouched, since nothing
// is written before the whole text is read.
bool parse_number_list(const std::string& text, int lowest, int highest,
                       std::vector<int>& numbers) {
    // Ranges stay ranges until they are joined: a long list of wide ranges costs no more
    // than the numbers it names once.
    std::vector<std::pair<int, int>> ranges;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // For the last item `comma` is npos and substr stops at the end of the text. An empty text
        // or a comma at the end gives an empty item, which parse_int refuses.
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
        ranges.emplace_back(first, last);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Numbers from an earlier list join as ranges of one, so that the same merge orders them and
    // drops repeats.
    for (const int n : numbers)
        ranges.emplace_back(n, n);
    // The merge below looks only at the last number written, which is enough only when the ranges
    // come in order of their first number.
    std::sort(ranges.begin(), ranges.end());
    numbers.clear();
    for (const auto& [first, last] : ranges) {
        // Starts after what is already written: with 2-5 done, 4-7 adds only 6 and 7, and 3-4 adds
        // nothing as `from` is past its end.
        const int from = numbers.empty() ? first : std::max(first, numbers.back() + 1);
        for (int n = from; n <= last; ++n)
            numbers.push_back(n);
    }
    return true;
}

Parsed parse_options(const std::vector<std::string>& arguments) {
    Parsed parsed;
    Options& options = parsed.options;
    BatchCommand& command = options.command;
    // The default leaves has_output_dir false, so a batch still has to name its folder, even if it
    // is the current one.
    command.options.output_dir = ".";
    const WorkSpec* work = nullptr;
    bool info = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Help and version end the pass at once: what follows them is not checked, but an error
        // before them is told instead.
        if (arg == "--help" || arg == "-h") {
            options.mode = Mode::help;
            return parsed;
        }
        if (arg == "--version") {
            options.mode = Mode::version;
            return parsed;
        }
        if (const WorkSpec* asked = work_of_option(arg)) {
            // The same work option given twice is accepted; only two different ones clash.
            if (work != nullptr && work != asked) {
                parsed.error =
                    "options " + std::string(work->option) + " and " + arg + " go not together";
                return parsed;
            }
            work = asked;
            continue;
        }
        if (arg == "--info") {
            info = true;
            continue;
        }
        if (take_switch(arg, command)) continue;
        if (arg == "--") {
            // All that follows "--" is input, which lets a file name begin with a dash.
            command.inputs.insert(command.inputs.end(), arguments.begin() + i + 1, arguments.end());
            break;
        }
        std::string value;
        bool has_value = false;
        const ValueOption* taken = value_option(arguments, i, value, has_value);
        if (taken != nullptr) {
            parsed.error = value_problem(*taken, value, has_value, command);
            if (!parsed.ok()) return parsed;
            continue;
        }
        // A lone "-" counts as an unknown option, while an empty argument is kept as an input.
        if (!arg.empty() && arg[0] == '-') {
            parsed.error = "unknown option " + arg;
            return parsed;
        }
        command.inputs.push_back(arg);
    }
    parsed.error = line_problem(command, work, info);
    if (work != nullptr) command.options.work = work->work;
    if (info) options.mode = Mode::info;
    return parsed;
}

}  // namespace veltrano::cli
