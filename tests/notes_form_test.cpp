// The dialog's form without Qt: its rows and labels from a file's tracks, and the choice
// it gives back, checked as it was opened.
#include "app/core/notes_form.h"

#include <gtest/gtest.h>

#include "tests/support/midi_builder.h"

namespace veltrano {
namespace {

using namespace veltrano::test;

// Chunk 0 names itself and has no notes; chunk 1 plays a flute (73) on channel 1 and a
// drum on channel 10; chunk 2 plays channel 2 without a program change.
FileInfo arrangement() {
    const Bytes file = smf(1, 96,
                           {track(meta(0, 0x03, "Song") + end_of_track()),
                            track(meta(0, 0x03, "Flute") + event(0, {0xC0, 73}) + note_on(0, 72) +
                                  note_off(96, 72) + note_on(0, 79) + note_off(96, 79) +
                                  note_on(0, 36, 90, 9) + note_off(48, 36, 9) + end_of_track()),
                            track(note_on(0, 43, 64, 1) + note_off(96, 43, 1) + end_of_track())});
    MemorySource source(file);
    return read_track_info(source, static_cast<std::int64_t>(file.size()), "(memory)");
}

TEST(NotesForm, RowsAndLabelsFollowTheTracks) {
    const FileInfo info = arrangement();
    ASSERT_TRUE(info.result.ok()) << info.result.message;
    const NotesForm form = notes_form(info, NoteChoice{});
    // Each track's row reads as its line of --info; a track without notes has no box.
    std::vector<std::string> labels;
    for (const ChoiceRow& row : form.tracks) {
        EXPECT_EQ(row.checked, row.has_box);
        labels.push_back(std::to_string(row.number) + (row.has_box ? " [x] " : " ") + row.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "0 track 0 \"Song\": no notes",
                          "1 [x] track 1 \"Flute\": 3 notes, keys 36-79 (C2-G5), one at a time, "
                          "0:00.00-0:01.25; ch 1 Flute (2 notes), ch 10 drums (1 note)",
                          "2 [x] track 2: 1 note, keys 43-43 (G2-G2), one at a time, "
                          "0:00.00-0:00.50; ch 2 no program (1 note)",
                      }));
    EXPECT_EQ(form.channels, (std::vector<ChoiceRow>{
                                 {1, "Channel 1: Flute", true},
                                 {2, "Channel 2", true},
                                 {10, "Channel 10: drums", true},
                             }));
    EXPECT_FALSE(form.skip_drums || form.top_voice || form.has_range);
    EXPECT_EQ(form.transpose, 0);
}

TEST(NotesForm, ChoiceComesBackAsTheFormHasIt) {
    const FileInfo info = arrangement();
    // Everything checked is the default choice, whose run is the run without one.
    EXPECT_FALSE(notes_form(info, NoteChoice{}).choice().chooses());

    NotesForm form = notes_form(info, NoteChoice{});
    form.tracks[2].checked = false;
    form.set_channel_checked(2, false);  // channel 10
    form.top_voice = true;
    form.transpose = -5;
    form.has_range = true;
    form.range_low = 40;
    form.range_high = 45;  // narrower than a device takes: widened
    const NoteChoice choice = form.choice();
    EXPECT_FALSE(choice.all_tracks);
    EXPECT_EQ(choice.tracks, (std::vector<int>{1}));
    EXPECT_EQ(choice.channels, 0xFFFF & ~(1 << 9));
    EXPECT_TRUE(choice.skip_drums);
    EXPECT_TRUE(choice.top_voice);
    EXPECT_EQ(choice.transpose, -5);
    EXPECT_TRUE(choice.has_range);
    EXPECT_EQ(choice.range_low, 40);
    EXPECT_EQ(choice.range_high, 40 + NoteChoice::kMinRangeWidth);

    // Opened again on that choice, the form shows it, and gives it back unchanged.
    const NotesForm again = notes_form(info, choice);
    EXPECT_TRUE(again.tracks[1].checked);
    EXPECT_FALSE(again.tracks[2].checked);
    EXPECT_FALSE(again.channels[2].checked);
    EXPECT_EQ(again.choice(), choice);
    EXPECT_NE(again.choice(), NoteChoice{});
}

TEST(NotesForm, AllNoneOnlyThisTrackAndTheDrumsLink) {
    const FileInfo info = arrangement();
    NotesForm form = notes_form(info, NoteChoice{});

    form.only_track(2);
    NoteChoice choice = form.choice();
    EXPECT_FALSE(choice.all_tracks);
    EXPECT_EQ(choice.tracks, (std::vector<int>{2}));
    // The row without a box cannot be the only one.
    form.only_track(0);
    EXPECT_EQ(form.choice().tracks, (std::vector<int>{2}));

    form.check_all_tracks(false);
    choice = form.choice();
    EXPECT_FALSE(choice.all_tracks);
    EXPECT_TRUE(choice.tracks.empty());
    form.check_all_tracks(true);
    EXPECT_TRUE(form.choice().all_tracks);
    EXPECT_FALSE(form.tracks[0].checked);

    // Skip drums unticks channel 10 and back; unticking channel 10 skips the drums.
    form.set_skip_drums(true);
    EXPECT_FALSE(form.channels[2].checked);
    form.set_skip_drums(false);
    EXPECT_TRUE(form.channels[2].checked);
    form.set_channel_checked(2, false);
    EXPECT_TRUE(form.skip_drums);
    form.set_channel_checked(2, true);
    EXPECT_FALSE(form.skip_drums);
    // Another channel leaves the drums alone.
    form.set_channel_checked(0, false);
    EXPECT_FALSE(form.skip_drums);
    EXPECT_FALSE(form.choice().skip_drums);

    // A choice made on the command line's way, channel 10 out, opens with both set.
    NoteChoice no_ten;
    no_ten.channels = 0xFFFF & ~(1 << 9);
    EXPECT_TRUE(notes_form(info, no_ten).skip_drums);
}

// The range fields' words: a number, a number with its own name, a name with a sharp or
// a flat, in any case; everything else is -1.
TEST(KeyOfText, ReadsWhatTheRangeFieldsTake) {
    const struct {
        const char* text;
        int key;
    } cases[] = {
        {"60", 60},  {" 60 C4 ", 60}, {"127", 127}, {"0 C-1", 0},  {"c4", 60},     {"F#2", 42},
        {"Db4", 61}, {"db4", 61},     {"Bb3", 58},  {"Cb4", 59},   {"Gb9", 126},   {"G9", 127},
        {"", -1},    {"  ", -1},      {"128", -1},  {"60 D4", -1}, {"61 Db4", -1}, {"Cb-1", -1},
        {"Ab9", -1}, {"H4", -1},      {"C#", -1},   {"Eb", -1},    {"-1", -1},     {"60x", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(key_of_text(c.text), c.key) << '"' << c.text << '"';
}

}  // namespace
}  // namespace veltrano
