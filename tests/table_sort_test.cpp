// The table sort on files of the disk it runs on: records and other lines in table
// order through runs on disk and merges, and a table that cannot be written. Nothing of
// POSIX is used, so that the same suite runs on Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "converter/status.h"
#include "platform/output_file.h"
#include "platform/system_file.h"
#include "platform/system_process.h"
#include "sorter/table_sort.h"
#include "tests/support/scratch_folder.h"

namespace veltrano {
namespace {

namespace fs = std::filesystem;

// The order itself is held against GNU sort by the sorter's suite; here it is the
// table order's, through runs on disk and merges.
bool table_order(const std::string& a, const std::string& b) {
    return compare_table_lines(a, b) < 0;
}

std::string record(int time, int key, bool commented) {
    char line[64];
    std::snprintf(line, sizeof line, "%s        LDATA WORD %05d , BYTE %03d\r",
                  commented ? "'" : "", time, key);
    return line;
}

class TableSort : public test::ScratchFolder {
  protected:
    TableSort() : ScratchFolder("veltrano-sort-") {}
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder_))
            out.push_back(entry.path().filename().u8string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(TableSort, RecordsAndOtherLinesGoThroughRunsOnDiskIntoTableOrder) {
    std::vector<std::string> lines = {"TRACK_n:\r", "        LDATA WORD 00000 , BYTE 000\r", ""};
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i)
        lines.push_back(record(static_cast<int>(random() % 500), static_cast<int>(random() % 128),
                               random() % 3 == 0));
    // Lines that are no note records take the general way, spilled in runs.
    for (int i = 0; i < 400; ++i)
        lines.push_back("x" + std::to_string(random() % 1000) + " ünïcode line " +
                        std::to_string(i));
    std::shuffle(lines.begin(), lines.end(), random);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";

    const std::string input_path = path("RES_FILE.TXT");
    platform::OutputFile input_file;
    ASSERT_TRUE(input_file.open(input_path, platform::OutputFile::Mode::in_place));
    ASSERT_TRUE(input_file.write(text.data(), text.size()));
    ASSERT_TRUE(input_file.commit());

    TableSortOptions tiny;
    tiny.general_budget_bytes = 1024;
    tiny.merge_fan_in = 2;
    const platform::File input = platform::open_for_reading(input_path);
    ASSERT_TRUE(input.valid());
    const std::string output = path("mdl1.tra");
    const TableSortResult result = sort_table(input.get(), output, tiny);
    ASSERT_EQ(result.status_code, 0) << result.message;

    std::stable_sort(lines.begin(), lines.end(), table_order);
    std::string want;
    for (const std::string& line : lines)
        want += line + "\n";
    EXPECT_EQ(read(output), want);
    EXPECT_EQ(names(), (std::vector<std::string>{"RES_FILE.TXT", "mdl1.tra"}))
        << "no run or temporary file is left";
}

// A stopped sorter removes its table while it is unfinished: the table's name is
// known for as long as that file exists, and no longer.
TEST_F(TableSort, TheUnfinishedTableIsNamedWhileItIsWritten) {
    platform::File feed_read, feed_write;
    ASSERT_TRUE(platform::make_pipe(feed_read, feed_write));
    UnfinishedTable unfinished;
    TableSortOptions options;
    options.unnamed_temp = false;  // as where the file system has no unnamed files
    options.unfinished = &unfinished;
    const std::string output = path("mdl1.tra");
    TableSortResult result;
    std::thread sorter([&] { result = sort_table(feed_read.get(), output, options); });
    std::string named;
    // A hang guard: the thread names the table as soon as it runs.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (named.empty() && std::chrono::steady_clock::now() < give_up) {
        {
            std::lock_guard<std::mutex> lock(unfinished.mutex);
            named = unfinished.path;
        }
        if (named.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(named, "");
    EXPECT_TRUE(fs::exists(fs::u8path(named)));
    const std::string line = record(100, 60, false) + "\n";
    EXPECT_TRUE(feed_write.write_all(line.data(), line.size()));
    feed_write.close();
    sorter.join();
    EXPECT_EQ(result.status_code, 0) << result.message;
    EXPECT_EQ(unfinished.path, "");
    EXPECT_FALSE(fs::exists(fs::u8path(named)));
    EXPECT_EQ(read(output), line);
}

TEST_F(TableSort, ATableThatCannotBeWrittenFailsWithItsPath) {
    const std::string input_path = path("RES_FILE.TXT");
    std::ofstream(fs::u8path(input_path), std::ios::binary) << "TRACK_n:\r\n";
    const platform::File input = platform::open_for_reading(input_path);
    ASSERT_TRUE(input.valid());
    const std::string output = path("missing") + platform::kPathSeparator + "mdl1.tra";
    const TableSortResult result = sort_table(input.get(), output);
    EXPECT_EQ(result.status_code, 11);
    EXPECT_NE(result.message.find(output), std::string::npos) << result.message;
    EXPECT_EQ(names(), std::vector<std::string>{"RES_FILE.TXT"});
}

// A cancel, whenever it comes, ends the sort with status 13 and keeps the earlier
// table whole, as a stopped sort program does; the last chance is just before the
// rename.
TEST_F(TableSort, ACancelKeepsTheEarlierTableAndLeavesNothing) {
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += record(i * 7 % 3000, i % 128, i % 3 == 0) + "\n" + (i % 50 == 0 ? "x\n" : "");
    const std::string input_path = path("RES_FILE.TXT");
    std::ofstream(fs::u8path(input_path), std::ios::binary) << text;
    const std::string output = path("mdl1.tra");
    int asked = 0;
    int cancel_at = 0;  // 0: never
    TableSortOptions options;
    options.read_block_bytes = 4096;     // many blocks read
    options.general_budget_bytes = 100;  // and runs on disk written
    options.cancel_requested = [&] { return ++asked == cancel_at; };
    const auto sort = [&] {
        asked = 0;
        const platform::File input = platform::open_for_reading(input_path);
        return sort_table(input.get(), output, options);
    };
    ASSERT_EQ(sort().status_code, 0);
    const int chances = asked;
    ASSERT_GT(chances, 10);
    std::ofstream(fs::u8path(output), std::ios::binary) << "earlier table\n";
    for (const int at : {1, chances / 2, chances}) {
        SCOPED_TRACE(at);
        cancel_at = at;
        const TableSortResult result = sort();
        EXPECT_EQ(result.status_code, 13);
        EXPECT_EQ(result.message, kMsgCancelled);
        EXPECT_EQ(read(output), "earlier table\n");
        EXPECT_EQ(names(), (std::vector<std::string>{"RES_FILE.TXT", "mdl1.tra"}));
    }
}

}  // namespace
}  // namespace veltrano
