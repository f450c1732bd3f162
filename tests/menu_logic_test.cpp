// The main window's decisions against a fake platform: load, the file chooser, the
// player commands, "Convert" with its messages, and the progress bar's scale.
#include "app/core/menu_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "app/core/host_system.h"
#include "app/core/progress_scale.h"
#include "app/core/screen_rect.h"
#include "app/core/table_tune.h"
#include "converter/conversion.h"
#include "converter/record_writer.h"
#include "converter/status.h"
#include "tests/support/examples.h"
#include "tests/support/midi_builder.h"
#include "tests/support/recording_observer.h"
#include "tests/support/work_folder.h"

namespace veltrano {
namespace {

using namespace veltrano::test;

// A POSIX path of the tests as this system writes it: "/music/jazz" is "C:\\music\\jazz"
// on Windows.
std::string at(std::string path) {
#ifdef _WIN32
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return "C:" + path;
#else
    return path;
#endif
}

// The window's host in one: its face records what it is asked to show, its system has
// real files and folders unless a folder is listed as unreadable or given a listing of
// its own, its lane runs work at once unless held, and previews wait for the test.
class FakePlatform final : public WindowFace, public HostSystem, public PreviewRunner {
  public:
    std::vector<std::string> volumes() override { return volumes_; }
    std::string working_folder() override { return working_folder_; }
    std::string work_folder() override { return work_folder_; }
    bool read_folder(const std::string& folder, platform::FolderListing& listing) override {
        if (unreadable_.count(folder) != 0) return false;
        const auto fake = listings_.find(folder);
        if (fake != listings_.end()) {
            listing = fake->second;
            return true;
        }
        return HostSystem::read_folder(folder, listing);
    }
    std::int64_t file_size(const std::string& path) override {
        return file_size_ >= 0 ? file_size_ : HostSystem::file_size(path);
    }
    // At once: the test sees no thread of its own.
    void run_aside(std::function<void()> work) override { work(); }
    void show_message(const std::string& text) override {
        messages_.push_back(text);
        busy_at_message_ = busy_at_message_ || busy_;
    }
    void show_failure(const std::string& text) override {
        failures_.push_back(text);
        show_message(text);
    }
    void show_information(const std::string& text) override {
        informations_.push_back(text);
        show_message(text);
    }
    bool open_folder(const std::string& folder) override {
        folders_opened_.push_back(folder);
        return folder_opens_;
    }
    void set_player_file_name(const std::string& path) override {
        player_ += "file " + path + "; ";
    }
    void set_player_command(const std::string& command) override {
        command_ = command;
        player_ += command + "; ";
    }
    std::string player_command() override { return command_; }
    bool play_tune(const std::string& midi_bytes) override {
        tunes_.push_back(midi_bytes);
        return tune_plays_;
    }
    void stop_tune() override { ++tune_stops_; }
    bool play_device_sound(const std::vector<TableSound>& sounds) override {
        device_sounds_.push_back(sounds);
        return tune_plays_;
    }
    void open_viewer(const std::string& path) override {
        viewers_.push_back(path);
        busy_at_viewer_ = busy_at_viewer_ || busy_;
    }
    void set_clipboard(const std::string& text) override { clipboard_ = text; }
    // Kept until the test runs them, so that it decides what overtakes what.
    void start_preview(const PreviewRequest& request) override { previews_.push_back(request); }
    void cancel_preview() override { ++previews_cancelled_; }
    void run_started() override {
        busy_ = true;
        ++busy_spells_;
        if (on_run_started_) on_run_started_();
    }
    void set_progress_maximum(float maximum) override { maxima_.push_back(maximum); }
    void set_progress_value(float value) override { values_.push_back(value); }
    void run_finished() override { busy_ = false; }
    bool cancel_requested() override { return cancel_; }
    void work_done() override { ++work_done_; }

    // At once, unless the test holds the work back to look at the window meanwhile.
    class Lane final : public WorkLane {
      public:
        explicit Lane(FakePlatform& platform) : platform_(platform) {}
        bool start(Work work, std::function<void()> done) override {
            ++platform_.background_runs_;
            held_work_ = std::move(work);
            held_done_ = std::move(done);
            if (!platform_.hold_background_) finish();
            return true;
        }
        void cancel() override { platform_.cancel_ = true; }
        bool busy() const override { return held_work_ != nullptr; }
        void finish() {
            Work work = std::move(held_work_);
            std::function<void()> done = std::move(held_done_);
            held_work_ = nullptr;
            work(platform_);
            done();
        }

      private:
        FakePlatform& platform_;
        Work held_work_;
        std::function<void()> held_done_;
    };
    void finish_background() { lane_.finish(); }

    Lane lane_{*this};
    std::vector<std::string> volumes_ = {at("/")};
    std::string working_folder_;
    std::string work_folder_;
    std::set<std::string> unreadable_;
    std::map<std::string, platform::FolderListing> listings_;

    std::vector<std::string> messages_;
    std::vector<std::string> failures_;  // the messages shown as a failed run's
    std::vector<std::string> informations_;
    std::int64_t file_size_ = -1;
    std::vector<std::vector<TableSound>>
        device_sounds_;  // the size every file is said to have, when set
    std::vector<std::string> folders_opened_;
    bool folder_opens_ = true;
    std::string player_;
    std::string command_;
    std::vector<float> maxima_;
    std::vector<float> values_;
    bool busy_ = false;
    bool busy_at_message_ = false;
    int busy_spells_ = 0;
    std::function<void()> on_run_started_;
    bool tune_plays_ = true;
    std::vector<std::string> tunes_;
    int tune_stops_ = 0;
    std::vector<std::string> viewers_;
    bool busy_at_viewer_ = false;
    std::string clipboard_;
    bool hold_background_ = false;
    bool cancel_ = false;
    int background_runs_ = 0;
    int work_done_ = 0;
    std::vector<PreviewRequest> previews_;
    std::size_t previews_run_ = 0;
    int previews_cancelled_ = 0;
};

// A working folder with MIDI files and others, and a program folder beside it.
class MenuLogicTest : public ::testing::Test {
  protected:
    void SetUp() override {
        make_folder(root_ / "songs");
        make_folder(root_ / "songs/sub");
        make_folder(root_ / "songs/.hidden");
        make_folder(root_ / "program");
        write_file(song("tune.mid"), read_file(example("tune_format1.mid")));
        write_file(song("LOUD.MID"), read_file(example("running_status_format0.mid")));
        write_file(song("notes.txt"), "not a MIDI file");
        write_file(song("README"), "no dot");
        write_file(song(".secret.mid"), "hidden");
        platform_.working_folder_ = songs();
        platform_.work_folder_ = root_ / "program/";
        platform_.volumes_ = {at("/"), root_.path()};
    }
    std::string songs() const { return root_ / "songs"; }
    std::string song(const std::string& name) const { return root_ / ("songs/" + name); }
    std::string program(const char* name) const { return root_ / "program/" + name; }
    static PreviewOutcome preview(const PreviewRequest& request) {
        SilentObserver silent;
        return run_preview_request(request, silent);
    }
    // The previews asked for since the last call, in the order asked.
    void run_previews() {
        for (; platform_.previews_run_ < platform_.previews_.size(); ++platform_.previews_run_)
            logic_.preview_done(preview(platform_.previews_[platform_.previews_run_]));
    }

    WorkFolder root_;
    FakePlatform platform_;
    MenuLogic logic_{platform_, platform_, platform_.lane_, platform_};
};

TEST_F(MenuLogicTest, LoadSetsCaptionPathsAndListsOfTheWorkingFolder) {
    logic_.load();
    EXPECT_EQ(logic_.caption(), "Veltrano ");
    EXPECT_EQ(logic_.context().work_folder, root_ / "program/");
    EXPECT_EQ(logic_.context().path(Output::records), program("RES_FILE.TXT"));
    EXPECT_EQ(logic_.context().path(Output::table), program("mdl1.tra"));
    EXPECT_EQ(logic_.context().path(Output::batch), program("mdl.bat"));
    EXPECT_EQ(logic_.context().input_path, "");
    EXPECT_EQ(logic_.runs().last_run().status_code(), 0);

    EXPECT_EQ(logic_.chooser().drive(), root_.path());
    EXPECT_EQ(logic_.chooser().folder(), songs());
    EXPECT_EQ(logic_.chooser().pattern_items(),
              (std::vector<std::string>{"*.*", "*.mid", "*.mid; *.midi; *.kar"}));
    EXPECT_EQ(logic_.chooser().pattern(), "*.mid");
    EXPECT_EQ(logic_.chooser().files(), (std::vector<std::string>{"LOUD.MID", "tune.mid"}));
    EXPECT_EQ(logic_.chooser().text1(), "Text1");
    EXPECT_FALSE(logic_.convert_enabled());
    EXPECT_EQ(platform_.player_, "");
}

TEST_F(MenuLogicTest, LoadInAnUnreadableFolderStartsAtTheNearestReadableParent) {
    platform_.working_folder_ = song("sub");
    platform_.unreadable_ = {song("sub"), songs()};
    logic_.load();
    EXPECT_EQ(logic_.chooser().folder(), root_.path());
    EXPECT_EQ(logic_.chooser().files(), std::vector<std::string>{});
}

TEST_F(MenuLogicTest, DirectoryListShowsThePathDownToTheFolderThenItsVisibleSubfolders) {
    platform_.listings_[at("/music/jazz")] = {{"live", "studio"}, {"a.mid"}};
    logic_.load();
    logic_.folder_activated(at("/music/jazz"));
    const std::vector<FolderEntry> expected = {
        {at("/"), at("/"), 0, true},
        {at("/music"), "music", 1, true},
        {at("/music/jazz"), "jazz", 2, true},
        {at("/music/jazz/live"), "live", 3, false},
        {at("/music/jazz/studio"), "studio", 3, false},
    };
    EXPECT_EQ(logic_.chooser().folder_entries(), expected);
    EXPECT_EQ(logic_.chooser().files(), std::vector<std::string>{"a.mid"});
}

TEST_F(MenuLogicTest, RootFolderHasOnlyItselfAboveItsSubfolders) {
    platform_.listings_[at("/")] = {{"home", "usr"}, {"top.mid"}};
    logic_.load();
    logic_.folder_activated(at("/"));
    const std::vector<FolderEntry> expected = {{at("/"), at("/"), 0, true},
                                               {at("/home"), "home", 1, false},
                                               {at("/usr"), "usr", 1, false}};
    EXPECT_EQ(logic_.chooser().folder_entries(), expected);
}

TEST_F(MenuLogicTest, FileClickJoinsThePathOpensThePlayerAndEnablesConvert) {
    logic_.load();
    logic_.file_clicked("tune.mid");
    EXPECT_EQ(logic_.chooser().text1(), song("tune.mid"));
    EXPECT_EQ(logic_.context().input_path, song("tune.mid"));
    EXPECT_TRUE(logic_.convert_enabled());
    EXPECT_EQ(platform_.player_, "file " + song("tune.mid") + "; open; ");

    // The same file again: the player closes it and opens it anew.
    platform_.player_.clear();
    logic_.file_double_clicked("tune.mid");
    EXPECT_EQ(platform_.player_, "close; file " + song("tune.mid") + "; open; ");
}

TEST_F(MenuLogicTest, FileInTheRootFolderGetsOneSlash) {
    platform_.listings_[at("/")] = {{}, {"top.mid"}};
    logic_.load();
    logic_.folder_activated(at("/"));
    logic_.file_clicked("top.mid");
    EXPECT_EQ(logic_.chooser().text1(), at("/top.mid"));
    EXPECT_EQ(logic_.context().input_path, at("/top.mid"));
}

TEST_F(MenuLogicTest, FolderChangeShowsTheFolderButKeepsTheFileForConvert) {
    logic_.load();
    logic_.file_clicked("tune.mid");
    logic_.folder_activated(song("sub"));
    EXPECT_EQ(logic_.chooser().folder(), song("sub"));
    EXPECT_EQ(logic_.chooser().text1(), song("sub"));
    EXPECT_EQ(logic_.chooser().files(), std::vector<std::string>{});
    EXPECT_TRUE(logic_.convert_enabled());

    logic_.convert_clicked();
    wait_for_sort_lock(program("RES_FILE.TXT"));
    EXPECT_EQ(logic_.runs().last_run().status_code(), 0) << logic_.runs().last_run().message;
    EXPECT_EQ(read_file(program("RES_FILE.TXT")),
              convert_in_memory(read_file(example("tune_format1.mid"))).records);
}

TEST_F(MenuLogicTest, UnreadableFolderOrDriveKeepsTheLastReadableOne) {
    logic_.load();
    platform_.unreadable_ = {song("sub"), at("/")};
    logic_.folder_activated(song("sub"));
    EXPECT_EQ(logic_.chooser().folder(), songs());
    EXPECT_EQ(logic_.chooser().text1(), "Text1");
    EXPECT_EQ(logic_.chooser().files(), (std::vector<std::string>{"LOUD.MID", "tune.mid"}));

    logic_.drive_picked(at("/"));
    EXPECT_EQ(logic_.chooser().drive(), root_.path());
    EXPECT_EQ(logic_.chooser().folder(), songs());
}

TEST_F(MenuLogicTest, DrivePickMovesToTheVolumeRoot) {
    logic_.load();
    logic_.drive_picked(at("/"));
    EXPECT_EQ(logic_.chooser().drive(), at("/"));
    EXPECT_EQ(logic_.chooser().folder(), at("/"));
    EXPECT_EQ(logic_.chooser().text1(), at("/"));
}

TEST_F(MenuLogicTest, PatternPickRefiltersWithoutTouchingTheInput) {
    logic_.load();
    logic_.file_clicked("tune.mid");
    logic_.pattern_picked("*.*");
    EXPECT_EQ(logic_.chooser().pattern(), "*.*");
    EXPECT_EQ(logic_.chooser().files(),
              (std::vector<std::string>{"LOUD.MID", "notes.txt", "README", "tune.mid"}));
    EXPECT_EQ(logic_.context().input_path, song("tune.mid"));
    EXPECT_EQ(logic_.chooser().text1(), song("tune.mid"));

    // A file added meanwhile shows up with the next pick.
    write_file(song("new.mid"), "x");
    logic_.pattern_picked("*.mid");
    EXPECT_EQ(logic_.chooser().files(),
              (std::vector<std::string>{"LOUD.MID", "new.mid", "tune.mid"}));

    // The batch's pattern takes what --recursive takes; a change on disk is read again.
    write_file(song("song.midi"), "x");
    write_file(song("karaoke.KAR"), "x");
    logic_.pattern_picked("*.mid; *.midi; *.kar");
    EXPECT_EQ(
        logic_.chooser().files(),
        (std::vector<std::string>{"karaoke.KAR", "LOUD.MID", "new.mid", "song.midi", "tune.mid"}));
    std::filesystem::remove(song("new.mid"));
    write_file(song("later.mid"), "x");
    logic_.folder_changed_on_disk();
    EXPECT_EQ(logic_.chooser().files(),
              (std::vector<std::string>{"karaoke.KAR", "later.mid", "LOUD.MID", "song.midi",
                                        "tune.mid"}));
    EXPECT_EQ(logic_.context().input_path, song("tune.mid"));
}

TEST_F(MenuLogicTest, ConvertWritesTheWorkFilesAndShowsNothing) {
    logic_.load();
    logic_.file_clicked("tune.mid");
    logic_.convert_clicked();
    wait_for_sort_lock(program("RES_FILE.TXT"));

    EXPECT_EQ(logic_.runs().last_run().status_code(), 0) << logic_.runs().last_run().message;
    EXPECT_EQ(platform_.messages_, std::vector<std::string>{});
    const std::string records = read_file(program("RES_FILE.TXT"));
    EXPECT_EQ(records, convert_in_memory(read_file(example("tune_format1.mid"))).records);
    EXPECT_EQ(read_file(program("mdl1.tra")), sorted_records(records));
    EXPECT_NE(read_file(program("mdl.bat")).find("mdl1.tra"), std::string::npos);

    const float length = static_cast<float>(read_file(example("tune_format1.mid")).size());
    EXPECT_EQ(platform_.maxima_, std::vector<float>{length + 101});
    ASSERT_GE(platform_.values_.size(), 2u);
    EXPECT_EQ(platform_.values_.back(), 0);
    EXPECT_FALSE(platform_.busy_);
}

TEST_F(MenuLogicTest, ConvertMessages) {
    logic_.load();
    logic_.convert_clicked();
    EXPECT_EQ(platform_.messages_, std::vector<std::string>{"Specify input file first"});
    EXPECT_TRUE(platform_.maxima_.empty());

    // A file that is not MIDI, listed with "*.*": its failure's message, pointer normal.
    logic_.pattern_picked("*.*");
    logic_.file_clicked("notes.txt");
    logic_.convert_clicked();
    EXPECT_EQ(logic_.runs().last_run().status_code(), 5);
    ASSERT_EQ(platform_.messages_.size(), 2u);
    EXPECT_EQ(platform_.messages_[1], logic_.runs().last_run().message);
    EXPECT_EQ(platform_.messages_[1].rfind(kMsgNoHeader, 0), 0u) << platform_.messages_[1];
    // Only the run's own status message is shown as a failure.
    EXPECT_EQ(platform_.failures_, std::vector<std::string>{logic_.runs().last_run().message});
    EXPECT_FALSE(platform_.busy_at_message_);
    EXPECT_EQ(platform_.values_.back(), 0);

    // Gone since it was picked: no run, the status stays as the last run left it.
    std::remove((song("notes.txt")).c_str());
    const std::size_t values = platform_.values_.size();
    logic_.convert_clicked();
    EXPECT_EQ(platform_.messages_.back(), "Input file does not exist");
    EXPECT_EQ(logic_.runs().last_run().status_code(), 5);
    EXPECT_EQ(platform_.values_.size(), values);
}

TEST_F(MenuLogicTest, UnwritableProgramFolderEndsWithTheWriteMessage) {
    platform_.work_folder_ = root_ / "no/such/folder/";
    logic_.load();
    logic_.file_clicked("tune.mid");
    logic_.convert_clicked();
    EXPECT_EQ(logic_.runs().last_run().status_code(), static_cast<int>(Status::cannot_write_file));
    ASSERT_EQ(platform_.messages_.size(), 1u);
    EXPECT_EQ(platform_.messages_[0].rfind(kMsgCannotWrite, 0), 0u) << platform_.messages_[0];
    EXPECT_FALSE(platform_.busy_);

    // The window stays usable: once the folder is there, the next run succeeds.
    std::filesystem::create_directories(root_ / "no/such/folder");
    write_file(song("again.mid"), read_file(example("tune_format1.mid")));
    logic_.file_clicked("again.mid");
    logic_.convert_clicked();
    wait_for_sort_lock(platform_.work_folder_ + "RES_FILE.TXT");
    EXPECT_EQ(logic_.runs().last_run().status_code(), 0) << logic_.runs().last_run().message;
    EXPECT_EQ(platform_.messages_.size(), 1u);
    EXPECT_EQ(read_file(platform_.work_folder_ + "RES_FILE.TXT"),
              convert_in_memory(read_file(example("tune_format1.mid"))).records);
}

TEST_F(MenuLogicTest, RunThatWarnsShowsItsWarning) {
    // One note starting 1,200 s in: 96 ticks per quarter at the default 500,000 us.
    const std::uint32_t ticks = 1200 * 1000 * 96 / 500;
    write_file(song("long.mid"),
               smf(0, 96, {track(note_on(ticks, 60) + note_off(96, 60) + end_of_track())}));
    logic_.load();
    logic_.file_clicked("long.mid");
    logic_.convert_clicked();
    wait_for_sort_lock(program("RES_FILE.TXT"));
    EXPECT_EQ(logic_.runs().last_run().status_code(), 0) << logic_.runs().last_run().message;
    EXPECT_EQ(platform_.messages_, std::vector<std::string>{kWarnTimeWrap});
}

// The plain note records of a sorted table, in its order.
std::vector<TableRecord> plain_records(const std::string& table) {
    std::vector<TableRecord> records;
    std::size_t at = 0;
    while (at < table.size()) {
        std::size_t end = table.find('\n', at);
        if (end == std::string::npos) end = table.size();
        const std::string line = table.substr(at, end - at);
        at = end + 1;
        if (line.rfind("        LDATA WORD ", 0) != 0 || line.rfind(kClosingRecord, 0) == 0)
            continue;
        records.push_back({std::stoi(line.substr(19, 5)), std::stoi(line.substr(32, 3))});
    }
    return records;
}

// The sorts that fail or wait on cue are shell scripts.
#ifdef _WIN32
#define SKIP_WITHOUT_SH() GTEST_SKIP() << "a sort of sh's"
#else
#define SKIP_WITHOUT_SH()
#endif

// A table sort that runs `script` (sh) first, then ours.
std::string sorter_after(const WorkFolder& folder, const std::string& script) {
    std::string looked_in;
    // looked_in is filled by the search and printed if no sort is found, so that the failure says
    // where it looked.
    const std::string real = find_sorter(looked_in);
    EXPECT_NE(real, "") << looked_in;
    make_folder(folder / "bin");
    // exec replaces the shell with the real sort, which keeps the process and its open
    // descriptors, and "$@" passes the arguments on unchanged. A script that exits by itself never
    // gets as far as exec, which is how a failing sort is made. Mode 0755 makes the file
    // executable.
    write_file(folder / "bin/sort", "#!/bin/sh\n" + script + "\nexec " + real + " \"$@\"\n", 0755);
    return folder / "bin/sort";
}

TEST_F(MenuLogicTest, ResultButtonsGoWithTheRunOnDisplay) {
    logic_.load();
    auto buttons = [this] {
        return std::vector<bool>{logic_.play_enabled(), logic_.show_table_enabled(),
                                 logic_.copy_enabled(), logic_.list_enabled()};
    };
    EXPECT_EQ(buttons(), (std::vector<bool>{false, false, false, false}));
    logic_.file_clicked("tune.mid");
    EXPECT_EQ(buttons(), (std::vector<bool>{false, false, false, true}));
    logic_.convert_clicked();
    wait_for_sort_lock(program("RES_FILE.TXT"));
    EXPECT_EQ(buttons(), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(logic_.shown().notes().size(), logic_.runs().last_run().notes_written);
    EXPECT_GT(logic_.shown().notes().size(), 0);
    const RunSummary summary = logic_.summary();
    EXPECT_EQ(summary.counts,
              std::to_string(logic_.runs().last_run().notes_written) + " notes written, " +
                  std::to_string(logic_.runs().last_run().commented_records) + " commented");
    EXPECT_EQ(summary.length, "Length " + minutes_text(logic_.runs().last_run().last_start_ms));
    EXPECT_EQ(summary.folder, root_ / "program/");
    EXPECT_EQ(summary.warning, "");

    // Another pick: what is shown belonged to the file before.
    logic_.file_clicked("LOUD.MID");
    EXPECT_EQ(buttons(), (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(logic_.shown().notes().empty());
    EXPECT_EQ(logic_.summary().counts, "");

    // A failed run shows no result either.
    logic_.pattern_picked("*.*");
    logic_.file_clicked("tune.mid");
    logic_.convert_clicked();
    wait_for_sort_lock(program("RES_FILE.TXT"));
    logic_.file_clicked("notes.txt");
    logic_.convert_clicked();
    EXPECT_EQ(buttons(), (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(logic_.shown().notes().empty());
}

TEST_F(MenuLogicTest, LongPieceSummaryCarriesTheWrapWarning) {
    const std::uint32_t ticks = 1200 * 1000 * 96 / 500;
    write_file(song("long.mid"), smf(0, 96,
                                     {track(note_on(0, 60) + note_off(96, 60) + note_on(ticks, 62) +
                                            note_off(96, 62) + end_of_track())}));
    logic_.load();
    logic_.file_clicked("long.mid");
    logic_.convert_clicked();
    wait_for_sort_lock(program("RES_FILE.TXT"));
    EXPECT_EQ(logic_.summary().warning, kWarnTimeWrap);
    EXPECT_EQ(logic_.summary().warning_line, "Times past 999.99 s wrap around");
    EXPECT_EQ(logic_.summary().length, "Length 20:00.50");
    EXPECT_EQ(logic_.summary().counts, "2 notes written, 0 commented");
}

TEST_F(MenuLogicTest, PlayTablePlaysTheSortedTablesPlainRecordsAndStops) {
    // A chord (commented records), a repeated key and a long gap.
    write_file(song("chords.mid"),
               smf(0, 96,
                   {track(note_on(96, 60) + note_on(0, 64) + note_on(0, 67) + note_off(48, 60) +
                          note_off(0, 64) + note_off(0, 67) + note_on(0, 62) + note_off(48, 62) +
                          note_on(480, 62) + note_off(96, 62) + end_of_track())}));
    logic_.load();
    logic_.file_clicked("chords.mid");
    logic_.convert_clicked();
    wait_for_sort_lock(program("RES_FILE.TXT"));
    ASSERT_TRUE(logic_.runs().last_run().ok()) << logic_.runs().last_run().message;
    EXPECT_GT(logic_.runs().last_run().commented_records, 0);

    EXPECT_EQ(logic_.play_caption(), "Play table");
    logic_.play_clicked();
    ASSERT_EQ(platform_.tunes_.size(), 1u);
    EXPECT_EQ(logic_.play_caption(), "Stop");
    // The tune holds the table's plain records, as the device plays them.
    const std::vector<TableRecord> table = plain_records(read_file(program("mdl1.tra")));
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(platform_.tunes_[0], table_midi(table_sounds(table)));

    logic_.play_clicked();
    EXPECT_EQ(platform_.tune_stops_, 1);
    EXPECT_EQ(logic_.play_caption(), "Play table");

    // The device's own sound of the same sounds; a second press stops it too.
    logic_.play_clicked(MenuLogic::TuneSound::device);
    ASSERT_EQ(platform_.device_sounds_.size(), 1u);
    EXPECT_EQ(platform_.device_sounds_[0], table_sounds(table));
    EXPECT_EQ(platform_.tunes_.size(), 1u);
    EXPECT_EQ(logic_.play_caption(), "Stop");
    logic_.play_clicked();
    EXPECT_EQ(platform_.tune_stops_, 2);

    // It ends by itself; a new pick while it plays stops it.
    logic_.play_clicked();
    logic_.tune_ended();
    EXPECT_EQ(logic_.play_caption(), "Play table");
    logic_.play_clicked();
    logic_.file_clicked("tune.mid");
    EXPECT_EQ(platform_.tune_stops_, 3);
    EXPECT_FALSE(logic_.tune_playing());

    logic_.convert_clicked();
    wait_for_sort_lock(program("RES_FILE.TXT"));
    platform_.tune_plays_ = false;
    logic_.play_clicked();
    EXPECT_EQ(platform_.messages_, std::vector<std::string>{"Playback unavailable"});
    EXPECT_EQ(logic_.play_caption(), "Play table");
}

TEST_F(MenuLogicTest, ShowAndCopyTableWaitForTheSortWithTheBusyPointer) {
    SKIP_WITHOUT_SH();
    // The sort goes on only once the wait for it has begun (a minute at most: a hang
    // guard), so that the click finds it unfinished however the test is scheduled.
    const std::string go = root_ / "go";
    logic_.runs().set_sorter_path(sorter_after(
        root_,
        "i=0; while [ ! -e '" + go + "' ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done"));
    logic_.load();
    logic_.file_clicked("tune.mid");
    logic_.convert_clicked();
    const int spells = platform_.busy_spells_;
    platform_.on_run_started_ = [&go] { write_file(go, ""); };
    logic_.show_table_clicked();
    EXPECT_EQ(platform_.busy_spells_, spells + 1);
    EXPECT_FALSE(platform_.busy_);
    EXPECT_EQ(platform_.viewers_, std::vector<std::string>{program("mdl1.tra")});
    const std::string table = read_file(program("mdl1.tra"));
    EXPECT_EQ(table, sorted_records(read_file(program("RES_FILE.TXT"))));

    // Done by now: no second wait.
    logic_.copy_clicked();
    EXPECT_EQ(platform_.busy_spells_, spells + 1);
    std::string lines = table;
    lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
    EXPECT_EQ(platform_.clipboard_, lines);
    EXPECT_TRUE(platform_.messages_.empty());
    const auto count = std::count(lines.begin(), lines.end(), '\n');
    EXPECT_GT(count, 1);
    EXPECT_EQ(logic_.copy_note(), std::to_string(count) + " lines copied");
}

TEST_F(MenuLogicTest, OpenFolderShowsTheWorkFolderOnceItExists) {
    platform_.work_folder_ = root_ / "later/";
    logic_.load();
    EXPECT_FALSE(logic_.folder_enabled());
    logic_.open_folder_clicked();
    EXPECT_TRUE(platform_.folders_opened_.empty());
    make_folder(root_ / "later");
    EXPECT_TRUE(logic_.folder_enabled());
    logic_.open_folder_clicked();
    EXPECT_EQ(platform_.folders_opened_, std::vector<std::string>{root_ / "later/"});
    EXPECT_TRUE(platform_.messages_.empty());
    platform_.folder_opens_ = false;
    logic_.open_folder_clicked();
    EXPECT_EQ(platform_.messages_,
              std::vector<std::string>{
                  "The folder cannot be opened (no file manager could be started). It is:\n" +
                  root_ / "later/"});
}

// A table larger than a clipboard sensibly holds is not copied; the box names "Show
// table" and the file instead.
TEST_F(MenuLogicTest, CopyTableRefusesATableTooLargeForTheClipboard) {
    logic_.load();
    logic_.file_clicked("tune.mid");
    logic_.convert_clicked();
    wait_for_sort_lock(program("RES_FILE.TXT"));
    platform_.file_size_ = 1960000000;
    logic_.copy_clicked();
    EXPECT_EQ(platform_.clipboard_, "");
    EXPECT_EQ(platform_.messages_,
              std::vector<std::string>{"The table is 1960.0 MB, more than a clipboard can "
                                       "sensibly hold (64 MB). \"Show table\" shows it, or "
                                       "open the file itself:\n" +
                                       program("mdl1.tra")});
    EXPECT_EQ(logic_.copy_note(), "");
    // At the limit it is copied.
    EXPECT_EQ(clipboard_refusal(kClipboardLimitBytes, "t"), "");
    EXPECT_NE(clipboard_refusal(kClipboardLimitBytes + 1, "t"), "");
}

TEST_F(MenuLogicTest, WithoutSoundPlayTableStaysDisabled) {
    logic_.set_playback_problem("No audio device could be opened (tried alsa)");
    logic_.load();
    logic_.file_clicked("tune.mid");
    logic_.convert_clicked();
    wait_for_sort_lock(program("RES_FILE.TXT"));
    EXPECT_TRUE(logic_.shown().result_shown());
    EXPECT_FALSE(logic_.play_enabled());
    EXPECT_EQ(logic_.playback_problem(), "No audio device could be opened (tried alsa)");
}

// The summary keeps naming the file that was read when the lists move on.
TEST_F(MenuLogicTest, SummaryNamesTheFileTheRunRead) {
    logic_.load();
    logic_.file_clicked("tune.mid");
    logic_.convert_clicked();
    wait_for_sort_lock(program("RES_FILE.TXT"));
    logic_.folder_activated(song("sub"));
    ASSERT_TRUE(logic_.shown().result_shown());
    const RunSummary summary = logic_.summary();
    EXPECT_EQ(summary.input, song("tune.mid"));
    EXPECT_EQ(summary_tip(summary), summary.counts + "\n" + summary.length + " of " +
                                        song("tune.mid") + "\nFiles in " + root_ / "program/");

    RunResult big;
    big.notes_written = 88939072;
    big.commented_records = 41858250;
    big.last_start_ms = 61000;
    big.warning = kWarnTimeWrap;
    big.notes_left_out = 1234567;
    const RunSummary large = run_summary(big, "/x/song.mid", "/w/", true);
    EXPECT_EQ(large.counts, "88,939,072 notes written, 41,858,250 commented");
    RunResult one;
    one.notes_written = 1;
    EXPECT_EQ(run_summary(one, "/x/one.mid", "/w/", false).counts, "1 note written, 0 commented");
    EXPECT_EQ(large.length, "Length 1:01.00");
    EXPECT_EQ(summary_tip(large), large.counts +
                                      "\nLength 1:01.00 of /x/song.mid, 1,234,567 left out\nFiles "
                                      "in /w/\n" +
                                      kWarnTimeWrap);
    // A preview writes no work file: no folder to name.
    EXPECT_EQ(summary_tip(run_summary(big, "/x/song.mid", "", false)),
              large.counts + "\nLength 1:01.00 of /x/song.mid\n" + kWarnTimeWrap);
}

TEST_F(MenuLogicTest, FailedSortShowsItsMessageInsteadOfTheTable) {
    SKIP_WITHOUT_SH();
    // It takes the run's go-ahead first: one that ends before would break the pipe.
    logic_.runs().set_sorter_path(
        sorter_after(root_, "head -c 1 <&3 >/dev/null; echo 'no space left' >&2; exit 2"));
    logic_.load();
    logic_.file_clicked("tune.mid");
    logic_.convert_clicked();
    logic_.show_table_clicked();
    logic_.copy_clicked();
    EXPECT_TRUE(platform_.viewers_.empty());
    EXPECT_EQ(platform_.clipboard_, "");
    ASSERT_EQ(platform_.messages_.size(), 2u);
    EXPECT_EQ(platform_.messages_[0], cannot_write_message(program("mdl1.tra"), "no space left"));
    EXPECT_EQ(platform_.failures_, platform_.messages_);
}

// While a run goes on the window takes nothing but its cancel: "Convert" reads
// "Cancel", the lists and the other buttons are off, and nothing starts a second run.
TEST_F(MenuLogicTest, RunUnderWayTakesOnlyItsCancel) {
    write_file(program("mdl1.tra"), "the earlier table\r\n");
    write_file(program("mdl.bat"), "the earlier batch line\r\n");
    logic_.load();
    logic_.file_clicked("tune.mid");
    platform_.hold_background_ = true;
    logic_.convert_clicked();
    ASSERT_TRUE(logic_.busy());
    EXPECT_EQ(logic_.convert_caption(), "Cancel");
    EXPECT_TRUE(logic_.convert_enabled());
    EXPECT_FALSE(logic_.choosing_enabled());
    EXPECT_EQ((std::vector<bool>{logic_.play_enabled(), logic_.show_table_enabled(),
                                 logic_.copy_enabled(), logic_.list_enabled()}),
              (std::vector<bool>{false, false, false, false}));

    const std::string picked = logic_.context().input_path;
    logic_.file_clicked("LOUD.MID");
    logic_.file_dropped(song("LOUD.MID"));
    logic_.folder_activated(root_ / "songs/sub");
    logic_.pattern_picked("*.*");
    logic_.list_clicked();
    logic_.show_table_clicked();
    EXPECT_EQ(logic_.context().input_path, picked);
    EXPECT_EQ(logic_.chooser().folder(), songs());
    EXPECT_EQ(logic_.chooser().pattern(), "*.mid");
    EXPECT_EQ(platform_.background_runs_, 1);
    EXPECT_FALSE(platform_.cancel_);

    logic_.convert_clicked();  // as "Cancel"
    EXPECT_TRUE(platform_.cancel_);
    EXPECT_EQ(platform_.background_runs_, 1);
    platform_.finish_background();
    EXPECT_FALSE(logic_.busy());
    EXPECT_EQ(logic_.convert_caption(), "Convert");
    EXPECT_TRUE(logic_.choosing_enabled());
    EXPECT_EQ(logic_.runs().last_run().status, Status::cancelled);
    EXPECT_EQ(platform_.messages_, std::vector<std::string>{"Conversion cancelled"});
    EXPECT_FALSE(logic_.shown().result_shown());
    EXPECT_EQ(read_file(program("mdl1.tra")), "the earlier table\r\n");
    EXPECT_EQ(read_file(program("mdl.bat")), "the earlier batch line\r\n");
    EXPECT_EQ(platform_.values_.back(), 0);
}

// A cancelled run leaves the earlier table and mdl.bat: made with the same choice, that
// table is still the one "Show table" and "Copy table" give.
TEST_F(MenuLogicTest, CancelledRunKeepsTheEarlierTableOfTheSameChoice) {
    logic_.load();
    logic_.file_clicked("tune.mid");
    logic_.convert_clicked();
    ASSERT_TRUE(logic_.runs().last_run().ok());
    logic_.copy_clicked();  // once the sort is over
    const std::string copied = platform_.clipboard_;
    const std::string table = read_file(program("mdl1.tra"));
    ASSERT_NE(copied, "");
    platform_.clipboard_.clear();
    platform_.hold_background_ = true;
    logic_.convert_clicked();
    logic_.convert_clicked();  // as "Cancel"
    platform_.finish_background();
    ASSERT_EQ(logic_.runs().last_run().status, Status::cancelled);
    ASSERT_EQ(read_file(program("mdl1.tra")), table);
    EXPECT_TRUE(logic_.show_table_enabled());
    EXPECT_TRUE(logic_.copy_enabled());
    logic_.copy_clicked();
    EXPECT_EQ(platform_.clipboard_, copied);
    logic_.show_table_clicked();
    EXPECT_EQ(platform_.viewers_, std::vector<std::string>{program("mdl1.tra")});
}

// A cancel during the wait for the sort stops the sort: the earlier table stays, and
// the result on display, which it no longer holds, goes.
TEST_F(MenuLogicTest, CancelledWaitForTheSortKeepsTheEarlierTable) {
    SKIP_WITHOUT_SH();
    write_file(program("mdl1.tra"), "the earlier table\r\n");
    // A sort that would outlast any test: only the cancel's SIGTERM ends it. The sleep
    // takes the shell's place, so no trap can miss the signal.
    logic_.runs().set_sorter_path(sorter_after(root_, "exec sleep 300"));
    logic_.load();
    logic_.file_clicked("tune.mid");
    logic_.convert_clicked();
    ASSERT_TRUE(logic_.shown().result_shown());
    platform_.hold_background_ = true;
    logic_.show_table_clicked();
    ASSERT_TRUE(logic_.busy());
    EXPECT_EQ(logic_.convert_caption(), "Cancel");
    logic_.cancel_clicked();
    const auto started = std::chrono::steady_clock::now();
    platform_.finish_background();
    // Stopped, not waited out: a bound far from both the sort's length and a slow start.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_FALSE(logic_.busy());
    EXPECT_TRUE(platform_.viewers_.empty());
    EXPECT_EQ(platform_.messages_, std::vector<std::string>{"Conversion cancelled"});
    EXPECT_FALSE(logic_.shown().result_shown());
    EXPECT_FALSE(logic_.show_table_enabled());
    EXPECT_EQ(read_file(program("mdl1.tra")), "the earlier table\r\n");
}

TEST_F(MenuLogicTest, ListEventsWritesTheListingAndOpensIt) {
    logic_.load();
    logic_.list_clicked();
    EXPECT_EQ(platform_.messages_, std::vector<std::string>{"Specify input file first"});
    EXPECT_TRUE(platform_.viewers_.empty());

    logic_.file_clicked("tune.mid");
    platform_.messages_.clear();
    logic_.list_clicked();
    EXPECT_TRUE(platform_.messages_.empty());
    EXPECT_EQ(platform_.viewers_, std::vector<std::string>{program("##mdl.lst")});
    EXPECT_FALSE(read_file(program("##mdl.lst")).empty());
    const float length = static_cast<float>(read_file(example("tune_format1.mid")).size());
    EXPECT_EQ(platform_.maxima_, std::vector<float>{length + 101});
    EXPECT_EQ(platform_.values_.back(), 0);
    EXPECT_EQ(platform_.busy_spells_, 1);
    EXPECT_FALSE(platform_.busy_);
    EXPECT_FALSE(platform_.busy_at_viewer_);
    // No conversion ran: nothing to show of one.
    EXPECT_FALSE(logic_.shown().result_shown());

    // A file that is not MIDI: its status message, then the listing as far as it went.
    logic_.pattern_picked("*.*");
    logic_.file_clicked("notes.txt");
    logic_.list_clicked();
    ASSERT_EQ(platform_.messages_.size(), 1u);
    EXPECT_EQ(platform_.messages_[0].rfind(kMsgNoHeader, 0), 0u) << platform_.messages_[0];
    EXPECT_FALSE(platform_.busy_at_message_);
    EXPECT_EQ(platform_.viewers_.size(), 2u);
    const std::string listing = read_file(program("##mdl.lst"));
    EXPECT_NE(listing.find(kMsgNoHeader), std::string::npos) << listing;
}

// A melody on channel 1 in chunk 0 and drums on channel 10 in chunk 1: 72 and 74 from
// 0 and 500 ms, then the drums' 36 and 42 at 0 and 500 ms; 36 is commented.
Bytes band() {
    // The first argument of each event is its distance in ticks from the one before. The drums' 48
    // + 48 ticks put key 42 at 96 ticks, or 500 ms, together with the melody's 74. Channel 9
    // counts from zero and is MIDI channel 10.
    return smf(1, 96,
               {track(meta(0, 0x03, "Melody") + event(0, {0xC0, 73}) + note_on(0, 72) +
                      note_off(96, 72) + note_on(0, 74) + note_off(96, 74) + end_of_track()),
                track(meta(0, 0x03, "Drums") + note_on(0, 36, 90, 9) + note_off(48, 36, 9) +
                      note_on(48, 42, 90, 9) + note_off(48, 42, 9) + end_of_track())});
}

NoteChoice without_drums() {
    NoteChoice choice;
    choice.skip_drums = true;
    return choice;
}

std::uint8_t cell(const RollNotes& notes, int key, double ms) {
    // Starts at 0, and a 0 that comes back means that no note sounds on this key at this time.
    std::uint8_t cells[1] = {0};
    notes.fill_row(key, ms, 1, 1, cells);
    return cells[0];
}

TEST_F(MenuLogicTest, PickShowsTheFilesNotesAtOnceAndEveryChangeOfItsChoiceRedrawsThem) {
    write_file(song("band.mid"), band());
    logic_.load();
    logic_.file_clicked("band.mid");
    ASSERT_EQ(platform_.previews_.size(), 1u);
    EXPECT_EQ(platform_.previews_[0].input_path, song("band.mid"));
    EXPECT_TRUE(platform_.previews_[0].read_info);
    EXPECT_FALSE(platform_.previews_[0].choice.chooses());
    EXPECT_TRUE(logic_.shown().preview_pending());
    EXPECT_FALSE(logic_.shown().result_shown());
    EXPECT_FALSE(logic_.notes_enabled());

    run_previews();
    EXPECT_FALSE(logic_.shown().preview_pending());
    ASSERT_TRUE(logic_.shown().result_shown());
    EXPECT_EQ(logic_.shown().notes().size(), 4);
    EXPECT_EQ(cell(logic_.shown().notes(), 36, 100), kCellCommented);
    ASSERT_EQ(logic_.shown().file_info().tracks.size(), 2u);
    EXPECT_EQ(logic_.shown().file_info().tracks[1].name, "Drums");
    EXPECT_TRUE(logic_.notes_enabled());
    // Play table plays the preview; the sorted table waits for a "Convert".
    EXPECT_TRUE(logic_.play_enabled());
    EXPECT_FALSE(logic_.show_table_enabled());
    EXPECT_FALSE(logic_.copy_enabled());
    RunSummary summary = logic_.summary();
    EXPECT_EQ(summary.counts, "4 notes written, 1 commented");
    EXPECT_EQ(summary.left_out, "");
    EXPECT_EQ(summary.length, "Length 0:00.50");
    EXPECT_EQ(summary.folder, "");
    EXPECT_FALSE(platform::is_regular_file(program("RES_FILE.TXT")));

    logic_.choice_changed(without_drums());
    ASSERT_EQ(platform_.previews_.size(), 2u);
    EXPECT_FALSE(platform_.previews_[1].read_info);
    EXPECT_TRUE(platform_.previews_[1].choice.skip_drums);
    // The notes shown until the run is over are not the choice's: nothing to play.
    EXPECT_TRUE(logic_.shown().result_shown());
    EXPECT_FALSE(logic_.play_enabled());
    run_previews();
    EXPECT_EQ(cell(logic_.shown().notes(), 36, 100), kCellLeftOut);
    EXPECT_EQ(cell(logic_.shown().notes(), 74, 600), kCellPlain);
    summary = logic_.summary();
    EXPECT_EQ(summary.counts, "2 notes written, 0 commented");
    EXPECT_EQ(summary.left_out, "2 left out");

    // What the device would play: the melody alone.
    logic_.play_clicked();
    ASSERT_EQ(platform_.tunes_.size(), 1u);
    EXPECT_EQ(platform_.tunes_[0], table_midi(table_sounds({{0, 72}, {50, 74}})));
    // A change stops it; the same choice again runs nothing.
    NoteChoice top = without_drums();
    top.transpose = 12;
    logic_.choice_changed(top);
    EXPECT_FALSE(logic_.tune_playing());
    logic_.choice_changed(top);
    EXPECT_EQ(platform_.previews_.size(), 3u);
    run_previews();
    EXPECT_EQ(cell(logic_.shown().notes(), 84, 100), kCellPlain);
    EXPECT_EQ(cell(logic_.shown().notes(), 72, 100), 0);

    // Another file starts with everything in.
    logic_.file_clicked("tune.mid");
    EXPECT_FALSE(logic_.shown().choice().chooses());
    EXPECT_FALSE(logic_.notes_enabled());
    EXPECT_FALSE(logic_.shown().result_shown());
    EXPECT_TRUE(platform_.previews_.back().read_info);
    EXPECT_FALSE(platform_.previews_.back().choice.chooses());
}

// The table buttons and the "files in" line follow whether mdl1.tra was made with the
// choice on screen, not whether the choice was ever touched.
TEST_F(MenuLogicTest, TableButtonsFollowTheChoiceTheTableWasMadeWith) {
    write_file(song("band.mid"), band());
    logic_.load();
    logic_.file_clicked("band.mid");
    run_previews();
    logic_.choice_changed(without_drums());
    run_previews();
    logic_.convert_clicked();
    wait_for_sort_lock(program("RES_FILE.TXT"));
    ASSERT_TRUE(logic_.show_table_enabled());
    EXPECT_EQ(logic_.summary().folder, root_ / "program/");

    // Changed: the table on disk is the one before.
    NoteChoice up = without_drums();
    up.transpose = 12;
    logic_.choice_changed(up);
    EXPECT_FALSE(logic_.show_table_enabled());
    EXPECT_FALSE(logic_.copy_enabled());
    run_previews();
    EXPECT_EQ(logic_.summary().folder, "");

    // Undone, or cancelled back to the choice the dialog opened with: it matches again.
    logic_.choice_changed(without_drums());
    EXPECT_TRUE(logic_.show_table_enabled());
    EXPECT_TRUE(logic_.copy_enabled());
    run_previews();
    EXPECT_EQ(logic_.summary().folder, root_ / "program/");

    // Another pick of the same file starts afresh: its table waits for a "Convert".
    logic_.file_clicked("band.mid");
    run_previews();
    logic_.choice_changed(without_drums());
    run_previews();
    EXPECT_FALSE(logic_.show_table_enabled());
}

// Cancel is no failure: its box is information, and the picked file's roll and
// summary stay as they were.
TEST_F(MenuLogicTest, CancelledRunKeepsTheRollAndSaysSoAsInformation) {
    logic_.load();
    logic_.file_clicked("tune.mid");
    run_previews();
    ASSERT_TRUE(logic_.shown().result_shown());
    const std::int64_t notes = logic_.shown().notes().size();
    const RunSummary before = logic_.summary();
    platform_.hold_background_ = true;
    logic_.convert_clicked();
    EXPECT_TRUE(logic_.shown().result_shown());
    logic_.cancel_clicked();
    platform_.finish_background();
    EXPECT_EQ(logic_.runs().last_run().status, Status::cancelled);
    EXPECT_EQ(platform_.informations_, std::vector<std::string>{"Conversion cancelled"});
    EXPECT_TRUE(platform_.failures_.empty());
    EXPECT_TRUE(logic_.shown().result_shown());
    EXPECT_EQ(logic_.shown().notes().size(), notes);
    EXPECT_EQ(logic_.summary().counts, before.counts);
    EXPECT_FALSE(logic_.show_table_enabled());
    EXPECT_TRUE(logic_.play_enabled());
}

// A run of the choice on display takes its notes from the preview; when the file has
// changed since, the roll is read again.
TEST_F(MenuLogicTest, RunOfTheShownChoiceKeepsThePreviewsNotesUnlessTheFileChanged) {
    write_file(song("band.mid"), band());
    logic_.load();
    logic_.file_clicked("band.mid");
    run_previews();
    const std::size_t previews = platform_.previews_.size();
    logic_.convert_clicked();
    wait_for_sort_lock(program("RES_FILE.TXT"));
    EXPECT_EQ(logic_.shown().notes().size(), 4);
    EXPECT_EQ(platform_.previews_.size(), previews);

    // Two notes more on disk than the roll shows.
    write_file(
        song("band.mid"),
        smf(1, 96,
            {track(note_on(0, 72) + note_off(96, 72) + note_on(0, 74) + note_off(96, 74) +
                   note_on(0, 76) + note_off(96, 76) + end_of_track()),
             track(note_on(0, 36, 90, 9) + note_off(48, 36, 9) + note_on(48, 42, 90, 9) +
                   note_off(48, 42, 9) + note_on(0, 40) + note_off(9, 40) + end_of_track())}));
    logic_.convert_clicked();
    wait_for_sort_lock(program("RES_FILE.TXT"));
    EXPECT_EQ(logic_.runs().last_run().notes_written, 6);
    ASSERT_EQ(platform_.previews_.size(), previews + 1);
    run_previews();
    EXPECT_EQ(logic_.shown().notes().size(), 6);
    EXPECT_TRUE(logic_.show_table_enabled());
}

// A broken file's preview shows what was read before the break, and says why.
TEST_F(MenuLogicTest, BrokenFilesPreviewSaysWhyAndPointsToTheListing) {
    const Bytes whole = band();
    write_file(song("cut.mid"), whole.substr(0, whole.size() - 12));
    logic_.load();
    logic_.file_clicked("cut.mid");
    run_previews();
    ASSERT_TRUE(logic_.shown().result_shown());
    // The melody, and the first drum before the cut.
    EXPECT_EQ(logic_.shown().notes().size(), 3);
    const RunSummary summary = logic_.summary();
    EXPECT_EQ(summary.counts, "3 notes written, 1 commented");
    // The status message and its offset on one line.
    const std::string located =
        "*** Midifile corrupt, unexpected EOF. Events processed until loc hex: ";
    EXPECT_EQ(summary.failure.substr(0, located.size()), located);
    EXPECT_EQ(summary.failure.find_first_of("\r\n"), std::string::npos);
    const std::string pointer = " \"List events\" shows the events up to there.";
    ASSERT_GT(summary.failure.size(), located.size() + pointer.size());
    EXPECT_EQ(summary.failure.substr(summary.failure.size() - pointer.size()), pointer);
    EXPECT_NE(summary_tip(summary).find(summary.failure), std::string::npos);
}

// A preview's progress fills one bar over both of its passes, and the roll's place
// says what is read until it is over.
TEST_F(MenuLogicTest, PreviewShowsItsProgressUntilItIsOver) {
    write_file(song("band.mid"), band());
    logic_.load();
    logic_.file_clicked("band.mid");
    EXPECT_EQ(logic_.preview_status(), "Reading band.mid: 0 %");
    logic_.preview_progress(0.42);
    EXPECT_EQ(logic_.preview_status(), "Reading band.mid: 42 %");
    EXPECT_DOUBLE_EQ(logic_.shown().preview_fraction(), 0.42);

    // Both passes, the tracks' and the notes', share the bar, which rises to its end.
    test::RecordingObserver observer;
    const PreviewOutcome outcome = run_preview_request(platform_.previews_.back(), observer);
    EXPECT_EQ(observer.maxima.front(), kPreviewProgressMaximum);
    ASSERT_FALSE(observer.values.empty());
    EXPECT_TRUE(std::is_sorted(observer.values.begin(), observer.values.end()));
    EXPECT_EQ(observer.values.back(), kPreviewProgressMaximum);
    const auto halfway =
        std::find(observer.values.begin(), observer.values.end(), kPreviewProgressMaximum / 2);
    EXPECT_NE(halfway, observer.values.end());
    EXPECT_NE(halfway + 1, observer.values.end());
    logic_.preview_done(outcome);
    ++platform_.previews_run_;
    EXPECT_EQ(logic_.preview_status(), "");
    EXPECT_LT(logic_.shown().preview_fraction(), 0);

    // A change of choice works on the roll on display.
    logic_.choice_changed(without_drums());
    EXPECT_EQ(logic_.preview_status(), "Applying the choice: 0 %");
    run_previews();
    EXPECT_EQ(logic_.preview_status(), "");

    struct Note {
        double seconds;
        const char* note;
    };
    for (const Note& n :
         {Note{0.2, ""}, Note{0.999, ""}, Note{1, "Read in 1.0 s"}, Note{4.46, "Read in 4.5 s"}}) {
        SCOPED_TRACE(n.seconds);
        EXPECT_EQ(preview_done_note(n.seconds), n.note);
    }
}

TEST_F(MenuLogicTest, OvertakenPreviewIsDroppedButThePicksTracksStay) {
    write_file(song("band.mid"), band());
    logic_.load();
    // A pick overtaken by a pick: the later file's notes and tracks only.
    logic_.file_clicked("band.mid");
    logic_.file_clicked("tune.mid");
    logic_.preview_done(preview(platform_.previews_[1]));
    logic_.preview_done(preview(platform_.previews_[0]));
    EXPECT_EQ(logic_.shown().notes().size(),
              convert_in_memory(read_file(example("tune_format1.mid"))).result.notes_written);
    ASSERT_EQ(logic_.shown().file_info().tracks.size(), 3u);
    EXPECT_EQ(logic_.shown().file_info().tracks[0].name, "Veltrano example");

    // A change that overtakes the pick's own run: its notes, and the pick's tracks.
    logic_.file_clicked("band.mid");
    logic_.choice_changed(without_drums());
    logic_.preview_done(preview(platform_.previews_[3]));
    logic_.preview_done(preview(platform_.previews_[2]));
    EXPECT_EQ(logic_.summary().left_out, "2 left out");
    ASSERT_TRUE(logic_.notes_enabled());
    EXPECT_EQ(logic_.shown().file_info().tracks[0].name, "Melody");

    // "Convert" overtakes a change still under way.
    NoteChoice top = without_drums();
    top.top_voice = true;
    logic_.choice_changed(top);
    logic_.convert_clicked();
    EXPECT_EQ(platform_.previews_cancelled_, 1);
    wait_for_sort_lock(program("RES_FILE.TXT"));
    run_previews();
    EXPECT_FALSE(logic_.shown().preview_pending());
    EXPECT_TRUE(logic_.show_table_enabled());
    EXPECT_EQ(logic_.summary().folder, root_ / "program/");
}

// A preview that a newer request overtook is told to stop: it ends cancelled, without
// notes, and is dropped.
TEST_F(MenuLogicTest, CancelledPreviewEndsWithoutNotes) {
    struct Stop final : RunObserver {
        bool cancel_requested() override { return true; }
    } stop;
    logic_.load();
    logic_.file_clicked("tune.mid");
    logic_.file_clicked("LOUD.MID");
    PreviewOutcome cancelled = run_preview_request(platform_.previews_[0], stop);
    EXPECT_EQ(cancelled.result.status, Status::cancelled);
    EXPECT_TRUE(cancelled.notes.empty());
    EXPECT_TRUE(cancelled.has_info);
    logic_.preview_done(std::move(cancelled));
    logic_.preview_done(preview(platform_.previews_[1]));
    EXPECT_TRUE(logic_.shown().result_shown());
    EXPECT_EQ(logic_.shown().file_info().tracks.size(), 1u);
}

// "Convert" straight after a pick stops the pick's preview, whose reading would slow the
// run, and reads the tracks for the dialog again once it is over, leaving its roll.
TEST_F(MenuLogicTest, ConvertCancelsThePreviewAndReadsTheTracksAfterwards) {
    write_file(song("band.mid"), band());
    logic_.load();
    logic_.file_clicked("band.mid");
    platform_.hold_background_ = true;
    logic_.convert_clicked();
    EXPECT_EQ(platform_.previews_cancelled_, 1);
    // The pick's run ends cancelled while the conversion goes on: no tracks from it.
    struct Stop final : RunObserver {
        bool cancel_requested() override { return true; }
    } stop;
    logic_.preview_done(run_preview_request(platform_.previews_[0], stop));
    EXPECT_FALSE(logic_.shown().has_file_info());
    platform_.finish_background();
    wait_for_sort_lock(program("RES_FILE.TXT"));
    ASSERT_EQ(platform_.previews_.size(), 2u);
    EXPECT_TRUE(platform_.previews_[1].read_info);
    EXPECT_FALSE(platform_.previews_[1].read_notes);
    logic_.preview_done(preview(platform_.previews_[1]));
    EXPECT_TRUE(logic_.notes_enabled());
    EXPECT_EQ(logic_.shown().file_info().tracks.size(), 2u);
    EXPECT_TRUE(logic_.show_table_enabled());
    EXPECT_EQ(logic_.summary().folder, root_ / "program/");
    EXPECT_EQ(logic_.shown().notes().size(), 4);
}

TEST_F(MenuLogicTest, ConvertAndListEventsUseTheChoice) {
    write_file(song("band.mid"), band());
    logic_.load();
    logic_.file_clicked("band.mid");
    run_previews();
    logic_.choice_changed(without_drums());
    run_previews();
    logic_.convert_clicked();
    wait_for_sort_lock(program("RES_FILE.TXT"));
    ASSERT_TRUE(logic_.runs().last_run().ok()) << logic_.runs().last_run().message;
    EXPECT_EQ(read_file(program("RES_FILE.TXT")),
              convert_in_memory(band(), nullptr, {}, without_drums()).records);
    EXPECT_EQ(logic_.summary().left_out, "2 left out");
    EXPECT_TRUE(logic_.show_table_enabled());
    EXPECT_TRUE(platform_.messages_.empty());

    logic_.list_clicked();
    const std::string listing = read_file(program("##mdl.lst"));
    EXPECT_NE(listing.find(" -> (left out: drums)"), std::string::npos) << listing;

    // mdl1.tra is the table of the choice before a change: it waits for a "Convert".
    NoteChoice top = without_drums();
    top.top_voice = true;
    logic_.choice_changed(top);
    run_previews();
    EXPECT_TRUE(logic_.play_enabled());
    EXPECT_FALSE(logic_.show_table_enabled());
    EXPECT_FALSE(logic_.copy_enabled());
    logic_.show_table_clicked();
    EXPECT_EQ(platform_.viewers_, std::vector<std::string>{program("##mdl.lst")});
}

TEST_F(MenuLogicTest, SummaryLineNamesEachWarning) {
    const std::uint32_t late = 1200 * 1000 * 96 / 500;
    struct Case {
        const char* name;
        Bytes file;
        int transpose;
        const char* line;
    };
    const Case cases[] = {
        {"none", smf(0, 96, {track(note_on(0, 120) + note_off(96, 120) + end_of_track())}), 0, ""},
        {"keys out", smf(0, 96, {track(note_on(0, 120) + note_off(96, 120) + end_of_track())}), 10,
         "Keys past 0-127 left out"},
        {"both",
         smf(0, 96,
             {track(note_on(0, 120) + note_off(96, 120) + note_on(late, 60) + note_off(96, 60) +
                    end_of_track())}),
         10, "Times wrap; keys past 0-127 left out"},
    };
    logic_.load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(song("warn.mid"), c.file);
        logic_.file_clicked("warn.mid");
        NoteChoice choice;
        choice.transpose = c.transpose;
        logic_.choice_changed(choice);
        run_previews();
        ASSERT_TRUE(logic_.shown().result_shown());
        EXPECT_EQ(logic_.summary().warning_line, c.line);
        EXPECT_EQ(logic_.summary().warning.empty(), std::string(c.line).empty());
    }
    // A preview warns in the summary alone; only a "Convert" shows a message.
    EXPECT_TRUE(platform_.messages_.empty());
}

TEST_F(MenuLogicTest, DroppedFileIsPickedInItsFolder) {
    write_file(song("sub/deep.mid"), read_file(example("tune_format1.mid")));
    logic_.load();
    logic_.folder_activated(root_ / "program");
    logic_.file_dropped(song("sub/deep.mid"));
    EXPECT_EQ(logic_.chooser().folder(), song("sub"));
    EXPECT_EQ(logic_.chooser().drive(), root_.path());
    EXPECT_EQ(logic_.chooser().files(), std::vector<std::string>{"deep.mid"});
    EXPECT_EQ(logic_.picked_name(), "deep.mid");
    EXPECT_EQ(logic_.chooser().text1(), song("sub/deep.mid"));
    EXPECT_EQ(logic_.context().input_path, song("sub/deep.mid"));
    EXPECT_TRUE(logic_.convert_enabled());
    EXPECT_EQ(platform_.player_, "file " + song("sub/deep.mid") + "; open; ");

    // Named relative to the working folder, as on the command line; a name the pattern
    // hides shows all files.
    logic_.file_dropped("notes.txt");
    EXPECT_EQ(logic_.chooser().folder(), songs());
    EXPECT_EQ(logic_.chooser().pattern(), "*.*");
    EXPECT_EQ(logic_.picked_name(), "notes.txt");
    EXPECT_EQ(logic_.context().input_path, song("notes.txt"));

    // A folder that can be passed but not read: the lists stay, the file is picked.
    platform_.unreadable_ = {song("sub")};
    logic_.file_dropped(song("sub/deep.mid"));
    EXPECT_EQ(logic_.chooser().folder(), songs());
    EXPECT_EQ(logic_.chooser().text1(), song("sub/deep.mid"));
    EXPECT_EQ(logic_.context().input_path, song("sub/deep.mid"));
    EXPECT_EQ(logic_.picked_name(), "");
    EXPECT_TRUE(platform_.messages_.empty());
}

TEST_F(MenuLogicTest, DroppedFileThatFailsTheFileExistsTestIsNotPicked) {
    logic_.load();
    logic_.file_clicked("tune.mid");
    for (const std::string& path : {song("gone.mid"), song(".secret.mid"), song("sub")}) {
        SCOPED_TRACE(path);
        platform_.messages_.clear();
        logic_.file_dropped(path);
        EXPECT_EQ(platform_.messages_, std::vector<std::string>{"Input file does not exist"});
        EXPECT_EQ(logic_.context().input_path, song("tune.mid"));
        EXPECT_EQ(logic_.chooser().folder(), songs());
    }
}

TEST(PlaceOnScreen, KeepsItsPlaceWhenItFitsElseMovesIntoTheArea) {
    struct Case {
        const char* name;
        ScreenRect frame;
        ScreenRect available;
        ScreenRect expected;
    };
    // A rectangle is left, top, width, height. A side that sticks out moves just far enough: 600 -
    // 451 = 149 for the top, 800 - 449 = 351 for the left. The size is never changed, so a window
    // larger than the area keeps its top left corner in view and overhangs on the right and below.
    const Case cases[] = {
        {"fits", {313, 263, 449, 451}, {0, 0, 1024, 768}, {313, 263, 449, 451}},
        {"800 x 600", {313, 263, 449, 451}, {0, 0, 800, 600}, {313, 149, 449, 451}},
        {"panel on top", {313, 10, 449, 451}, {0, 30, 800, 570}, {313, 30, 449, 451}},
        {"off to the right", {700, 263, 449, 451}, {0, 0, 800, 600}, {351, 149, 449, 451}},
        {"second screen", {313, 263, 449, 451}, {1024, 0, 640, 480}, {1024, 29, 449, 451}},
        {"larger than the screen", {313, 263, 449, 451}, {0, 0, 400, 300}, {0, 0, 449, 451}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(place_on_screen(c.frame, c.available), c.expected);
    }
}

TEST(PlaceOnScreen, DialogGoesBesideTheRoll) {
    const ScreenRect dialog{0, 0, 440, 400};
    // The roll starts at 545 and the dialog is 440 wide, so it fits on the left at 105. With the
    // roll at 300 it would start at -140, so it goes to 300 + 195 = 495, and 600 - 400 = 200 lifts
    // its bottom onto the screen.
    const ScreenRect roll{545, 285, 195, 185};
    // Left of the roll, over the file chooser.
    EXPECT_EQ(beside(dialog, roll, {0, 0, 1024, 768}), (ScreenRect{105, 285, 440, 400}));
    // No room on the left: right of it; the bottom comes onto the screen.
    EXPECT_EQ(beside(dialog, {300, 285, 195, 185}, {0, 0, 1024, 600}),
              (ScreenRect{495, 200, 440, 400}));
    // No room either side: as far left as the screen goes.
    EXPECT_EQ(beside(dialog, {300, 0, 195, 185}, {0, 0, 800, 600}), (ScreenRect{0, 0, 440, 400}));
}

TEST(ProgressScale, SmallRangesPassAndHugeOnesScaleWithoutWrapping) {
    ProgressScale scale;
    scale.set_maximum(1201);
    EXPECT_EQ(scale.bar_maximum(), 1201);
    EXPECT_EQ(scale.bar_value(1), 1);
    EXPECT_EQ(scale.bar_value(1101), 1101);

    // More than a 32-bit int can hold, and converting such a float directly would be undefined.
    // The value has to be scaled down while it is still floating point. 5e9 and 4e9 are both exact
    // as floats, so the expected value can be worked out in double.
    const float huge = 5e9f;
    scale.set_maximum(huge);
    EXPECT_EQ(scale.bar_maximum(), ProgressScale::kBarLimit);
    EXPECT_EQ(scale.bar_value(huge), ProgressScale::kBarLimit);
    EXPECT_EQ(scale.bar_value(huge / 2), ProgressScale::kBarLimit / 2);
    EXPECT_EQ(scale.bar_value(4e9f),
              static_cast<int>(std::round(4e9 * ProgressScale::kBarLimit / 5e9)));
    // A value past the maximum stops at the end of the bar, a negative one at 0.
    EXPECT_EQ(scale.bar_value(1e12f), ProgressScale::kBarLimit);
    EXPECT_EQ(scale.bar_value(0), 0);
    EXPECT_EQ(scale.bar_value(-5), 0);
    // A NaN compares false with everything, so limits tested with < and > alone would let it
    // through to the conversion to int. It counts as 0.
    EXPECT_EQ(scale.bar_value(std::nanf("")), 0);
}

}  // namespace
}  // namespace veltrano
