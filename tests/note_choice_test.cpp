// The choice of notes: the table is the one of a file that held only the chosen notes,
// top voice keeps the highest key of every time field, the range folds by octaves, and
// the listing, the roll's notes and the track information show what is out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "converter/conversion.h"
#include "converter/count_text.h"
#include "converter/event_listing.h"
#include "converter/midi_names.h"
#include "converter/note_filter.h"
#include "converter/note_spill.h"
#include "converter/track_info.h"
#include "job/preview_job.h"
#include "tests/support/choice_check.h"
#include "tests/support/disk_run.h"
#include "tests/support/examples.h"
#include "tests/support/midi_builder.h"
#include "tests/support/note_strip.h"
#include "tests/support/table.h"
#include "tests/support/work_folder.h"

namespace veltrano {
namespace {

using namespace veltrano::test;

// Names come in the order the directory iterator gives, which the standard leaves open. A caller
// that expects more than one file would have to sort them before comparing.
std::vector<std::string> list_folder(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    return names;
}

// mdl1.tra of a record file: the lines ordered by their text from column 6 on.
std::string sorted(const std::string& records) {
    // getline removes the '\n' but keeps a '\r' before it, so putting "\n" back restores CRLF
    // lines byte for byte.
    std::vector<std::string> lines;
    std::istringstream in(records);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line + "\n");
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        // compare throws when its start lies past the end of the string, so the start is held to
        // the line's length; a line shorter than five characters then compares as empty text.
        return a.compare(std::min<std::size_t>(5, a.size()), std::string::npos, b,
                         std::min<std::size_t>(5, b.size()), std::string::npos) < 0;
    });
    std::string out;
    for (const std::string& line : lines)
        out += line;
    return out;
}

// The list counts only once all_tracks is cleared. An empty list with all_tracks false is a choice
// of no track at all, not of every track.
NoteChoice tracks(std::vector<int> chosen) {
    NoteChoice choice;
    choice.all_tracks = false;
    choice.tracks = std::move(chosen);
    return choice;
}
// Bit 0 of the mask stands for channel 1, so channel 10 is 1 << 9. The masks in this file are
// written as shifts by the channel number less one.
NoteChoice channels(std::uint16_t mask) {
    NoteChoice choice;
    choice.channels = mask;
    return choice;
}
NoteChoice no_drums() {
    NoteChoice choice;
    choice.skip_drums = true;
    return choice;
}
NoteChoice transpose(int semitones) {
    NoteChoice choice;
    choice.transpose = semitones;
    return choice;
}
// Both limits belong to the range, and they apply to keys after transposing: range(-20, 40, 60)
// first takes 59 to 39 and then folds it up to 51.
NoteChoice range(int transposed, int low, int high) {
    NoteChoice choice = transpose(transposed);
    choice.has_range = true;
    choice.range_low = low;
    choice.range_high = high;
    return choice;
}
// Takes a finished choice and adds the flag, so it can be laid over the other helpers, as in
// top_voice(range(0, 48, 59)) or top_voice(no_drums()).
NoteChoice top_voice(NoteChoice choice = {}) {
    choice.top_voice = true;
    return choice;
}

// A tempo track, a melody on channel 1 and an accompaniment on channels 2 and 10 whose
// notes end between the melody's: leaving either out changes the comment marks of the
// other.
Bytes arrangement() {
    // The tempo change at tick 960 falls inside the music: up to there 480 ticks last 400 ms,
    // after it 600 ms. Tick 1440 is therefore at 800 + 600 = 1400 ms. A choice that leaves out
    // chunk 0 must still keep these tempos, or the time fields of the other tracks would move.
    const Bytes tempo_track = track(tempo(0, 400000) + tempo(960, 600000) + end_of_track());
    // The times passed to the builders are deltas from the event before. The four notes run over
    // ticks 0-480, 480-720, 960-1440 and 1440-2400.
    const Bytes melody =
        track(meta(0, 0x03, "Melody") + note_on(0, 72) + note_off(480, 72) + note_on(0, 74) +
              note_off(240, 74) + note_on(240, 76) + note_off(480, 76) + note_on(0, 77) +
              note_off(960, 77) + end_of_track());
    // The builders count channels from 0, so 1 and 9 are the channels 2 and 10 of the tests'
    // reports. Channel 2 holds 48 (0-840), 52 (240-840), 60 (1200-1700) and 55 (1200-1710); the
    // drums are 36 (0-120) and 38 (840-900). With the melody that makes ten notes, the sum behind
    // the counts in several tests.
    const Bytes band = track(meta(0, 0x03, "Band") + note_on(0, 48, 64, 1) + note_on(0, 36, 90, 9) +
                             note_off(120, 36, 9) + note_on(120, 52, 64, 1) + note_off(600, 48, 1) +
                             note_off(0, 52, 1) + note_on(0, 38, 90, 9) + note_off(60, 38, 9) +
                             note_on(300, 55, 64, 1) + note_on(0, 60, 64, 1) +
                             note_off(500, 60, 1) + note_off(10, 55, 1) + end_of_track());
    // The place in this list is the track number a choice uses: 0 the tempos, 1 the melody, 2 the
    // band.
    return smf(1, 480, {tempo_track, melody, band});
}

// The file the choice should act as: its left-out notes' events removed, keys shifted.
Bytes as_chosen(const Bytes& file, const NoteChoice& choice) {
    // A second, plain statement of the filter's rules to hold the converter against. The callback
    // returns the key to write, or -1 to drop the note's events. It knows nothing of ranges or top
    // voice, so a choice with either of those cannot be checked through it.
    return rewrite_notes(file, [&choice](int chunk, int channel, int key) {
        const bool track_in =
            choice.all_tracks ||
            std::find(choice.tracks.begin(), choice.tracks.end(), chunk) != choice.tracks.end();
        // The shift binds tighter than the &, so this tests one bit: for channel 10 the mask moves
        // down by 9 and its lowest bit is read. channel counts from 1 here.
        const bool channel_in = (choice.channels >> (channel - 1) & 1) != 0;
        const bool drums_out = choice.skip_drums && channel == 10;
        // With transpose -50, key 48 becomes -2 and is dropped, while 52 becomes 2 and stays.
        const int shifted = key + choice.transpose;
        if (!track_in || !channel_in || drums_out || shifted < 0 || shifted > 127) return -1;
        return shifted;
    });
}

// Three conversions per case: the file as it is, the file with the choice, and the file rewritten
// by as_chosen without a choice. The last two must agree in their records and counts, so the
// comment marks have to be worked out from the chosen notes alone and not from the full file.
TEST(NoteChoice, TableIsTheOneOfTheFileWithOnlyTheChosenNotes) {
    struct Case {
        const char* name;
        Bytes file;
        NoteChoice choice;
    };
    // The choices combine tracks, channels, drums and transposing, which are the parts as_chosen
    // models. tracks({7}) names a chunk the arrangement lacks: nothing is written, yet the run
    // must still end with status 0.
    const Case kCases[] = {
        {"melody track", arrangement(), tracks({1})},
        {"band track", arrangement(), tracks({0, 2})},
        {"no track of the file", arrangement(), tracks({7})},
        {"channel 2", arrangement(), channels(1 << 1)},
        {"channels 1 and 10", arrangement(), channels(1 << 0 | 1 << 9)},
        {"no drums", arrangement(), no_drums()},
        {"up a fifth", arrangement(), transpose(7)},
        {"down past key 0", arrangement(), transpose(-50)},
        {"band without drums, down an octave", arrangement(),
         [] {
             // A lambda called on the spot, since the helpers set one part each. Of the band this
             // leaves the channel 2 notes 48, 52, 55 and 60, written as 36, 40, 43 and 48.
             NoteChoice choice = tracks({2});
             choice.skip_drums = true;
             choice.transpose = -12;
             return choice;
         }()},
        {"tune: second track", read_file(test::example("tune_format1.mid")), tracks({1})},
        {"tune: up past key 127", read_file(test::example("tune_format1.mid")), transpose(60)},
        {"running status: channel 1", read_file(test::example("running_status_format0.mid")),
         channels(1)},
        {"running status: no drums, up 3", read_file(test::example("running_status_format0.mid")),
         [] {
             NoteChoice choice = no_drums();
             choice.transpose = 3;
             return choice;
         }()},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The run without a choice supplies the full count of notes for the sum at the end of the
        // loop.
        const MemoryConversion whole = convert_in_memory(c.file);
        const MemoryConversion chosen = convert_in_memory(c.file, nullptr, {}, c.choice);
        const MemoryConversion expected = convert_in_memory(as_chosen(c.file, c.choice));
        // Stops here if the rewritten file itself does not convert; comparing the chosen run with
        // a failed one would prove nothing.
        ASSERT_EQ(expected.result.status_code(), 0) << expected.result.message;
        EXPECT_EQ(chosen.result.status_code(), 0) << chosen.result.message;
        EXPECT_EQ(chosen.records, expected.records);
        EXPECT_EQ(sorted(chosen.records), sorted(expected.records));
        EXPECT_EQ(chosen.result.notes_written, expected.result.notes_written);
        EXPECT_EQ(chosen.result.commented_records, expected.result.commented_records);
        // A note is counted either as written or as left out, and none may be lost between the
        // two. For the melody of the arrangement that is 4 + 6 = 10.
        EXPECT_EQ(chosen.result.notes_written + chosen.result.notes_left_out,
                  whole.result.notes_written);
    }
    // The fixture is one where leaving notes out changes the marks.
    EXPECT_NE(convert_in_memory(arrangement(), nullptr, {}, tracks({1})).result.commented_records,
              convert_in_memory(arrangement()).result.commented_records);
}

// The same comparison through the files of a real run: the unsorted table RES_FILE.TXT and the
// sorted one, mdl1.tra.
TEST(NoteChoice, RunOnDiskSortsTheTableOfTheFileWithOnlyTheChosenNotes) {
    NoteChoice choice = tracks({1, 2});
    choice.skip_drums = true;
    choice.transpose = 5;
    const WorkFolder folder;
    // Both runs use the same output names, so each gets a folder of its own; in one folder the
    // second would meet the first one's files.
    make_folder(folder / "chosen");
    make_folder(folder / "stripped");
    write_file(folder / "band.mid", arrangement());
    write_file(folder / "stripped.mid", as_chosen(arrangement(), choice));
    SilentObserver silent;
    RunOptions options;
    options.choice = choice;
    const DiskRun chosen = run_into(folder / "chosen", folder / "band.mid", silent, options);
    const DiskRun stripped = run_into(folder / "stripped", folder / "stripped.mid", silent);
    ASSERT_EQ(chosen.result.status_code(), 0) << chosen.result.message;
    ASSERT_EQ(stripped.result.status_code(), 0) << stripped.result.message;
    EXPECT_EQ(read_file(folder / "chosen/RES_FILE.TXT"),
              read_file(folder / "stripped/RES_FILE.TXT"));
    EXPECT_EQ(read_file(folder / "chosen/mdl1.tra"), read_file(folder / "stripped/mdl1.tra"));
    // Equal files in the two folders would not show that the sorting was right, so the sorted file
    // is also compared with this test's own ordering of the unsorted one.
    EXPECT_EQ(sorted(read_file(folder / "chosen/RES_FILE.TXT")),
              read_file(folder / "chosen/mdl1.tra"));
}

TEST(NoteChoice, DefaultChoiceWritesWhatARunWithoutOneWrites) {
    for (const Bytes& file : {arrangement(), read_file(test::example("tune_format1.mid"))}) {
        // tracks() clears all_tracks, so the list really is looked up for each note. Chunks 0 to 2
        // must cover the notes of both files, or the count of left-out notes below would not be 0.
        NoteChoice every_track = tracks({0, 1, 2});
        const MemoryConversion plain = convert_in_memory(file);
        EXPECT_EQ(convert_in_memory(file, nullptr, {}, NoteChoice{}).records, plain.records);
        // Choosing every track goes the chosen way and must come out the same.
        const MemoryConversion all = convert_in_memory(file, nullptr, {}, every_track);
        EXPECT_EQ(all.records, plain.records);
        EXPECT_EQ(all.result.notes_left_out, 0);
    }
}

// Three notes of one chord, struck together after an earlier note; they end in `order`.
Bytes chord_ending(const std::vector<int>& order) {
    // Key 40 ends at tick 240 and the chord starts at 480, which at the default tempo is 500 ms,
    // field 00050. The highest key, 67, is struck between the other two, so neither the first nor
    // the last note struck is the right answer.
    Bytes body =
        note_on(0, 40) + note_off(240, 40) + note_on(240, 60) + note_on(0, 67) + note_on(0, 64);
    // The first note ends 480 ticks after the chord starts and the others 10 ticks apart: ticks
    // 960, 970 and 980. Different end times fix the order of the records, since a note is written
    // when it ends.
    for (std::size_t i = 0; i < order.size(); ++i)
        body += note_off(i == 0 ? 480 : 10, order[i]);
    return smf(0, 480, {track(body + end_of_track())});
}

TEST(NoteChoice, ValidateHoldsEveryPartToItsLimitsInTheCommandLinesWords) {
    struct Case {
        NoteChoice choice;
        const char* message;  // "" for a good choice
    };
    // 40 to 51 is the narrowest range allowed. Its twelve keys hold each note name once, so any
    // key can be brought into it by octaves.
    NoteChoice wide_range;
    wide_range.has_range = true;
    wide_range.range_low = 40;
    wide_range.range_high = 51;
    // One key less: 50 - 40 = 10, below the 11 required. With eleven keys, one note name would
    // have no place to fold to.
    NoteChoice narrow_range = wide_range;
    narrow_range.range_high = 50;
    NoteChoice high_range = wide_range;
    high_range.range_high = 128;
    NoteChoice unused_range;  // limits of a range not asked for do not count
    unused_range.range_low = 90;
    unused_range.range_high = 80;
    NoteChoice up;
    up.transpose = 127;
    NoteChoice too_far = up;
    too_far.transpose = -128;
    // kHighestTrack itself is still a good number; the case with 65536 below is the first one past
    // it.
    const NoteChoice last_track = tracks({0, NoteChoice::kHighestTrack});
    // For a list of tracks the message quotes the number at fault and not the whole list: {3,
    // 65536} is reported as '65536'.
    const Case cases[] = {
        {NoteChoice{}, ""},
        {wide_range, ""},
        {unused_range, ""},
        {up, ""},
        {last_track, ""},
        {tracks({}), ""},
        {narrow_range,
         "option --range: '40-50' is not a key range LO-HI with 0 <= LO <= HI <= 127 and HI - LO "
         ">= 11"},
        {high_range,
         "option --range: '40-128' is not a key range LO-HI with 0 <= LO <= HI <= 127 and HI - LO "
         ">= 11"},
        {too_far, "option --transpose: '-128' is not a number of semitones from -127 to 127"},
        {tracks({3, 65536}),
         "option --tracks: '65536' is not a list of track numbers from 0 to 65535, such as 0,2-4"},
        {tracks({-1}),
         "option --tracks: '-1' is not a list of track numbers from 0 to 65535, such as 0,2-4"},
    };
    for (const Case& c : cases) {
        const ChoiceCheck check = validate(c.choice);
        // An empty expected message stands for a choice that passes, so ok() has to be true in
        // exactly those cases.
        EXPECT_EQ(check.ok(), c.message[0] == 0) << c.message;
        EXPECT_EQ(check.message(), c.message);
    }
    // A caller may pass the text as it was typed, and the message then quotes that, here with its
    // spaces, in place of the '40-50' made from the numbers.
    EXPECT_EQ(validate(narrow_range).message("40 - 50"),
              "option --range: '40 - 50' is not a key range LO-HI with 0 <= LO <= HI <= 127 and HI "
              "- LO >= 11");
}

TEST(NoteChoice, EqualWhenEveryPartIsEqual) {
    // Each call builds a new choice with a track list of its own, so equality has to compare the
    // lists' contents.
    const auto make = [] {
        NoteChoice c = tracks({1, 2});
        c.channels = 3;
        c.skip_drums = true;
        c.transpose = 2;
        c.has_range = true;
        c.range_low = 20;
        c.range_high = 40;
        c.top_voice = true;
        return c;
    };
    const NoteChoice a = make();
    const NoteChoice copy = a;
    EXPECT_EQ(a, make());
    EXPECT_FALSE(a != make());
    EXPECT_EQ(copy, a);
    EXPECT_NE(a, NoteChoice{});
    // Copies a and alters one part. If a part were missing from the comparison, the line below
    // that changes it would fail and so name it. The lambdas capture nothing, which lets them
    // convert to the plain function pointer.
    const auto changed = [&a](void (*change)(NoteChoice&)) {
        NoteChoice b = a;
        change(b);
        return b;
    };
    // The track list stays {1, 2} here; the flag alone must make the two choices differ.
    EXPECT_NE(a, changed([](NoteChoice& c) { c.all_tracks = true; }));
    EXPECT_NE(a, changed([](NoteChoice& c) { c.tracks = {1}; }));
    EXPECT_NE(a, changed([](NoteChoice& c) { c.channels = 1; }));
    EXPECT_NE(a, changed([](NoteChoice& c) { c.skip_drums = false; }));
    EXPECT_NE(a, changed([](NoteChoice& c) { c.transpose = 3; }));
    EXPECT_NE(a, changed([](NoteChoice& c) { c.has_range = false; }));
    // has_range is true in a, so these two change limits that are in force. Nothing here settles
    // how limits compare when no range is asked for.
    EXPECT_NE(a, changed([](NoteChoice& c) { c.range_low = 21; }));
    EXPECT_NE(a, changed([](NoteChoice& c) { c.range_high = 41; }));
    EXPECT_NE(a, changed([](NoteChoice& c) { c.top_voice = false; }));
}

TEST(TopVoice, ChordEndingInAnyOrderKeepsItsHighestKeyPlain) {
    // next_permutation goes through all six orders only from the sorted one, and the do-while runs
    // that first order before asking for the next.
    std::vector<int> order = {60, 64, 67};
    do {
        SCOPED_TRACE(::testing::PrintToString(order));
        const MemoryConversion run =
            convert_in_memory(chord_ending(order), nullptr, {}, top_voice());
        // Key 40 is alone in its field and so stays plain. The chord's records follow in the order
        // the notes end, and whichever place 67 takes, it is the one without a comment mark.
        std::vector<std::string> records = {record("00000", 40)};
        for (const int key : order)
            records.push_back(record("00050", key, key != 67));
        EXPECT_EQ(run.records, table(records));
        EXPECT_EQ(run.result.commented_records, 2);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(TopVoice, FieldsAsWritten) {
    struct Case {
        const char* name;
        Bytes file;
        NoteChoice choice;
        std::vector<std::string> records;
    };
    // One ms per tick: division 1000, a second per quarter note.
    const auto ms_file = [](const std::vector<Bytes>& tracks) {
        // The tempo goes in front of the first body with delta 0, so it moves none of that body's
        // times; the other tracks follow the same tempo.
        Bytes first = tempo(0, 1000000) + tracks[0];
        std::vector<Bytes> all = {track(first)};
        for (std::size_t i = 1; i < tracks.size(); ++i)
            all.push_back(track(tracks[i]));
        return smf(1, 1000, all);
    };
    // Fields are cut to hundredths of a second: 1005 ms gives 00100, not 00101. In the case of two
    // tracks, the 72 of the first track is written first but loses to a 79 in the second, so no
    // mark is final until the last track has been read. The wrap comes after 100,000 hundredths,
    // which takes 1,005,000 ms back to 00500. In the folding case 70 becomes 58 and 59 stays.
    const Case kCases[] = {
        // 1000 and 1005 ms share the field 00100; the first of the two written is plain.
        {"repeated key",
         ms_file({note_on(1000, 60) + note_off(2, 60) + note_on(3, 60) + note_off(2, 60) +
                  end_of_track()}),
         top_voice(),
         {record("00100", 60), record("00100", 60, true)}},
        {"one field, two tracks",
         ms_file({note_on(500, 72) + note_off(100, 72) + end_of_track(),
                  note_on(500, 60) + note_on(5, 79) + note_off(45, 60) + note_off(10, 79) +
                      end_of_track()}),
         top_voice(),
         {record("00050", 72, true), record("00050", 60, true), record("00050", 79)}},
        // 5,000 ms and 1,005,000 ms both write 00500: one plain record for the two.
        {"wraps past 999.99 s",
         ms_file({note_on(5000, 50) + note_off(10, 50) + note_on(999990, 62) + note_off(10, 62) +
                  end_of_track()}),
         top_voice(),
         {record("00500", 50, true), record("00500", 62)}},
        // The key compared is the one written: folded into the range, 70 is below 59.
        {"keys as folded",
         ms_file({note_on(100, 70) + note_on(0, 59) + note_off(5, 70) + note_off(0, 59) +
                  end_of_track()}),
         top_voice(range(0, 48, 59)),
         {record("00010", 58, true), record("00010", 59)}},
        // Left-out notes are no candidates: the drum is higher but not in the table.
        {"left-out note",
         ms_file({note_on(100, 60) + note_on(0, 80, 64, 9) + note_off(5, 80, 9) + note_off(0, 60) +
                  end_of_track()}),
         top_voice(no_drums()),
         {record("00010", 60)}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const MemoryConversion run = convert_in_memory(c.file, nullptr, {}, c.choice);
        EXPECT_EQ(run.result.status_code(), 0) << run.result.message;
        EXPECT_EQ(run.records, table(c.records));
    }
}

// A failing file must fail in the same way with the choice as without it, and the notes finished
// before the fault still get their marks.
TEST(TopVoice, BrokenFileFailsAsWithoutAChoiceAndKeepsWhatWasWritten) {
    const Bytes whole = chord_ending({60, 64, 67});
    // Cut inside the last note-off: the records before it are written, then the end. Of
    // the notes read, 64 is the highest of its field.
    const Bytes cut = whole.substr(0, whole.size() - 5);
    const MemoryConversion plain = convert_in_memory(cut);
    const MemoryConversion chosen = convert_in_memory(cut, nullptr, {}, top_voice());
    // Without this check the two runs could agree by both succeeding, and the test would show
    // nothing about broken files.
    ASSERT_NE(plain.result.status_code(), 0);
    EXPECT_EQ(chosen.result.status_code(), plain.result.status_code());
    EXPECT_EQ(chosen.result.message, plain.result.message);
    EXPECT_EQ(chosen.records, kTrackLineCrLf + record("00000", 40) + record("00050", 60, true) +
                                  record("00050", 64));
}

// Top voice works in two steps, reading the notes and then writing them, and the observer must see
// one bar that runs through both.
TEST(TopVoice, BothHalvesShareOneProgressBar) {
    Bytes body;
    // Each round adds two notes struck together, so 3000 rounds give 6000 notes. The moving key
    // stays within 60 to 71 and never meets the fixed 72, so no key is struck again while it
    // sounds.
    for (int i = 0; i < 3000; ++i)
        body +=
            note_on(0, 60 + i % 12) + note_on(0, 72) + note_off(10, 60 + i % 12) + note_off(0, 72);
    const Bytes file = smf(0, 480, {track(body + end_of_track())});
    // Keeps the values in the order they arrive, as the checks are about their order and their
    // number.
    class Values final : public RunObserver {
      public:
        void set_progress_maximum(float maximum) override { maxima.push_back(maximum); }
        void set_progress_value(float value) override { values.push_back(value); }
        std::vector<float> maxima;
        std::vector<float> values;
    };
    // Read once, its notes kept (in blocks of 1000), or twice for a view of the notes.
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "read twice" : "read once");
        Values seen;
        NoteLog log;
        // Blocks of 1000 notes turn the 6000 notes into six blocks, the number the last check of
        // the loop counts on. Log and spill are new in each round, so nothing is carried over from
        // the first.
        MemorySpill spill(1000);
        DecodeOptions options;
        options.spill = &spill;
        // Passing a note observer is what makes the converter read the file twice; with null it
        // keeps the notes in the spill and reads once.
        ASSERT_TRUE(convert_in_memory(file, &seen, options, top_voice(), twice ? &log : nullptr)
                        .result.ok());
        const float maximum = static_cast<float>(file.size() + 101);
        // One entry in the list: the maximum is set a single time and not again when the writing
        // starts.
        EXPECT_EQ(seen.maxima, std::vector<float>{maximum});
        ASSERT_GT(seen.values.size(), 4u);
        // less_equal makes equal neighbours count as out of order, so a value may neither fall nor
        // repeat.
        EXPECT_TRUE(
            std::is_sorted(seen.values.begin(), seen.values.end(), std::less_equal<float>()))
            << "the bar went back";
        EXPECT_LT(seen.values.front(), maximum / 10);
        EXPECT_GT(seen.values.back(), maximum * 0.9f);
        EXPECT_LE(seen.values.back(), maximum);
        // Half way: the reading ends below the middle, the writing starts above it, a
        // value a load or a block of notes.
        const auto first_half = std::count_if(seen.values.begin(), seen.values.end(),
                                              [&](float v) { return v <= maximum / 2; });
        const long second_half = static_cast<long>(seen.values.size()) - first_half;
        // Read twice, both halves report once a load and so equally often. Read once, the second
        // half reports once a block: 6000 / 1000 = 6.
        EXPECT_EQ(second_half, twice ? first_half : 6);
    }
}

TEST(Range, FoldsByOctavesAtBothEnds) {
    struct Case {
        const char* name;
        NoteChoice choice;
        std::vector<int> keys;  // written, in the order the file's keys 10, 59, 60, 127 end
    };
    // A key moves by as few octaves as bring it inside. In the second case 127 - 20 = 107 comes
    // down to 59 and stops, though 47 would fit as well. In the third, 127 + 30 = 157 passes 145
    // and 133 and stops at 121. In the last, 10 - 127 = -117 goes up ten octaves to 3.
    const Case kCases[] = {
        {"one octave wide", range(0, 48, 59), {58, 59, 48, 55}},
        {"transposed, then folded", range(-20, 40, 60), {50, 51, 40, 59}},
        {"transposed out of 0-127, folded back", range(30, 0, 127), {40, 89, 90, 121}},
        {"lowest octave", range(-127, 0, 11), {3, 4, 5, 0}},
    };
    // Each note lasts 10 ticks, about 10.4 ms, so the four starts fall in the fields 00000 to
    // 00003.
    const Bytes file = smf(0, 480,
                           {track(note_on(0, 10) + note_off(10, 10) + note_on(0, 59) +
                                  note_off(10, 59) + note_on(0, 60) + note_off(10, 60) +
                                  note_on(0, 127) + note_off(10, 127) + end_of_track())});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const MemoryConversion run = convert_in_memory(file, nullptr, {}, c.choice);
        EXPECT_EQ(run.result.status_code(), 0);
        // With a range, a key transposed past 0-127 is folded and not dropped, so there is nothing
        // to warn of.
        EXPECT_EQ(run.result.warning, "");
        EXPECT_EQ(run.records, table({record("00000", c.keys[0]), record("00001", c.keys[1]),
                                      record("00002", c.keys[2]), record("00003", c.keys[3])}));
    }
}

// Without a range nothing is folded: up 5, key 10 becomes 15, 120 becomes 125, and 125 would be
// 130 and is dropped.
TEST(Range, TransposingOutOfRangeWithoutOneLeavesTheNoteOutAndWarns) {
    const Bytes file =
        smf(0, 480,
            {track(note_on(0, 10) + note_off(10, 10) + note_on(0, 120) + note_off(10, 120) +
                   note_on(0, 125) + note_off(10, 125) + end_of_track())});
    MemoryConversion run = convert_in_memory(file, nullptr, {}, transpose(5));
    EXPECT_EQ(run.result.status_code(), 0);
    EXPECT_EQ(run.records, table({record("00000", 15), record("00001", 125)}));
    EXPECT_EQ(run.result.notes_left_out, 1);
    EXPECT_EQ(run.result.warning, "Transposed keys outside 0-127: 1 note left out.");

    // The lower end: down 11, key 10 would be -1, while 120 and 125 stay inside.
    run = convert_in_memory(file, nullptr, {}, transpose(-11));
    EXPECT_EQ(run.result.notes_left_out, 1);
    EXPECT_EQ(run.result.warning, "Transposed keys outside 0-127: 1 note left out.");
    // A left-out note is also no note of its own tracks: the warning counts only keys.
    run = convert_in_memory(file, nullptr, {}, [] {
        // The notes are on channel 1 and the mask asks for channel 2. Up 100, keys 120 and 125
        // would also leave the range, but the channel has already ruled them out, so no warning
        // counts them.
        NoteChoice choice = channels(1 << 1);
        choice.transpose = 100;
        return choice;
    }());
    EXPECT_EQ(run.result.notes_left_out, 3);
    EXPECT_EQ(run.result.warning, "");
}

class Notes final : public NoteObserver {
  public:
    // Stores a copy, so the notes can be examined after the run is over.
    void note(const FinishedNote& note) override { seen.push_back(note); }
    std::vector<FinishedNote> seen;
};

// Keys tell the two kinds apart: a left-out note keeps the file's key, a chosen one carries the
// key that is written, so 48, 52, 55 and 60 arrive as 50, 54, 57 and 62.
TEST(NoteChoice, ObserverSeesLeftOutNotesWithTheirReasonAndFileKey) {
    NoteChoice choice = tracks({0, 2});
    choice.skip_drums = true;
    choice.transpose = 2;
    Notes notes;
    const MemoryConversion run = convert_in_memory(arrangement(), nullptr, {}, choice, &notes);
    ASSERT_EQ(run.result.status_code(), 0);
    int by_track = 0, by_drums = 0, chosen = 0;
    for (const FinishedNote& note : notes.seen) {
        switch (note.left_out) {
            case LeftOut::track:
                ++by_track;
                EXPECT_EQ(note.chunk, 1);
                EXPECT_GE(note.key, 72);  // as in the file, not transposed
                EXPECT_LE(note.key, 77);
                break;
            case LeftOut::drums:
                ++by_drums;
                EXPECT_EQ(note.channel, 10);
                EXPECT_TRUE(note.key == 36 || note.key == 38);
                break;
            // Takes the chosen notes, but would take a note with some other reason too; the totals
            // at the end, 6 left out and 4 written, would then not add up.
            default:
                ++chosen;
                EXPECT_EQ(note.channel, 2);
                EXPECT_TRUE(note.key == 50 || note.key == 54 || note.key == 57 || note.key == 62);
                break;
        }
        // Comment marks belong to records, and a left-out note has none.
        if (note.left_out != LeftOut::no) {
            EXPECT_FALSE(note.commented);
        }
    }
    EXPECT_EQ(by_track, 4);
    EXPECT_EQ(by_drums, 2);
    EXPECT_EQ(chosen, 4);
    EXPECT_EQ(run.result.notes_left_out, 6);
    EXPECT_EQ(run.result.notes_written, 4);
}

// The four notes meet four outcomes: 60 is written, 38 falls to the drum rule although channel 10
// is in the mask, 62 is on a channel not chosen, and 126 + 3 = 129 lies past the last key.
TEST(NoteChoice, ListingMarksLeftOutNotesAndStatesTheChoice) {
    const Bytes file = smf(0, 480,
                           {track(note_on(0, 60) + note_on(0, 38, 90, 9) + note_off(10, 38, 9) +
                                  note_on(0, 62, 64, 1) + note_off(10, 62, 1) + note_off(0, 60) +
                                  note_on(0, 126) + note_off(10, 126) + end_of_track())});
    NoteChoice choice = channels(1 << 0 | 1 << 9);
    choice.skip_drums = true;
    choice.transpose = 3;
    const MemoryListing run = list_events_in_memory(file, nullptr, {}, choice);
    ASSERT_EQ(run.result.status_code(), 0);
    const std::string& text = run.listing;
    EXPECT_NE(text.find("# choice: channels 1,10, no drums, transpose +3\r\n"), std::string::npos);
    EXPECT_NE(text.find("ch 10 key 38 D2 vel 0 -> (left out: drums)\r\n"), std::string::npos);
    EXPECT_NE(text.find("ch 2 key 62 D4 vel 0 -> (left out: channel 2)\r\n"), std::string::npos);
    // The event shows the file's key, 60, and the record beside it the transposed one, 63. The
    // outcome stands on the note-off's line, as the note is complete there.
    EXPECT_NE(text.find("ch 1 key 60 C4 vel 0 ->         LDATA WORD 00000 , BYTE 063\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("ch 1 key 126 F#9 vel 0 -> (left out: range)\r\n"), std::string::npos);
    EXPECT_NE(text.find("# notes: 4 struck, 4 finished\r\n# notes left out: 3\r\n"
                        "# records written: 1, of them commented: 0\r\n"),
              std::string::npos);
    // The choice is stated before the header.
    EXPECT_LT(text.find("# choice:"), text.find("# header:"));

    // The file's one track is number 0, so a choice of track 1 leaves out the lot.
    const MemoryListing tracked = list_events_in_memory(file, nullptr, {}, tracks({1}));
    EXPECT_NE(tracked.listing.find("-> (left out: track 0)\r\n"), std::string::npos);
    // No choice, no new line.
    EXPECT_EQ(list_events_in_memory(file).listing.find("left out"), std::string::npos);
}

// A program belongs to a channel and not to a track: the change to 40 on channel 1 in the first
// track also holds for the notes of the second.
TEST(TrackInfo, NamesChannelsProgramsKeysAndDrums) {
    const Bytes file = smf(
        1, 480,
        {track(meta(0, 0x03, "Song") + event(0, {0xC0, 40}) + tempo(0, 500000) + end_of_track()),
         track(meta(0, 0x03, "Strings") + meta(0, 0x03, "second name") + note_on(0, 55) +
               note_off(10, 55) + event(0, {0xC1, 0}) + note_on(0, 79, 64, 1) +
               note_off(10, 79, 1) + note_on(0, 60) + note_off(10, 60) + end_of_track()),
         track(note_on(0, 36, 90, 9) + note_off(10, 36, 9) + note_on(0, 42, 90, 9) +
               note_off(10, 42, 9) + event(0, {0xC2, 33}) + note_on(0, 40, 64, 2) +
               note_off(10, 40, 2) + end_of_track())});
    const WorkFolder folder;
    write_file(folder / "band.mid", file);
    const FileInfo info = read_file_info(folder / "band.mid");
    ASSERT_EQ(info.result.status_code(), 0) << info.result.message;
    ASSERT_EQ(info.tracks.size(), 3u);

    EXPECT_EQ(info.tracks[0].name, "Song");
    EXPECT_EQ(info.tracks[0].notes, 0);
    EXPECT_TRUE(info.tracks[0].channels.empty());
    // -1 marks a track without notes, as 0 is a real key.
    EXPECT_EQ(info.tracks[0].lowest_key, -1);

    const TrackInfo& strings = info.tracks[1];
    EXPECT_EQ(strings.index, 1);
    // The first name in a track wins; the later "second name" is passed over.
    EXPECT_EQ(strings.name, "Strings");
    EXPECT_EQ(strings.notes, 3);
    EXPECT_EQ(strings.lowest_key, 55);
    EXPECT_EQ(strings.highest_key, 79);
    EXPECT_FALSE(strings.drums);
    ASSERT_EQ(strings.channels.size(), 2u);
    EXPECT_EQ(strings.channels[0].channel, 1);
    EXPECT_EQ(strings.channels[0].program, 40);  // set in the first track
    EXPECT_EQ(strings.channels[0].notes, 2);
    EXPECT_EQ(strings.channels[1].channel, 2);
    EXPECT_EQ(strings.channels[1].program, 0);

    const TrackInfo& drums = info.tracks[2];
    EXPECT_EQ(drums.name, "");
    EXPECT_TRUE(drums.drums);
    ASSERT_EQ(drums.channels.size(), 2u);
    // The channels are listed by number and not as they first sound: the drums of channel 10 come
    // first in the track, yet channel 3 leads.
    EXPECT_EQ(drums.channels[0].channel, 3);
    EXPECT_EQ(drums.channels[0].program, 33);
    EXPECT_EQ(drums.channels[1].channel, 10);
    // No program change was read for channel 10, and -1 keeps that apart from program 0, a piano.
    EXPECT_EQ(drums.channels[1].program, -1);
    EXPECT_EQ(drums.channels[1].notes, 2);

    EXPECT_STREQ(gm_program_name(40), "Violin");
    EXPECT_STREQ(gm_program_name(0), "Acoustic Grand Piano");
    EXPECT_STREQ(gm_program_name(127), "Gunshot");
    EXPECT_STREQ(gm_program_name(128), "not a program");

    // A cut file keeps the tracks read before the cut, with the run's status.
    const Bytes cut_bytes = file.substr(0, file.size() - 6);
    MemorySource cut(cut_bytes);
    const FileInfo partial = read_track_info(cut, static_cast<std::int64_t>(cut_bytes.size()), "x");
    // The cut falls in the last note-off of the third track. That track still gets its entry, and
    // the second keeps its full count of 3.
    EXPECT_EQ(partial.result.status_code(), 1);
    EXPECT_EQ(partial.tracks.size(), 3u);
    EXPECT_EQ(partial.tracks[1].notes, 3);

    // A file that cannot be opened has a status of its own, 10, unlike the 1 of a file that breaks
    // off.
    EXPECT_EQ(read_file_info(folder / "absent.mid").result.status_code(), 10);
}

// Reads from memory, so these tests need no folder. A null choice counts the file's notes without
// leaving any out.
FileInfo info_of(const Bytes& file, const NoteChoice* choice = nullptr) {
    MemorySource source(file);
    return read_track_info(source, static_cast<std::int64_t>(file.size()), "x", nullptr, choice);
}

TEST(TrackInfo, CountsTheNotesThatSoundAtOnce) {
    // At 480 ticks a quarter and the default tempo, 480 ticks are 500 ms.
    struct Case {
        const char* name;
        Bytes body;
        int most_at_once;
    };
    // At one instant, ends count before starts, so a note that begins as another stops does not
    // overlap it, whatever the order of the events. A note of no length still counts at its start,
    // which is why the chord of such notes gives 3 and not 0. Striking a sounding key again adds
    // no second voice.
    const Case kCases[] = {
        {"a line, each note ended before the next",
         note_on(0, 60) + note_off(480, 60) + note_on(0, 62) + note_off(480, 62), 1},
        {"a line whose next note starts before the last one ends at the same tick",
         note_on(0, 60) + note_on(480, 62) + note_off(0, 60) + note_off(480, 62), 1},
        {"a triad over a held bass",
         note_on(0, 36) + note_on(0, 60) + note_on(0, 64) + note_on(0, 67) + note_off(480, 60) +
             note_off(0, 64) + note_off(0, 67) + note_off(480, 36),
         4},
        {"a chord of notes that end where they begin",
         note_on(0, 60) + note_on(0, 64) + note_on(0, 67) + note_off(0, 60) + note_off(0, 64) +
             note_off(0, 67),
         3},
        {"one key struck twice before its note-offs is one note",
         note_on(0, 60) + note_on(240, 60) + note_off(240, 60) + note_off(240, 60), 1},
        {"a stray note-off sounds nothing", note_off(0, 61) + note_on(0, 60) + note_off(480, 60),
         1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const FileInfo info = info_of(smf(0, 480, {track(c.body + end_of_track())}));
        ASSERT_TRUE(info.result.ok()) << info.result.message;
        ASSERT_EQ(info.tracks.size(), 1u);
        EXPECT_EQ(info.tracks[0].most_at_once, c.most_at_once);
    }
}

TEST(TrackInfo, TimeSpanAtOnceAndCountsFollowTheChoice) {
    // Track 1: a melody that starts at 500 ms with drums under it from 0.
    const Bytes file = smf(
        1, 480,
        {track(tempo(0, 500000) + end_of_track()),
         track(meta(0, 0x03, "Band") + event(0, {0xC9, 5}) + note_on(0, 36, 100, 9) +
               note_on(480, 72) + note_on(0, 42, 100, 9) + note_off(480, 72) + note_off(0, 36, 9) +
               note_off(0, 42, 9) + note_on(0, 74) + note_off(960, 74) + end_of_track()),
         track(end_of_track())});
    const FileInfo all = info_of(file);
    ASSERT_TRUE(all.result.ok()) << all.result.message;
    ASSERT_EQ(all.tracks.size(), 3u);
    const TrackInfo& band = all.tracks[1];
    EXPECT_EQ(band.most_at_once, 3);
    EXPECT_DOUBLE_EQ(band.first_start_ms, 0);
    EXPECT_DOUBLE_EQ(band.last_end_ms, 2000);
    // Channel 10 is shown as drums even though a program change to 5 was read for it.
    EXPECT_EQ(
        track_line(band),
        "track 1 \"Band\": 4 notes, keys 36-74 (C2-D5), up to 3 at once, 0:00.00-0:02.00; ch 1 "
        "no program (2 notes), ch 10 drums (2 notes)");
    EXPECT_EQ(track_line(all.tracks[2]), "track 2: no notes");

    // Without the drums, the melody alone: one line from 500 ms, a fifth up.
    NoteChoice melody;
    melody.skip_drums = true;
    melody.transpose = 7;
    const FileInfo kept = info_of(file, &melody);
    ASSERT_TRUE(kept.result.ok()) << kept.result.message;
    // The choice reaches every part of the line: the start moves from 0 to 500 ms as the drum at 0
    // is gone, 72 and 74 become 79 and 81, and channel 10 is no longer listed.
    EXPECT_EQ(track_line(kept.tracks[1]),
              "track 1 \"Band\": 2 notes, keys 79-81 (G5-A5), one at a time, 0:00.50-0:02.00; ch 1 "
              "no program (2 notes)");
}

TEST(CountText, GroupsDigitsAndShowsHoursPastAnHour) {
    EXPECT_EQ(grouped(0), "0");
    EXPECT_EQ(grouped(999), "999");
    EXPECT_EQ(grouped(1268), "1,268");
    EXPECT_EQ(grouped(1234567), "1,234,567");
    // Times are in milliseconds and cut to hundredths, not rounded: 5409 gives 5.40, and 3599999
    // stays below the hour.
    EXPECT_EQ(clock_text(5409), "0:05.40");
    EXPECT_EQ(clock_text(3599999), "59:59.99");
    EXPECT_EQ(clock_text(3600000), "1:00:00.00");
    // 25700:22.78 in minutes and seconds.
    EXPECT_EQ(clock_text(1542022780), "428:20:22.78");
    // A time below zero is shown as zero.
    EXPECT_EQ(clock_text(-5), "0:00.00");
}

// The lists of the options' describing line and of the messages share one form.
TEST(CountText, NumberRangesSortJoinAndShortenRuns) {
    struct Case {
        std::vector<int> numbers;
        const char* separator;
        const char* text;
    };
    // {4, 2, 3, 0, 3} is sorted and loses its second 3, so 2, 3, 4 join to 2-4 beside the lone 0.
    // Two neighbours already make a run, as 10-11 shows, and an empty list gives an empty text.
    const Case cases[] = {
        {{}, ",", ""},
        {{7}, ", ", "7"},
        {{4, 2, 3, 0, 3}, ",", "0,2-4"},
        {{9, 1, 5, 7, 8, 3, 4}, ", ", "1, 3-5, 7-9"},
        {{10, 11}, ",", "10-11"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(number_ranges(c.numbers, c.separator), c.text) << c.text;
}

TEST(Preview, SeesTheNotesOfTheRunAndWritesNoFile) {
    const WorkFolder folder;
    write_file(folder / "song.mid", arrangement());
    Notes previewed;
    SilentObserver silent;
    const RunResult result = run_preview(folder / "song.mid", silent, previewed, no_drums());
    ASSERT_EQ(result.status_code(), 0);
    Notes converted;
    const MemoryConversion run =
        convert_in_memory(arrangement(), nullptr, {}, no_drums(), &converted);
    // The loop indexes both lists by the first one's size, so unequal sizes have to stop the test
    // here.
    ASSERT_EQ(previewed.seen.size(), converted.seen.size());
    for (std::size_t i = 0; i < previewed.seen.size(); ++i) {
        EXPECT_EQ(previewed.seen[i].key, converted.seen[i].key);
        EXPECT_EQ(previewed.seen[i].left_out, converted.seen[i].left_out);
        EXPECT_EQ(previewed.seen[i].commented, converted.seen[i].commented);
    }
    // The two drum notes, 36 and 38.
    EXPECT_EQ(result.notes_left_out, 2);
    EXPECT_EQ(result.notes_written, run.result.notes_written);
    // The folder held one file before the preview and must hold just that one after it.
    EXPECT_EQ(list_folder(folder.path()), std::vector<std::string>{"song.mid"});
    Notes none;
    EXPECT_EQ(run_preview(folder / "absent.mid", silent, none).status_code(), 10);
}

}  // namespace
}  // namespace veltrano
