// A batch without the program around it: the inputs it finds, the names it refuses,
// and the pool that gives every file the run a single file gets.
#include "job/batch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/disk_run.h"
#include "tests/support/midi_builder.h"
#include "tests/support/work_folder.h"

namespace veltrano {
namespace {

using namespace veltrano::test;

// Keeps the order of the items, so a comparison with the result checks the order of the search as
// well as what it found.
std::vector<std::string> inputs_of(const std::vector<BatchItem>& items) {
    std::vector<std::string> inputs;
    for (const BatchItem& item : items)
        inputs.push_back(item.input);
    return inputs;
}

// A dot at the start of a name begins no extension, so ".mid" stays as it is. "song..mid" loses
// its extension and then the dot left at the end, and the device name CON gets an underscore.
TEST(BatchName, IsTheFileNameWithoutItsLastExtension) {
    const struct {
        const char* path;
        const char* name;
    } kCases[] = {
        {"song.mid", "song"},   {"tunes/Song.MID", "Song"},
        {"a/b.c.kar", "b.c"},   {"/x.y/noext", "noext"},
        {"tunes/.mid", ".mid"}, {"my tune, \"best\".mid", "my tune, \"best\""},
        {"song..mid", "song"},  {"c:/x/CON.mid", "CON_"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(batch_name(c.path), c.name);
    }
}

// Builds one tree with both wanted and unwanted names and searches it under POSIX rules, then
// Windows rules, then without recursion. The same items and skipped vectors go through the calls,
// so the later results also show that a search replaces what was there.
TEST(BatchInputs, RecursiveTakesMidiFilesInAnyCaseFilesBeforeSubfolders) {
    const WorkFolder root;
    make_folder(root / "tunes");
    make_folder(root / "tunes/b-sub");
    make_folder(root / "tunes/b-sub/deeper");
    make_folder(root / "tunes/a-sub.mid");  // a folder, whatever its name says
    for (const char* name : {"tunes/Zeta.MID", "tunes/alpha.Midi", "tunes/notes.txt",
                             "tunes/song.mid.bak", "tunes/.hidden.mid", "tunes/b-sub/karaoke.KAR",
                             "tunes/b-sub/deeper/x.mid", "tunes/a-sub.mid/inner.mId", "tunes/midi",
                             "tunes/say \"hi\".mid", "tunes/nul.mid", "tunes/.git/y.mid"}) {
        // The hidden folder is made just before the one file that goes into it, the last name of
        // the list.
        if (std::string(name) == "tunes/.git/y.mid") make_folder(root / "tunes/.git");
        write_file(root / name, "");
    }
    // A link back up the tree is walked only once.
    ASSERT_EQ(symlink((root / "tunes").c_str(), (root / "tunes/b-sub/loop").c_str()), 0);

    std::vector<BatchItem> items;
    std::string problem;
    std::vector<SkippedEntry> skipped;
    // single.txt is given by name and was never created. It is still expected among the inputs:
    // neither the extension nor the existence of a path given directly is checked at this stage.
    ASSERT_TRUE(find_batch_inputs({root / "tunes", root / "single.txt"}, true, items, problem,
                                  &skipped, platform::PathStyle::posix))
        << problem;
    const std::string t = root / "tunes/";
    // Names are ordered without regard to case, as byte order would put "Zeta.MID" first. Files of
    // a folder come before its subfolders at each level, so karaoke.KAR precedes deeper/x.mid.
    EXPECT_EQ(inputs_of(items),
              (std::vector<std::string>{t + "alpha.Midi", t + "nul.mid", t + "Zeta.MID",
                                        t + "a-sub.mid/inner.mId", t + "b-sub/karaoke.KAR",
                                        t + "b-sub/deeper/x.mid", root / "single.txt"}));
    // Index 1 is nul.mid: under POSIX rules the file can be read, and just the folder named after
    // it has to avoid the device name.
    EXPECT_EQ(items[1].name, "nul_");
    EXPECT_EQ(items[4].name, "karaoke");
    std::vector<std::string> skipped_lines;
    for (const SkippedEntry& entry : skipped)
        skipped_lines.push_back(entry.path + ": " + entry.reason);
    // notes.txt, song.mid.bak and midi are passed over without an entry, as they are no MIDI files
    // by name. The hidden folder is listed once, and y.mid inside it is not mentioned.
    EXPECT_EQ(
        skipped_lines,
        (std::vector<std::string>{
            t + ".git: a hidden name", t + ".hidden.mid: a hidden name",
            t + "say \"hi\".mid: its name holds \", CR or LF, which mdl.bat cannot name safely"}));

    // Windows would take nul.mid for its device.
    ASSERT_TRUE(find_batch_inputs({root / "tunes"}, true, items, problem, &skipped,
                                  platform::PathStyle::windows));
    // Of the seven inputs before, single.txt was not given this time and nul.mid is now skipped,
    // which leaves five. The skipped list grows from three entries to four for the same reason.
    EXPECT_EQ(inputs_of(items).size(), 5u);
    ASSERT_EQ(skipped.size(), 4u);
    EXPECT_EQ(skipped[2].path + ": " + skipped[2].reason,
              t + "nul.mid: a name that Windows keeps for a device");
    EXPECT_EQ(skipped[3].path + ": " + skipped[3].reason,
              t + "say \"hi\".mid: a character that Windows does not allow in a name");

    // Without --recursive a folder is one input, which then fails as a single run does.
    ASSERT_TRUE(find_batch_inputs({root / "tunes"}, false, items, problem));
    EXPECT_EQ(inputs_of(items), std::vector<std::string>{root / "tunes"});
}

// One unreadable subfolder fails the whole search instead of being listed as skipped, so a batch
// does not quietly leave out a part of the tree.
TEST(BatchInputs, AFolderThatCannotBeReadIsRefusedWithItsReason) {
    const WorkFolder root;
    make_folder(root / "tunes");
    make_folder(root / "tunes/locked");
    chmod((root / "tunes/locked").c_str(), 0);
    // Root can read a folder of mode 0, so the search runs in a child that first gives up its
    // privileges; the test's own process keeps them. A text from become_unprivileged means that
    // this could not be done, and it is handed back in place of a result.
    report(in_child([&]() -> std::string {
        const std::string skip = become_unprivileged();
        if (!skip.empty()) return skip;
        std::vector<BatchItem> items;
        std::string problem;
        if (find_batch_inputs({root / "tunes"}, true, items, problem)) return "the folder was read";
        const std::string expected =
            cannot_read_message(root / "tunes/locked", std::strerror(EACCES));
        return problem == expected ? "" : "problem: " + problem + "\nexpected: " + expected;
    }));
}

// Two files clash when their folders would be the same on a file system that ignores case, so the
// comparison is of the cleaned names, not of the paths. The folder in the message is spelled after
// the first file of the pair.
TEST(BatchNames, SameNamesAreRefusedNamingTheFirstPairInTheOrderGiven) {
    const struct {
        const char* name;
        std::vector<std::string> inputs;
        const char* problem;
    } kCases[] = {
        {"all different", {"a/x.mid", "a/y.mid", "b/z.kar"}, ""},
        {"same name in two folders",
         {"a/x.mid", "b/y.mid", "c/x.kar"},
         "a/x.mid and c/x.kar would both be written to out/x/"},
        {"names that differ in case",
         {"Song.mid", "song.MID"},
         "Song.mid and song.MID would both be written to out/Song/"},
        {"the same file twice",
         {"x.mid", "y.mid", "x.mid"},
         "x.mid and x.mid would both be written to out/x/"},
        {"the earliest second one wins",
         {"p.mid", "q.mid", "q.kar", "p.kar"},
         "q.mid and q.kar would both be written to out/q/"},
        {"letters outside ASCII that differ in case",
         {"Äpfel.mid", "äpfel.mid"},
         "Äpfel.mid and äpfel.mid would both be written to out/Äpfel/"},
        {"a final dot or blank that Windows drops",
         {"song..mid", "song .kar", "song.mid"},
         "song..mid and song .kar would both be written to out/song/"},
        {"a device name and its safe folder",
         {"con.mid", "con_.mid"},
         "con.mid and con_.mid would both be written to out/con_/"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<BatchItem> items;
        std::string problem;
        // Clashing names do not fail the search, and none of these files exists: the check below
        // needs just the names in items.
        ASSERT_TRUE(find_batch_inputs(c.inputs, false, items, problem));
        // The pair is chosen by where its second file stands. With p.mid, q.mid, q.kar, p.kar the
        // repeat of q comes at index 2 and that of p at index 3, so q is named although p came
        // first.
        EXPECT_EQ(same_name_problem(items, "out"), c.problem);
    }
}

// "t/...mid" without its extension is "..", and dropping the final dots leaves nothing to name a
// folder with. A double quote, CR or LF is refused because the name goes between quotes on a line
// of mdl.bat.
TEST(BatchNames, ANameThatLeavesNoSafeFolderIsRefusedNamingTheFile) {
    const struct {
        std::vector<std::string> inputs;
        const char* problem;
    } kCases[] = {
        {{"a.mid", "b.mid"}, ""},
        {{"a.mid", "t/...mid"},
         "t/...mid: no folder name is left once the extension and the final dots and blanks "
         "are dropped"},
        {{"..mid"},
         "..mid: no folder name is left once the extension and the final dots and blanks are "
         "dropped"},
        {{"x\" & echo INJECTED & \".mid", "two\nlines.mid"},
         "x\" & echo INJECTED & \".mid: its name holds \", CR or LF, which mdl.bat cannot name "
         "safely"},
        {{"two\r\nlines.mid"},
         "two\\r\\nlines.mid: its name holds \", CR or LF, which mdl.bat cannot name safely"},
        // Only the folder made of the file's name goes into mdl.bat.
        {{"odd\"folder/a.mid"}, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.inputs.back());
        std::vector<BatchItem> items;
        std::string problem;
        ASSERT_TRUE(find_batch_inputs(c.inputs, false, items, problem));
        // With two bad names the first one given is reported. Breaks in a name are written out as
        // \r and \n, which keeps the problem on one line.
        EXPECT_EQ(folder_name_problem(items), c.problem);
    }
}

// Records which files run at the same time.
class PoolWatch final : public BatchObserver {
  public:
    // The members are plain and have no lock, so the observer depends on its calls coming one at a
    // time, even when several workers run.
    void file_started(std::size_t index, const std::string&) override {
        started.push_back(index);
        ++running;
        // Taken right after the increment, so a file that starts while two others run counts as
        // three.
        most_at_once = std::max(most_at_once, running);
    }
    void file_finished(std::size_t index, const FileOutcome&) override {
        finished.push_back(index);
        --running;
    }
    std::vector<std::size_t> started;
    std::vector<std::size_t> finished;
    int running = 0;
    int most_at_once = 0;
};

// Runs twelve files on three workers, then converts each input again alone and compares counts and
// output files. Any state shared between workers would show up as a difference.
TEST(BatchRun, EachFileGetsTheRunOfASingleFileInItsOwnFolder) {
    const WorkFolder in;
    const WorkFolder out;
    const WorkFolder single;
    std::vector<std::string> inputs;
    for (int i = 0; i < 12; ++i) {
        const std::string path = in / ("tune " + std::to_string(i) + ".mid");
        // Both arguments change with i, the first from 50 to 270, so the files differ and a result
        // put in the wrong folder is noticed. The blank in the name also tests the quoting in
        // mdl.bat.
        write_file(path, rising_tune(50 + 20 * i, 30 + i));
        inputs.push_back(path);
    }
    std::vector<BatchItem> items;
    std::string problem;
    ASSERT_TRUE(find_batch_inputs(inputs, false, items, problem));
    BatchOptions options;
    options.output_dir = out.path();
    options.jobs = 3;
    PoolWatch watch;
    const std::vector<FileOutcome> outcomes = run_batch(items, options, watch);

    ASSERT_EQ(outcomes.size(), items.size());
    // An upper bound, as how many files really overlap depends on the scheduling.
    EXPECT_LE(watch.most_at_once, 3);
    // Sorted before the comparison: what matters is that each index was started exactly once, not
    // in which order the calls came.
    std::vector<std::size_t> started = watch.started;
    std::sort(started.begin(), started.end());
    std::vector<std::size_t> every(items.size());
    for (std::size_t i = 0; i < every.size(); ++i)
        every[i] = i;
    EXPECT_EQ(started, every);
    EXPECT_EQ(watch.finished.size(), items.size());
    EXPECT_EQ(batch_exit_status(outcomes), 0);

    SilentObserver silent;
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].input);
        const std::string folder = out / ("tune " + std::to_string(i)) + "/";
        EXPECT_EQ(outcomes[i].input, items[i].input);
        EXPECT_EQ(outcomes[i].folder, folder);
        EXPECT_EQ(outcomes[i].status, 0);
        // The folder for the single runs is used again for each file, so its outputs have to be
        // compared before the next pass overwrites them.
        const DiskRun alone = run_into(single.path(), items[i].input, silent);
        ASSERT_TRUE(alone.result.ok());
        EXPECT_EQ(outcomes[i].notes_written, alone.result.notes_written);
        EXPECT_EQ(outcomes[i].commented, alone.result.commented_records);
        // The converter gives the last start as a floating-point time, while the outcome holds
        // whole milliseconds, rounded to the nearest.
        EXPECT_EQ(outcomes[i].length_ms, std::llround(alone.result.last_start_ms));
        EXPECT_EQ(read_file(folder + "RES_FILE.TXT"), read_file(single / "RES_FILE.TXT"));
        EXPECT_EQ(read_file(folder + "mdl1.tra"), read_file(single / "mdl1.tra"));
        // Compared with a literal and not with the single run, because the text holds the folder's
        // own path. The /+6 starts the sort at the sixth character, the same place where
        // compare_table_lines takes its key.
        EXPECT_EQ(read_file(folder + "mdl.bat"),
                  "sort /+6 < \"" + folder + "RES_FILE.TXT\" > \"" + folder + "mdl1.tra\"\r\n");
    }
}

TEST(BatchRun, TheNotesChoiceAppliesToEveryFile) {
    const WorkFolder in;
    const WorkFolder out;
    const WorkFolder single;
    std::vector<std::string> inputs;
    for (int i = 0; i < 3; ++i) {
        // Drums on channel 10 (status nibble 9) beside a melody.
        Bytes body;
        for (int n = 0; n < 10 + i; ++n) {
            // Each pass adds one drum note and one melody note, so file i holds 10 + i of both.
            body += note_on(10, 36, 90, 9) + note_off(0, 36, 9);
            body += note_on(0, 60 + n) + note_off(20, 60 + n);
        }
        inputs.push_back(in / ("drums" + std::to_string(i) + ".mid"));
        write_file(inputs.back(), smf(0, 96, {track(body + end_of_track())}));
    }
    std::vector<BatchItem> items;
    std::string problem;
    ASSERT_TRUE(find_batch_inputs(inputs, false, items, problem));
    BatchOptions options;
    options.output_dir = out.path();
    options.run.choice.skip_drums = true;
    BatchObserver quiet;
    const std::vector<FileOutcome> outcomes = run_batch(items, options, quiet);
    SilentObserver silent;
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].input);
        // The single run gets the same run options as the batch; without them it would keep the
        // drums and the tables would differ.
        const DiskRun alone = run_into(single.path(), items[i].input, silent, options.run);
        ASSERT_TRUE(alone.result.ok());
        // The drum notes and nothing else: 10, 11 and 12 for the three files.
        EXPECT_EQ(outcomes[i].left_out, static_cast<std::int64_t>(10 + i));
        EXPECT_EQ(outcomes[i].notes_written, alone.result.notes_written);
        EXPECT_EQ(read_file(outcomes[i].folder + "mdl1.tra"), read_file(single / "mdl1.tra"));
    }
}

// The workers sort the tables themselves: a sort program that cannot be started
// changes nothing, and every table is whole when the batch returns.
TEST(BatchRun, EveryTableIsSortedInTheBatchsOwnProcess) {
    const WorkFolder in;
    const WorkFolder out;
    std::vector<std::string> inputs;
    std::vector<std::string> records;
    for (int i = 0; i < 6; ++i) {
        const Bytes midi = rising_tune(300, 20 + i);
        inputs.push_back(in / ("t" + std::to_string(i) + ".mid"));
        write_file(inputs.back(), midi);
        // The unsorted records are kept from a conversion in memory, so the expected table owes
        // nothing to the files that the batch writes.
        records.push_back(convert_in_memory(midi).records);
    }
    std::vector<BatchItem> items;
    std::string problem;
    ASSERT_TRUE(find_batch_inputs(inputs, false, items, problem));
    BatchOptions options;
    options.output_dir = out.path();
    // Nothing was created at this path, so any attempt to start the sorter would fail.
    options.run.sorter_path = in / "no-such-sorter";
    options.jobs = 2;
    BatchObserver quiet;
    const std::vector<FileOutcome> outcomes = run_batch(items, options, quiet);
    EXPECT_EQ(batch_exit_status(outcomes), 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].input);
        EXPECT_EQ(read_file(outcomes[i].folder + "mdl1.tra"), sorted_records(records[i]));
    }
}

// Atomic because a worker may ask while the observer sets it. It lies outside the test because
// stop_asked takes no argument through which a flag could reach it.
std::atomic<bool> stop_now{false};

bool stop_asked() {
    return stop_now;
}

// Cancels the batch once a number of files have finished.
class CancelAfter final : public BatchObserver {
  public:
    explicit CancelAfter(std::size_t files) : files_(files) {}
    void file_started(std::size_t index, const std::string&) override { started.push_back(index); }
    void file_finished(std::size_t, const FileOutcome&) override {
        // Set while the call for the last wanted file is still running, so the flag is up before
        // that call returns to the pool.
        if (++finished_ == files_) stop_now = true;
    }
    std::vector<std::size_t> started;

  private:
    std::size_t files_;
    std::size_t finished_ = 0;
};

TEST(BatchRun, ACancelStartsNoFurtherFileAndTheRestAreCancelled) {
    const WorkFolder in;
    const WorkFolder out;
    std::vector<std::string> inputs;
    for (int i = 0; i < 6; ++i) {
        inputs.push_back(in / ("t" + std::to_string(i) + ".mid"));
        write_file(inputs.back(), rising_tune(100, 20 + i));
    }
    std::vector<BatchItem> items;
    std::string problem;
    ASSERT_TRUE(find_batch_inputs(inputs, false, items, problem));
    BatchOptions options;
    options.output_dir = out.path();
    // One worker makes the result exact: with more, a third file could already be under way when
    // the second one finishes.
    options.jobs = 1;
    options.cancel_requested = stop_asked;
    // The flag outlives the test, so it is cleared before the run and again after it; a value left
    // over would cancel the next batch that asks it.
    stop_now = false;
    CancelAfter watch(2);
    const std::vector<FileOutcome> outcomes = run_batch(items, options, watch);
    stop_now = false;

    // Files 0 and 1 finish, the flag goes up, and file 2 is never announced to the observer.
    EXPECT_EQ(watch.started, (std::vector<std::size_t>{0, 1}));
    ASSERT_EQ(outcomes.size(), items.size());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(items[i].input);
        EXPECT_EQ(outcomes[i].input, items[i].input);
        EXPECT_EQ(outcomes[i].folder, out / ("t" + std::to_string(i)) + "/");
        // A file that never began still has an outcome with its input and folder filled in, in its
        // own place in the list, and status 13 with the cancel message.
        EXPECT_EQ(outcomes[i].status, i < 2 ? 0 : 13);
        EXPECT_EQ(outcomes[i].message, i < 2 ? "" : kMsgCancelled);
        // The folder is named in the outcome but must not exist on disk for the four files that
        // did not start.
        EXPECT_EQ(access(outcomes[i].folder.c_str(), F_OK) == 0, i < 2);
    }
    EXPECT_EQ(batch_exit_status(outcomes), 13);
}

// Six inputs that end in different ways run on four workers, so they finish in no fixed order. The
// outcomes must still stand in the order given, and the batch takes its status from the first that
// failed.
TEST(BatchRun, TheExitStatusIsTheFirstFailureInTheOrderGivenNotTheFirstToFinish) {
    const WorkFolder in;
    const WorkFolder out;
    // The first file fails only at its very end, long after the missing one has failed.
    Bytes cut = rising_tune(20000, 40);
    cut.resize(cut.size() - 2);
    write_file(in / "cut.mid", cut);
    write_file(in / "good.mid", rising_tune(30, 60));
    write_file(in / "text.mid", "not a MIDI file");
    // A plain file holds the name of the folder that taken.mid needs, so its output cannot be
    // created and the system reports ENOTDIR.
    write_file(out / "taken", "a file where the folder should go");
    write_file(in / "taken.mid", rising_tune(30, 61));
    std::vector<BatchItem> items;
    std::string problem;
    // The last input is a folder. Without recursion it is taken as one input and fails with the
    // same status and message as the missing file.
    ASSERT_TRUE(find_batch_inputs({in / "cut.mid", in / "good.mid", in / "absent.mid",
                                   in / "text.mid", in / "taken.mid", in.path()},
                                  false, items, problem));
    BatchOptions options;
    options.output_dir = out.path();
    options.jobs = 4;
    PoolWatch watch;
    const std::vector<FileOutcome> outcomes = run_batch(items, options, watch);
    ASSERT_EQ(outcomes.size(), 6u);

    // One row per input, in the order given. The message for the cut file comes from converting
    // the same bytes in memory, so the batch must pass on exactly what the converter says.
    const struct {
        int status;
        std::string message;
    } kExpected[] = {
        {1, convert_in_memory(cut).result.message},
        {0, ""},
        {kExitNoInput, "Input file does not exist"},
        {5, "Midifile corrupt: header MThd not in file."},
        {11, cannot_write_message(out / "taken/", std::strerror(ENOTDIR))},
        {kExitNoInput, "Input file does not exist"},
    };
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(outcomes[i].input);
        EXPECT_EQ(outcomes[i].status, kExpected[i].status);
        EXPECT_EQ(outcomes[i].message, kExpected[i].message);
    }
    // The 1 belongs to cut.mid at index 0. Taking the first failure in time would most likely give
    // the status of absent.mid, which has nothing to convert.
    EXPECT_EQ(batch_exit_status(outcomes), 1);
    // The good file did not wait for the broken one before it: it has its table.
    EXPECT_NE(read_file(out / "good/mdl1.tra"), "");
    EXPECT_NE(access((out / "absent").c_str(), F_OK), 0) << "a file that never ran made its folder";
}

}  // namespace
}  // namespace veltrano
