// veltrano-convert's arguments: each option into the options struct, each bad value's
// message, and the program's exits and outputs with a choice and with --info.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/batch_report.h"
#include "cli/info_text.h"
#include "cli/options.h"
#include "converter/conversion.h"
#include "converter/event_listing.h"
#include "tests/support/cli_run.h"
#include "tests/support/midi_builder.h"
#include "tests/support/work_folder.h"

namespace veltrano {
namespace {

using namespace veltrano::test;
using cli::Mode;
using cli::parse_options;

// The one-argument exists throws when the path's status cannot be read, so such an error ends the
// test instead of passing for an absent file where a test expects none.
bool file_exists(const std::string& path) {
    return std::filesystem::exists(path);
}

TEST(CliOptions, EachOptionReachesTheStruct) {
    // A value is taken from the next argument or from after an equals sign, and both forms are
    // mixed here. The argument after --transpose is its value even though -12 begins with a dash.
    const cli::Parsed parsed = parse_options(
        {"--tracks", "0,2-4", "--channels=1,10-11", "--no-drums", "--top-voice", "--transpose",
         "-12", "--range", "36-96", "--output-dir", "out", "--no-wait", "song.mid"});
    // Nothing below is worth comparing if the parse failed, so this stops the test and prints the
    // parser's message.
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const BatchCommand& o = parsed.options.command;
    const NoteChoice& choice = o.options.run.choice;
    EXPECT_EQ(parsed.options.mode, Mode::run);
    EXPECT_EQ(o.options.work, Work::conversion);
    EXPECT_EQ(o.inputs, std::vector<std::string>{"song.mid"});
    EXPECT_EQ(o.options.output_dir, "out");
    EXPECT_TRUE(o.has_output_dir);
    EXPECT_FALSE(o.options.wait);
    EXPECT_FALSE(choice.all_tracks);
    EXPECT_EQ(choice.tracks, (std::vector<int>{0, 2, 3, 4}));
    // Channel n sits on bit n - 1, so 1,10-11 sets bits 0, 9 and 10: 1 + 512 + 1024 = 1537.
    EXPECT_EQ(choice.channels, 1 << 0 | 1 << 9 | 1 << 10);
    EXPECT_TRUE(choice.skip_drums);
    EXPECT_TRUE(choice.top_voice);
    EXPECT_EQ(choice.transpose, -12);
    EXPECT_TRUE(choice.has_range);
    EXPECT_EQ(choice.range_low, 36);
    EXPECT_EQ(choice.range_high, 96);

    // A plus sign before the number is accepted. Listing is still Mode::run and differs from a
    // conversion only in its Work value, while --info and --help have modes of their own.
    const cli::Options listed = parse_options({"--list", "--transpose=+5", "a.mid"}).options;
    EXPECT_EQ(listed.mode, Mode::run);
    EXPECT_EQ(listed.command.options.work, Work::listing);
    EXPECT_EQ(listed.command.options.run.choice.transpose, 5);
    EXPECT_EQ(listed.command.options.output_dir, ".");
    EXPECT_EQ(parse_options({"--info", "a.mid"}).options.mode, Mode::info);
    EXPECT_EQ(parse_options({"a.mid", "--help"}).options.mode, Mode::help);
    // A bare -- ends the options, so a file whose name begins with dashes can still be given as
    // input.
    EXPECT_EQ(parse_options({"--", "--odd-name.mid"}).options.command.inputs,
              std::vector<std::string>{"--odd-name.mid"});
    // No --output-dir is given here, so has_output_dir stays false. The flag is what tells a
    // folder the user chose from the default ".", which the path alone could not do.
    const BatchCommand batch =
        parse_options({"--recursive", "--jobs=3", "--report", "r.csv", "a", "b"}).options.command;
    EXPECT_TRUE(batch.recursive);
    EXPECT_EQ(batch.options.jobs, 3);
    EXPECT_EQ(batch.report_path, "r.csv");
    EXPECT_EQ(batch.inputs, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(batch.has_output_dir);
    // Without a choice option the choice is the default one.
    EXPECT_FALSE(parse_options({"a.mid"}).options.command.options.run.choice.chooses());
}

TEST(CliOptions, BadArgumentsNameTheOption) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    // Several rows sit just past a limit: track 65536, channels 0 and 17, transpose 128, key 128
    // and 0 jobs. The range 40-50 has both keys in bounds but fails on its width, as 50 - 40 = 10
    // and the least difference is 11. A missing value is tried with the option as the last
    // argument, since otherwise the next argument would be taken for it.
    const Case kCases[] = {
        {{"song.mid", "--output-dir"}, "option --output-dir needs a value"},
        {{"--output-dir=", "song.mid"}, "option --output-dir needs a value"},
        // Not the root folder.
        {{"--output-dir", "", "song.mid"}, "option --output-dir needs a value"},
        {{"song.mid", "--tracks"}, "option --tracks needs a value"},
        {{"song.mid", "--channels"}, "option --channels needs a value"},
        {{"song.mid", "--transpose"}, "option --transpose needs a value"},
        {{"song.mid", "--range"}, "option --range needs a value"},
        {{"--tracks", "1,,2", "song.mid"},
         "option --tracks: '1,,2' is not a list of track numbers from 0 to 65535, such as 0,2-4"},
        {{"--tracks", "4-2", "song.mid"},
         "option --tracks: '4-2' is not a list of track numbers from 0 to 65535, such as 0,2-4"},
        {{"--tracks", "65536", "song.mid"},
         "option --tracks: '65536' is not a list of track numbers from 0 to 65535, such as 0,2-4"},
        {{"--channels", "0", "song.mid"},
         "option --channels: '0' is not a list of channels from 1 to 16, such as 1,3-5"},
        {{"--channels", "17", "song.mid"},
         "option --channels: '17' is not a list of channels from 1 to 16, such as 1,3-5"},
        {{"--channels", "x", "song.mid"},
         "option --channels: 'x' is not a list of channels from 1 to 16, such as 1,3-5"},
        {{"--transpose", "128", "song.mid"},
         "option --transpose: '128' is not a number of semitones from -127 to 127"},
        {{"--transpose", "1.5", "song.mid"},
         "option --transpose: '1.5' is not a number of semitones from -127 to 127"},
        {{"--range", "40-50", "song.mid"},
         "option --range: '40-50' is not a key range LO-HI with 0 <= LO <= HI <= 127 and HI - "
         "LO >= 11"},
        {{"--range", "0-128", "song.mid"},
         "option --range: '0-128' is not a key range LO-HI with 0 <= LO <= HI <= 127 and HI - "
         "LO >= 11"},
        {{"--range", "60", "song.mid"},
         "option --range: '60' is not a key range LO-HI with 0 <= LO <= HI <= 127 and HI - LO "
         ">= 11"},
        {{"--frobnicate", "song.mid"}, "unknown option --frobnicate"},
        {{}, "no input file"},
        {{"--info", "a.mid", "b.mid"}, "option --info takes one input file"},
        {{"--jobs", "0", "a.mid", "b.mid"},
         "option --jobs: '0' is not a number of files at once from 1 to 4096"},
        {{"a.mid", "b.mid", "--report"}, "option --report needs a value"},
        {{"--list", "--info", "a.mid"}, "options --list and --info go not together"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        EXPECT_EQ(parse_options(c.arguments).error, c.error);
    }
}

// A band: a named melody track on channel 1 with a program, and a drum track.
Bytes band() {
    // There are 480 ticks to a quarter note and no tempo event, so the standard's default of 500
    // ms a quarter applies. The melody's two notes fill ticks 0-480. The second track plays keys
    // 36, 40 and 42 for 120 ticks each, the middle one on channel 2, so it is not purely drums.
    // Channels are counted from 0 in these calls, so 9 is the drum channel 10. Tests below rely on
    // the total of five notes and on these keys.
    return smf(1, 480,
               {track(meta(0, 0x03, "Melody") + event(0, {0xC0, 73}) + note_on(0, 72) +
                      note_off(240, 72) + note_on(0, 76) + note_off(240, 76) + end_of_track()),
                track(meta(0, 0x03, "Kit") + note_on(0, 36, 100, 9) + note_off(120, 36, 9) +
                      event(0, {0xC1, 33}) + note_on(0, 40, 64, 1) + note_off(120, 40, 1) +
                      note_on(0, 42, 100, 9) + note_off(120, 42, 9) + end_of_track())});
}

TEST(CommandLine, ChoiceOptionsShapeTheTableAndTheListing) {
    const WorkFolder folder;
    write_file(folder / "band.mid", band());
    // The blanks at both ends let the pieces be joined in any order without two arguments running
    // together, and the quotes keep a path with blanks in one piece.
    const std::string out = " --output-dir '" + folder.path() + "' ";
    const std::string input = " '" + (folder / "band.mid") + "'";
    struct Case {
        const char* options;
        NoteChoice choice;
    };
    // Each choice starts from the defaults and changes only the fields its option string should
    // set. The program's files are then compared with an in-memory conversion given the same
    // choice, so an option that is parsed but not passed on shows up as a difference.
    NoteChoice drums_out;
    drums_out.skip_drums = true;
    NoteChoice melody;
    melody.all_tracks = false;
    melody.tracks = {0};
    NoteChoice channel_2;
    // Channel 2 is bit 1, so the mask is 2.
    channel_2.channels = 1 << 1;
    NoteChoice top_transposed;
    top_transposed.top_voice = true;
    // With 60 added, the melody's 72 and 76 become 132 and 136, past the top key 127, while 36, 40
    // and 42 become 96, 100 and 102. The range 60-71 is the narrowest that --range accepts, as 71
    // - 60 = 11.
    top_transposed.transpose = 60;
    top_transposed.has_range = true;
    top_transposed.range_low = 60;
    top_transposed.range_high = 71;
    const Case kCases[] = {
        {"--no-drums", drums_out},
        {"--tracks 0", melody},
        {"--channels 2", channel_2},
        {"--top-voice --transpose 60 --range 60-71", top_transposed},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.options);
        const CliResult run = run_cli(folder, std::string(c.options) + out + input);
        // This must stop the test: all cases share one folder, so after a failed run RES_FILE.TXT
        // could still be the table of the case before.
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(read_file(folder / "RES_FILE.TXT"),
                  convert_in_memory(band(), nullptr, {}, c.choice).records);
        const CliResult listed = run_cli(folder, "--list " + std::string(c.options) + out + input);
        ASSERT_EQ(listed.exit_code, 0) << listed.err;
        // Both listings must hold a CR LF, because substr throws when find has come back with
        // npos.
        const std::string listing = read_file(folder / "##mdl.lst");
        const std::string expected = list_events_in_memory(band(), nullptr, {}, c.choice).listing;
        // Past the path line, which names the file.
        EXPECT_EQ(listing.substr(listing.find("\r\n")), expected.substr(expected.find("\r\n")));
    }
    // Adding 90 takes 72, 76, 40 and 42 to 162, 166, 130 and 132, all above 127. Only 36 stays, as
    // 126, so four notes are left out. Two of the five are drum notes that are shifted like the
    // others: were they not, the count would be three. Lost notes are a warning, so the exit code
    // stays 0.
    const CliResult warned = run_cli(folder, "--transpose 90" + out + input);
    EXPECT_EQ(warned.exit_code, 0);
    EXPECT_EQ(warned.err, "Transposed keys outside 0-127: 4 notes left out.\n");
}

TEST(CommandLine, BadValueExitsWith64NamingTheOption) {
    const WorkFolder folder;
    write_file(folder / "band.mid", band());
    const std::string input = " '" + (folder / "band.mid") + "'";
    for (const char* options :
         {"--output-dir", "--tracks", "--channels", "--transpose", "--range"}) {
        SCOPED_TRACE(options);
        // The option goes after the input file, because in front of it the file's path would be
        // taken as the value.
        const CliResult run = run_cli(folder, input + " " + options);
        EXPECT_EQ(run.exit_code, 64);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
                  "veltrano-convert: option " + std::string(options) + " needs a value");
    }
    // Both keys are valid, but 12 - 10 = 2 is under the least difference of 11.
    const CliResult bad = run_cli(folder, "--range 10-12" + input);
    EXPECT_EQ(bad.exit_code, 64);
    EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')),
              "veltrano-convert: option --range: '10-12' is not a key range LO-HI with 0 <= LO "
              "<= HI <= 127 and HI - LO >= 11");
    // This covers all six runs above, as they share the folder: none got as far as writing its
    // table.
    EXPECT_FALSE(file_exists(folder / "RES_FILE.TXT"));
}

// A usage error is its line and a pointer to the help, nothing more, so that it stays
// in sight.
TEST(CommandLine, UsageErrorIsOneLineAndThePointerToTheHelp) {
    const WorkFolder folder;
    write_file(folder / "band.mid", band());
    const std::string input = " '" + (folder / "band.mid") + "'";
    const struct {
        const char* arguments;
        const char* error;
    } kCases[] = {
        {"--bogus", "unknown option --bogus"},
        {"--tracks", "option --tracks needs a value"},
        {"--list --info", "options --list and --info go not together"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.arguments);
        const CliResult run = run_cli(folder, input + " " + c.arguments);
        EXPECT_EQ(run.exit_code, 64);
        // The whole of standard error is compared, not just its first line, so any extra text such
        // as the full help fails here.
        EXPECT_EQ(run.err, "veltrano-convert: " + std::string(c.error) +
                               "\nTry 'veltrano-convert --help'\n");
    }
}

// A choice that keeps no note writes its empty table, exits 0 and says why, on standard
// error and in the report's warnings column.
TEST(CommandLine, EmptyChoiceWritesItsTableAndSaysWhy) {
    const WorkFolder folder;
    write_file(folder / "band.mid", band());
    const std::string input = " '" + (folder / "band.mid") + "'";
    const std::string out = " --output-dir '" + folder.path() + "'";
    // In each row all five notes are left out, but for a different reason. Channel 10 holds just
    // the two drum notes, so --no-drums empties it. In the last row, channel 2 does have a note,
    // but in track 1, while track 0 plays on channel 1 alone. The messages also cover one missing
    // track against several, with 7-9 kept as a range.
    const struct {
        const char* choice;
        int left_out;
        const char* why;
    } kCases[] = {
        {"--tracks 12", 5, "track 12 is not in the file (tracks 0-1)"},
        {"--tracks 5,7-9", 5, "tracks 5, 7-9 are not in the file (tracks 0-1)"},
        {"--no-drums --channels 10", 5,
         "skipping the drums leaves out channel 10, the only chosen channel with notes"},
        {"--tracks 0 --channels 2,3", 5,
         "the chosen channels have no notes in the chosen tracks (their notes are on "
         "channel 1)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.choice);
        const CliResult run = run_cli(
            folder, std::string(c.choice) + out + " --report '" + (folder / "r.csv") + "'" + input);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        const std::string warning = "The choice keeps no note: " + std::string(c.why) + ".";
        EXPECT_EQ(run.err, warning + "\n");
        // An empty table is not an empty file: the closing record and the track line are still
        // there.
        EXPECT_EQ(read_file(folder / "mdl1.tra"), kClosingCrLf + kTrackLineCrLf);
        const std::string report = read_file(folder / "r.csv");
        // The text after the header line must be exactly one row, although every case writes to
        // the same r.csv, so a report replaces the one before it. The warning passes through
        // csv_field because some of these texts hold commas, which would otherwise split the
        // column.
        EXPECT_EQ(report.substr(report.find("\r\n") + 2),
                  folder / "band.mid" + "," + folder.path() + "/,0,,0,0," +
                      std::to_string(c.left_out) + ",0," + csv_field(warning) + "\r\n");
    }
    // A choice that keeps notes warns of nothing.
    const CliResult kept = run_cli(folder, "--no-drums" + out + input);
    EXPECT_EQ(kept.exit_code, 0);
    EXPECT_EQ(kept.err, "");
}

// A missing output folder is made with its parents; a file in its way fails with 11.
TEST(CommandLine, MissingOutputFolderIsMadeWithItsParents) {
    const WorkFolder folder;
    write_file(folder / "band.mid", band());
    const std::string input = " '" + (folder / "band.mid") + "'";
    const CliResult made =
        run_cli(folder, "--output-dir '" + (folder / "new/deeper") + "'" + input);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    EXPECT_TRUE(file_exists(folder / "new/deeper/mdl1.tra"));
    // The path leads through band.mid, a regular file, so the folder cannot be made and the
    // system's own reason ends the message.
    const CliResult blocked =
        run_cli(folder, "--output-dir '" + (folder / "band.mid/x") + "'" + input);
    EXPECT_EQ(blocked.exit_code, 11);
    EXPECT_EQ(blocked.err,
              "Cannot write file: " + (folder / "band.mid/x") + " (Not a directory)\n");
}

TEST(CommandLine, InfoPrintsATrackPerLineAndWritesNoFile) {
    const WorkFolder folder;
    write_file(folder / "band.mid", band());
    const CliResult run = run_cli(
        folder, "--info --output-dir '" + folder.path() + "' '" + (folder / "band.mid") + "'");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Times are cut, not rounded, to hundredths: the second track ends at tick 360, which is 375
    // ms and prints as 0:00.37. Key 60 is C4, so 72 is C5. Each note starts on the tick where the
    // one before ends, and that does not count as sounding together. Programs are numbered from 0,
    // so 73 is the Flute.
    EXPECT_EQ(
        run.out,
        "track 0 \"Melody\": 2 notes, keys 72-76 (C5-E5), one at a time, 0:00.00-0:00.50; ch 1 "
        "Flute (2 notes)\n"
        "track 1 \"Kit\": 3 notes, keys 36-42 (C2-F#2), one at a time, 0:00.00-0:00.37; ch 2 "
        "Electric Bass (finger) (1 note), ch 10 drums (2 notes)\n");
    EXPECT_FALSE(file_exists(folder / "RES_FILE.TXT"));
    EXPECT_FALSE(file_exists(folder / "##mdl.lst"));

    // With a choice, what the choice keeps.
    const CliResult chosen = run_cli(folder, "--info --no-drums '" + (folder / "band.mid") + "'");
    EXPECT_EQ(chosen.exit_code, 0) << chosen.err;
    // Only key 40 on channel 2 is left of this track. It lasts from tick 120 to 240, or 125 to 250
    // ms, and the track's times now start there. The track keeps its number 1.
    EXPECT_EQ(chosen.out.substr(chosen.out.find('\n') + 1),
              "track 1 \"Kit\": 1 note, keys 40-40 (E2-E2), one at a time, 0:00.12-0:00.25; ch 2 "
              "Electric Bass (finger) (1 note)\n");

    // A cut file: the tracks read before the cut, then the run's status.
    const Bytes whole = band();
    // The ten bytes come off the end of the second track, so the first one is still whole and can
    // be reported.
    write_file(folder / "cut.mid", whole.substr(0, whole.size() - 10));
    const CliResult cut = run_cli(folder, "--info '" + (folder / "cut.mid") + "'");
    EXPECT_EQ(cut.exit_code, 1);
    EXPECT_EQ(
        cut.out.substr(0, cut.out.find('\n') + 1),
        "track 0 \"Melody\": 2 notes, keys 72-76 (C5-E5), one at a time, 0:00.00-0:00.50; ch 1 "
        "Flute (2 notes)\n");
    EXPECT_EQ(cut.err.substr(0, cut.err.find('\r')), "*** Midifile corrupt, unexpected EOF.");
}

TEST(CliOptions, InfoLinesEscapeNamesAndCountNotes) {
    FileInfo info;
    TrackInfo empty;
    empty.index = 0;
    // The blank after \xE9 ends the hex escape in the source. In the output, the byte outside
    // ASCII and the quotes each become \x with two hex digits, so the name cannot close its own
    // quotes early: \x221 is a quote followed by the digit 1.
    empty.name = "Caf\xE9 \"1\"";
    TrackInfo one;
    one.index = 1;
    one.notes = 1234;
    one.lowest_key = one.highest_key = 60;
    one.most_at_once = 2;
    one.first_start_ms = 1000;
    // 3,723,000 ms is 1 h 2 min 3 s. An hours field appears only when needed: the start, 1000 ms,
    // prints as 0:01.00 and this one as 1:02:03.00.
    one.last_end_ms = 3723000;
    // Each entry is a channel counted from 1, its program and its notes, here 1233 + 1 = 1234.
    // Channel 10 prints as drums whatever its program, so the 0 does not show.
    one.channels = {{3, 127, 1233}, {10, 0, 1}};
    info.tracks = {empty, one};
    EXPECT_EQ(cli::info_lines(info),
              "track 0 \"Caf\\xE9 \\x221\\x22\": no notes\n"
              "track 1: 1,234 notes, keys 60-60 (C4-C4), up to 2 at once, 0:01.00-1:02:03.00; ch 3 "
              "Gunshot (1,233 notes), ch 10 drums (1 note)\n");
}

}  // namespace
}  // namespace veltrano
