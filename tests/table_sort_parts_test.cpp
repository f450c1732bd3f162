// The parts of the table sort on their own: the key table's cells and counts, the
// general lines through runs on disk, the merge writer's place for a general line, and
// the reader's parts of a file. Through sort_table alone a fault in one of them can hide
// behind the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/system_file.h"
#include "sorter/general_lines.h"
#include "sorter/key_table.h"
#include "sorter/merge_writer.h"
#include "sorter/table_reader.h"
#include "tests/support/midi_builder.h"
#include "tests/support/work_folder.h"

namespace veltrano::table_sort {
namespace {

using test::WorkFolder;

TEST(KeyTable, CellsAndTheirLinesRoundTripAndOddRecordsHaveNone) {
    char line[kRecordWithCr + 2];
    for (const std::uint32_t cell :
         {0u, 1u, kKeys - 1, kTimes * kKeys - 1, kTimes * kKeys, kCells - 1, 4321u * kKeys + 77}) {
        SCOPED_TRACE(cell);
        const std::string_view text = cell_line(cell, line);
        const bool commented = cell < kTimes * kKeys;
        const std::uint32_t in_row = commented ? cell : cell - kTimes * kKeys;
        EXPECT_EQ(std::string(text) + "\n",
                  test::record(commented, static_cast<int>(in_row / kKeys),
                               static_cast<int>(in_row % kKeys)));
        EXPECT_EQ(record_cell(text.data() + (commented ? 1 : 0)), in_row);
    }
    for (const char* odd :
         {"        LDATA WORD 00001 , BYTE 128\r", "        LDATA WORD 0000x , BYTE 001\r",
          "        LDATA WORD 00001 ; BYTE 001\r", "        LDATA WORD 00001 , BYTE 001 ",
          "       xLDATA WORD 00001 , BYTE 001\r"}) {
        SCOPED_TRACE(odd);
        EXPECT_EQ(record_cell(odd), kCells);
    }
}

TEST(KeyTable, CountsPastAByteAndAcrossTheSwitchFromListToTable) {
    NoteCounts counts;
    std::mutex lock;
    // Listed first: each cell a few times, past the list's limit.
    std::vector<std::uint32_t> expected(3000, 0);
    std::minstd_rand random(5);
    for (std::size_t i = 0; i < kListLimit + 100; ++i) {
        const auto cell = static_cast<std::uint32_t>(random() % expected.size());
        ++expected[cell];
        counts.add(cell * 811, lock);
    }
    EXPECT_FALSE(counts.listing());
    // Then many cells past 255, so that the side table grows.
    for (std::uint32_t cell = 0; cell < 2000; ++cell) {
        for (int n = 0; n < 300 + static_cast<int>(cell % 300); ++n)
            counts.add(cell * 811, lock);
        expected[cell] += 300 + cell % 300;
    }
    for (std::uint32_t cell = 0; cell < expected.size(); ++cell) {
        SCOPED_TRACE(cell);
        ASSERT_EQ(counts.count(cell * 811), expected[cell]);
        ASSERT_EQ(counts.count(cell * 811 + 1), 0u);
    }
}

TEST(KeyTable, AShortListComesOutInTableOrder) {
    NoteCounts counts;
    std::mutex lock;
    std::vector<std::uint32_t> cells;
    std::minstd_rand random(9);
    for (int i = 0; i < 5000; ++i) {
        cells.push_back(static_cast<std::uint32_t>(random() % kCells));
        counts.add(cells.back(), lock);
    }
    ASSERT_TRUE(counts.listing());
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(counts.sorted_list(), cells);
}

TEST(GeneralLines, RunsOnDiskMergeInRoundsIntoTableOrder) {
    WorkFolder folder;
    TableSortOptions options;
    options.general_budget_bytes = 4096;  // a run every hundred lines or so
    options.merge_fan_in = 3;             // and several rounds of merging
    Fault fault;
    const std::string table = folder / "mdl1.tra";  // the runs go beside it
    GeneralLines general(table, options, fault);
    std::vector<std::string> lines;
    std::minstd_rand random(3);
    for (int i = 0; i < 3000; ++i) {
        std::string line(random() % 40, ' ');
        for (char& c : line)
            c = "' LDATAWORD0123456789,\t"[random() % 23];
        lines.push_back(line);
        ASSERT_TRUE(general.add(line.data(), line.size()));
    }
    ASSERT_TRUE(general.finish());
    std::vector<std::string> got;
    std::string_view line;
    while (general.next(line))
        got.emplace_back(line);
    EXPECT_FALSE(fault.set());
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return compare_table_lines(a, b) < 0;
    });
    EXPECT_EQ(got, lines);
}

TEST(MergeWriter, AGeneralLineGoesBeforeTheFirstRecordThatSortsAfterIt) {
    char text[kRecordWithCr + 2];
    for (const std::string& line :
         {std::string(""), std::string("TRACK_n:"), std::string("        LDATA WORD 00000"),
          test::record(true, 0, 0), test::record(false, 512, 64) + "x", std::string("'   "),
          std::string("        LDATA WORD 99999 , BYTE 127\rz"), std::string("\xff")}) {
        SCOPED_TRACE(line);
        const std::uint32_t cell = cell_after(line, 0);
        if (cell > 0) {
            EXPECT_LE(compare_table_lines(cell_line(cell - 1, text), line), 0);
        }
        if (cell < kCells) {
            EXPECT_GT(compare_table_lines(cell_line(cell, text), line), 0);
        }
    }
}

TEST(TableReader, PartsOfAFileTakeEveryLineOnce) {
    WorkFolder folder;
    std::string file;
    std::vector<std::string> general_lines;
    std::vector<std::uint32_t> expected(kCells / 4096, 0);
    std::minstd_rand random(11);
    for (int i = 0; i < 20000; ++i) {
        if (i % 7 == 0) {
            general_lines.push_back("text " + std::to_string(i));
            file += general_lines.back() + "\n";
            continue;
        }
        const bool commented = i % 5 == 0;
        const int time = static_cast<int>(random() % 100000);
        const int key = static_cast<int>(random() % 128);
        file += test::record(commented, time, key);
        const std::uint32_t cell = static_cast<std::uint32_t>(time) * kKeys +
                                   static_cast<std::uint32_t>(key) +
                                   (commented ? 0 : kTimes * kKeys);
        ++expected[cell / 4096];
    }
    file += "last without a line end";
    general_lines.push_back("last without a line end");
    test::write_file(folder / "RES_FILE.TXT", file);

    const platform::File input = platform::open_for_reading(folder / "RES_FILE.TXT");
    ASSERT_TRUE(input.valid());
    Fault fault;
    TableSortOptions options;
    NoteCounts counts;
    const std::string table = folder / "mdl1.tra";
    GeneralLines general(table, options, fault);
    counts.start_table();  // as several readers have it, however many cores there are
    Intake intake{counts, general, fault, {}};
    // Small blocks: eight parts whose edges fall inside lines.
    ASSERT_TRUE(read_input(input, 4099, intake));
    ASSERT_TRUE(general.finish());
    std::vector<std::uint32_t> got(expected.size(), 0);
    for (std::uint32_t cell = 0; cell < kCells; ++cell)
        got[cell / 4096] += static_cast<std::uint32_t>(counts.count(cell));
    EXPECT_EQ(got, expected);
    std::vector<std::string> lines;
    std::string_view line;
    while (general.next(line))
        lines.emplace_back(line);
    std::sort(
        general_lines.begin(), general_lines.end(),
        [](const std::string& a, const std::string& b) { return compare_table_lines(a, b) < 0; });
    EXPECT_EQ(lines, general_lines);
}

}  // namespace
}  // namespace veltrano::table_sort
