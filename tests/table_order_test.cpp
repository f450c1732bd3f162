// The table order on its own, as the web page and the batch use it: the key table's
// cells and counts, the place of a general line among the records, and the sort in
// memory of a table given in pieces that cut its lines anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "table_order/key_table.h"
#include "table_order/memory_sort.h"
#include "table_order/table_order.h"
#include "tests/support/midi_builder.h"

namespace veltrano::table_order {
namespace {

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
    NoLock lock;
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
    NoLock lock;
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

TEST(TableOrder, AGeneralLineGoesBeforeTheFirstRecordThatSortsAfterIt) {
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

// Every cut of a small table between two pieces, and pieces of one byte: a line begun
// in one piece and ended in another is taken as one line, a note record too.
TEST(MemorySort, PiecesThatCutLinesAnywhereGiveTheWholeTable) {
    const std::string text = "TRACK_n:\r\n" + test::record(false, 7, 60) + "x\n" +
                             test::record(true, 7, 60) + test::record(false, 3, 61) +
                             test::record(false, 7, 60) + "        LDATA WORD 00002\n" +
                             test::record(false, 3, 61).substr(0, 20);
    std::string whole;
    ASSERT_TRUE(sort_table_text(text, whole));
    // Spelled out: the key starts at the sixth byte, so "x" (no key) comes first, the
    // commented record (a fourth blank) before plain ones, a shorter line before a
    // longer one it begins, and the last line without its LF gets one.
    EXPECT_EQ(whole, "x\n" + test::record(true, 7, 60) + test::record(false, 3, 61).substr(0, 20) +
                         "\n        LDATA WORD 00002\n" + test::record(false, 3, 61) +
                         test::record(false, 7, 60) + test::record(false, 7, 60) + "TRACK_n:\r\n");
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        MemorySort sort;
        ASSERT_TRUE(sort.add(text.data(), cut));
        ASSERT_TRUE(sort.add(text.data() + cut, text.size() - cut));
        std::string table;
        ASSERT_TRUE(sort.write(table));
        ASSERT_EQ(table, whole);
    }
    MemorySort bytes;
    for (const char c : text)
        ASSERT_TRUE(bytes.add(&c, 1));
    std::string table;
    ASSERT_TRUE(bytes.write(table));
    EXPECT_EQ(table, whole);
}

// A sink that fails ends the sort with false, whatever it was given before.
TEST(MemorySort, ASinkThatFailsFailsTheSort) {
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += test::record(i % 2 == 0, i, i % 128);
    MemorySort sort;
    ASSERT_TRUE(sort.add(text));
    std::size_t calls = 0;
    auto refusing = [&calls](const char*, std::size_t) { return ++calls < 2; };
    EXPECT_FALSE(sort.write(refusing));
    EXPECT_EQ(calls, 2u) << "nothing more is handed on after the failure";
}

}  // namespace
}  // namespace veltrano::table_order
