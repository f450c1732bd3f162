// The viewer's find as both windows do it: in a text held whole and in a file read in
// place by turns, down and up, round the end, with and without "Match case".
#include "app/core/viewer_find.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/work_folder.h"

using namespace veltrano;
using namespace veltrano::test;

namespace {

// "Track" at 0, "TRACK" at 7, "track" at 14.
const std::string kText = "Track, TRACK, track.";

struct Case {
    const char* name;
    const char* needle;
    bool match_case;
    bool down;
    int shown;  // the match shown, -1 for none (the caret at the top, or the end going up)
    bool found;
    std::uint64_t at;
    bool wrapped;
};

const Case kCases[] = {
    {"down, either case", "track", false, true, 0, true, 7, false},
    {"down, the case matched", "track", true, true, 0, true, 14, false},
    {"down past the last, from the top", "track", false, true, 14, true, 0, true},
    {"down, a single match found again", "TRACK", true, true, 7, true, 7, true},
    {"down from none shown", "TRACK", true, true, -1, true, 7, false},
    {"up, either case", "TRACK", false, false, 14, true, 7, false},
    {"up, the case matched", "Track", true, false, 14, true, 0, false},
    {"up past the first, from the bottom", "track", false, false, 0, true, 14, true},
    {"up, a single match found again", "Track", true, false, 0, true, 0, true},
    {"up from none shown", "track", false, false, -1, true, 14, false},
    {"nowhere in that case", "tRACK", true, true, -1, false, 0, false},
    {"nowhere at all", "beat", false, false, 7, false, 0, false},
};

TEST(ViewerFind, InATextHeldWhole) {
    const std::u16string text(kText.begin(), kText.end());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string needle = c.needle;
        const std::u16string wanted(needle.begin(), needle.end());
        // The match shown is selected; with none, the caret is at the top, or the end.
        const std::size_t from = c.shown >= 0 ? c.shown : c.down ? 0 : text.size();
        const std::size_t to = c.shown >= 0 ? from + wanted.size() : from;
        const FindResult found = find_in_text(text, wanted, from, to, c.match_case, c.down);
        EXPECT_EQ(found.found, c.found);
        if (!c.found) continue;
        EXPECT_EQ(found.at, c.at);
        EXPECT_EQ(found.wrapped, c.wrapped);
    }
}

TEST(ViewerFind, InAFileReadInPlaceByTurns) {
    WorkFolder folder;
    write_file(folder / "t", kText);
    TextFile file(host_viewer_files());
    ASSERT_TRUE(file.open(folder / "t").ok());
    while (!file.index_some(1 << 20)) {
    }
    for (const Case& c : kCases) {
        for (const std::uint64_t turn :
             {std::uint64_t{1}, std::uint64_t{3}, std::uint64_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", turns of " + std::to_string(turn));
            FileFind find(file, FindRequest{c.needle, c.match_case, c.down}, c.shown,
                          c.down ? 0 : kText.size());
            int turns = 0;
            double done = 0;
            while (!find.step(turn)) {
                ASSERT_LT(++turns, 200) << "the find never ends";
                EXPECT_GE(find.done(), done);
                done = find.done();
            }
            EXPECT_EQ(find.done(), 1.0);
            EXPECT_EQ(find.result().found, c.found);
            if (!c.found) continue;
            EXPECT_EQ(find.result().at, c.at);
            EXPECT_EQ(find.result().wrapped, c.wrapped);
        }
    }
}

TEST(ViewerFind, WordsForNotFoundAndGoingRound) {
    EXPECT_EQ(find_not_found_text("TRACK_1"), "Cannot find \"TRACK_1\"");
    EXPECT_EQ(find_wrapped_text(true), "Search went on from the top");
    EXPECT_EQ(find_wrapped_text(false), "Search went on from the bottom");
}

}  // namespace
