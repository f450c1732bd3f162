// The parts of the table sort on files on their own: the general lines through runs on
// disk, and the reader's parts of a file. Through sort_table alone a fault in one of
// them can hide behind the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/system_file.h"
#include "sorter/general_lines.h"
#include "sorter/table_reader.h"
#include "table_order/key_table.h"
#include "table_order/table_order.h"
#include "tests/support/midi_builder.h"
#include "tests/support/work_folder.h"

namespace veltrano::table_sort {
namespace {

using namespace table_order;

using test::WorkFolder;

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
        // Lengths run from 0 to 39 and the characters are mostly those of records, so empty lines,
        // repeated lines and long common beginnings turn up.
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
    // next gives only true or false, so the fault is what tells a failed read from the end of the
    // lines.
    EXPECT_FALSE(fault.set());
    // The expected order comes from compare_table_lines itself. What is tested is that no line is
    // lost, doubled or misplaced on its way through the runs, not the comparison.
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return compare_table_lines(a, b) < 0;
    });
    EXPECT_EQ(got, lines);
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
    ASSERT_TRUE(read_input(input, 4099, 8, intake));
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
