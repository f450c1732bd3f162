// The run's list of its records' cells, handed to the sort in shared memory: mdl1.tra
// stays the sort program's table of RES_FILE.TXT whatever the song, and the sort reads
// the record file whenever the list is not whole or disagrees with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "job/outputs.h"
#include "job/run_job.h"
#include "platform/shared_memory.h"
#include "platform/system_file.h"
#include "platform/system_process.h"
#include "sorter/table_sort.h"
#include "table_order/memory_sort.h"
#include "tests/support/midi_builder.h"
#include "tests/support/scratch_folder.h"

namespace veltrano::test {
namespace {

// `count` zero-length notes of one key at one tick: one cell, counted `count` times.
Bytes same_cell(int count, int key) {
    // Both deltas are 0, so the tick does not move and a track may place the notes wherever it has
    // got to. A `count` of 0 gives an empty body.
    Bytes body;
    for (int i = 0; i < count; ++i)
        body += note_on(0, key) + note_off(0, key);
    return body;
}

// Enough notes that the sort's key table takes over from its listing.
Bytes many_notes(int count) {
    // Keys run from 30 to 89 and start over after sixty notes. A note lasts 2 ticks and the next
    // starts 1 tick after its end, or at its end for every seventh. Seven notes thus take 7 * 2 +
    // 6 * 1 = 20 ticks, and 70000 of them 200,000 ticks.
    Bytes body;
    for (int i = 0; i < count; ++i)
        body += note_on(i % 7 == 0 ? 0 : 1, 30 + i % 60) + note_off(2, 30 + i % 60);
    return body;
}

// Tables of tens of thousands of lines: only where they first differ is shown.
::testing::AssertionResult same_table(const std::string& got, const std::string& expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    // The search stops at the shorter length, so `expected` is not read past its end. When one
    // table is the beginning of the other, `at` is that shorter length: "abc" against "abcd" gives
    // 3, and substr(3) is then a valid empty string for the first and "d" for the second.
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(got.begin(), got.begin() + std::min(got.size(), expected.size()),
                      expected.begin())
            .first -
        got.begin());
    return ::testing::AssertionFailure()
           << got.size() << " bytes against " << expected.size() << ", first differing at " << at
           << ": \"" << got.substr(at, 40) << "\" where \"" << expected.substr(at, 40) << "\"";
}

std::string sorted_by_the_sort_program(const std::string& records) {
    std::string table;
    // This sort gets the records alone and no list, so it can stand as the expected side.
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is recorded and
    // the table returned as it is.
    EXPECT_TRUE(table_order::sort_table_text(records, table));
    return table;
}

class CellHandover : public ScratchFolder {
  protected:
    CellHandover() : ScratchFolder("veltrano-handover-") {}
    void SetUp() override {
        // The base's SetUp goes first because folder_ is read right after it.
        ScratchFolder::SetUp();
        set_work_folder(context_, folder_.u8string());
        context_.input_path = path("song.mid");
    }
    RunContext context_;
    SilentObserver silent_;
};

TEST_F(CellHandover, TheTableIsTheSortProgramsTableOfTheRecordFile) {
    NoteChoice top_voice;
    top_voice.top_voice = true;
    struct Case {
        const char* name;
        Bytes midi;
        NoteChoice choice;
    };
    // The 300 notes of key 62 sit in a track of their own, and tracks of a format 1 file run side
    // by side, so all of them fall on tick 0 beside the long track. In the case past 900,000,000
    // ms the second note starts at tick 1 + 1,800,000, which is 900,000,500 ms at 500 ms a tick.
    const Case cases[] = {
        {"chords, plain and commented",
         smf(0, 96,
             {track(note_on(0, 60) + note_on(0, 64) + note_on(0, 67) + note_off(24, 67) +
                    note_off(12, 60) + note_on(0, 72) + note_off(24, 64) + note_off(0, 72) +
                    end_of_track())}),
         {}},
        {"one cell many times", smf(0, 96, {track(same_cell(40, 60) + end_of_track())}), {}},
        {"a count past 255", smf(0, 96, {track(same_cell(300, 61) + end_of_track())}), {}},
        {"the key table with a count past 255",
         smf(1, 96,
             {track(end_of_track()), track(many_notes(70000) + end_of_track()),
              track(same_cell(300, 62) + end_of_track())}),
         {}},
        // 500 ms a tick: 2001 ticks are 1,000.5 s.
        {"a wrap past 999.99 s",
         smf(0, 1,
             {track(note_on(0, 60) + note_off(1, 60) + note_on(2000, 62) + note_off(1, 62) +
                    end_of_track())}),
         {}},
        {"a start past 900,000,000 ms",
         smf(0, 1,
             {track(note_on(0, 60) + note_off(1, 60) + note_on(1800000, 62) + note_off(1, 62) +
                    end_of_track())}),
         {}},
        {"an empty song", smf(0, 96, {}), {}},
        {"a choice",
         smf(0, 96,
             {track(note_on(0, 60) + note_on(0, 64) + note_off(24, 64) + note_off(0, 60) +
                    same_cell(3, 50) + end_of_track())}),
         top_voice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(context_.input_path, c.midi);
        RunOptions options;
        options.choice = c.choice;
        JobResult job = run_conversion(context_, silent_, options);
        ASSERT_TRUE(job.result.ok()) << job.result.message;
        // The conversion's own result does not cover the sort, which may still be running: the
        // table may be read only after wait() has returned.
        const RunResult sorted = job.sort.wait();
        ASSERT_TRUE(sorted.ok()) << sorted.message;
        // The expectation comes from the record file this same run wrote, so a list that strayed
        // from the records shows up as a different table.
        EXPECT_TRUE(same_table(read(context_.path(Output::table)),
                               sorted_by_the_sort_program(read(context_.path(Output::records)))));
    }
}

TEST_F(CellHandover, AFailedRunLeavesTableAndBatchAsTheyWere) {
    write(context_.input_path, smf(0, 96, {track(same_cell(5, 60) + end_of_track())}));
    JobResult first = run_conversion(context_, silent_);
    ASSERT_TRUE(first.result.ok()) << first.result.message;
    ASSERT_TRUE(first.sort.wait().ok());
    const std::string table = read(context_.path(Output::table));
    const std::string batch = read(context_.path(Output::batch));

    // The second track chunk is missing: code 1 after the first one's records.
    Bytes cut = smf(0, 96, {track(same_cell(5, 61) + end_of_track())});
    // Byte 11 is the low byte of the header's track count: "MThd" takes 0 to 3, the length 4 to 7,
    // the format 8 and 9. The file now announces two tracks and holds one. Its key is 61 where the
    // first run had 60, so a table written all the same would differ.
    cut[11] = 2;
    write(context_.input_path, cut);
    JobResult failed = run_conversion(context_, silent_);
    EXPECT_EQ(failed.result.status, Status::unexpected_eof);
    EXPECT_EQ(read(context_.path(Output::table)), table);
    EXPECT_EQ(read(context_.path(Output::batch)), batch);
}

// The sort program started as a run starts it, with a list of our own making: what it
// writes shows whether it took the list or read the file.
class SortWithList : public ScratchFolder {
  protected:
    SortWithList() : ScratchFolder("veltrano-sort-list-") {}

    // `cells` decides how much room the shared memory gets and `listed` how many cells it claims
    // to hold; they are separate so that a case can claim more than there is. `go` is the byte
    // sent once the program has started.
    std::string sort(const std::string& records, const std::vector<std::uint32_t>& cells,
                     std::uint64_t listed, char go) {
        const std::string input = path("RES_FILE.TXT"), output = path("mdl1.tra");
        write(input, records);
        platform::SharedMemory shared;
        if (!shared.make(SharedCellList::bytes_for(cells.size()))) return "(no shared memory)";
        // The same count goes to both places, so a list is not turned down here because the two
        // disagree.
        std::memcpy(shared.data() + SharedCellList::kListedAt, &listed, sizeof listed);
        std::memcpy(shared.data() + SharedCellList::kPublishedAt, &listed, sizeof listed);
        std::memcpy(shared.data() + SharedCellList::kCellsAt, cells.data(), cells.size() * 4);
        platform::File in = platform::open_for_reading(input);
        platform::File go_read, go_write, errors_read, errors_write;
        EXPECT_TRUE(platform::make_pipe(go_read, go_write));
        EXPECT_TRUE(platform::make_pipe(errors_read, errors_write));
        platform::ChildFiles files{in.get(), errors_write.get(), go_read.get()};
        files.shared = shared.handle();
        platform::ChildProcess child;
        const std::vector<std::string> arguments = {"veltrano-sort",
                                                    "--go-fd",
                                                    platform::handed_number(go_read.get()),
                                                    "--cells-fd",
                                                    platform::shared_number(shared.handle()),
                                                    output};
        if (!child.start(VELTRANO_SORT, arguments, files)) return "(not started)";
        go_read.close();
        errors_write.close();
        EXPECT_TRUE(platform::send_byte(go_write, go));
        go_write.close();
        const platform::ChildEnd end = child.wait();
        // Turning the list down is no error: the program must end with 0 then too, having sorted
        // the file.
        EXPECT_TRUE(end.exited && end.code == 0) << end.code;
        return read(output);
    }
};

TEST_F(SortWithList, TheListIsTakenOnlyWhenWholeAndAgreeingWithTheFile) {
    using table_order::cell_of;
    const std::string records =
        kTrackLineCrLf + record(false, 5, 60) + record(true, 2, 60) + kClosingCrLf;
    const std::string from_file = sorted_by_the_sort_program(records);
    // Another key of the same length: a table with key 61 came from the list.
    const std::vector<std::uint32_t> other_key = {cell_of(false, 5, 61), cell_of(true, 2, 60),
                                                  cell_of(false, 0, 0)};
    const std::string from_list = sorted_by_the_sort_program(kTrackLineCrLf + record(false, 5, 61) +
                                                             record(true, 2, 60) + kClosingCrLf);
    // If both tables were equal, no case below could tell which source was used.
    ASSERT_NE(from_list, from_file);
    // The lists made from other_key keep key 61 in their first cell, so taking one by mistake
    // would show in the table.
    std::vector<std::uint32_t> outside = other_key;
    outside[1] = table_order::kCells;
    std::vector<std::uint32_t> one_more = other_key;
    one_more.push_back(cell_of(false, 7, 1));
    const std::vector<std::uint32_t> plain_for_commented = {
        cell_of(false, 5, 61), cell_of(false, 2, 60), cell_of(false, 0, 0)};

    struct Case {
        const char* name;
        std::string records;
        std::vector<std::uint32_t> cells;
        std::uint64_t listed;
        char go;
        std::string expected;
    };
    // Two notes make three cells, as the closing record is listed too, as cell_of(false, 0, 0). Of
    // the two go bytes, 'c' lets a good list be used and 'y' sends the program to the file
    // whatever the list holds.
    const Case cases[] = {
        {"whole and agreeing", records, other_key, 3, 'c', from_list},
        {"told it is not whole", records, other_key, 3, 'y', from_file},
        {"one record more than the file", records, one_more, 4, 'c', from_file},
        {"a line length that differs", records, plain_for_commented, 3, 'c', from_file},
        {"a cell outside the table", records, outside, 3, 'c', from_file},
        {"more listed than it has room for", records, other_key, 1000, 'c', from_file},
        {"a file without its closing record",
         kTrackLineCrLf + record(false, 5, 60) + record(true, 2, 60) + record(false, 9, 9),
         other_key, 3, 'c',
         sorted_by_the_sort_program(kTrackLineCrLf + record(false, 5, 60) + record(true, 2, 60) +
                                    record(false, 9, 9))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string table = sort(c.records, c.cells, c.listed, c.go);
        // Only missing shared memory skips the test. A program that did not start returns "(not
        // started)", which fails the comparison.
        if (table == "(no shared memory)") GTEST_SKIP() << "no shared memory on this system";
        EXPECT_EQ(table, c.expected);
    }
}

}  // namespace
}  // namespace veltrano::test
