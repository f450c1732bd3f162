// Files written by another program: abc2midi turns a two-voice tune with a tempo change
// in every bar into a format-1 file whose tempo track holds 301 changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "converter/conversion.h"
#include "tests/support/work_folder.h"

namespace veltrano {
namespace {

using namespace veltrano::test;

constexpr int kBars = 300;
const char kUpper[] = "cdefgab";  // keys 72 to 83
const char kLower[] = "CDEFGAB";  // keys 60 to 71
const int kSemitones[] = {0, 2, 4, 5, 7, 9, 11};

int bpm_of_bar(int bar) {
    return bar % 2 == 0 ? 120 : 150;
}

// Quarter notes only: voice 1 walks up from bar + i, voice 2 from 3 x bar + i.
std::string tune() {
    std::string voice1, voice2;
    for (int bar = 0; bar < kBars; ++bar) {
        voice1 += "[Q:1/4=" + std::to_string(bpm_of_bar(bar)) + "] ";
        for (int i = 0; i < 4; ++i) {
            voice1 += kUpper[(bar + i) % 7];
            voice2 += kLower[(bar * 3 + i) % 7];
        }
        voice1 += bar + 1 < kBars ? "|" : "|]\n";
        voice2 += bar + 1 < kBars ? "|" : "|]\n";
    }
    return "X:1\nT:Tempo walk\nM:4/4\nL:1/4\nQ:1/4=120\nK:C\nV:1\n" + voice1 + "V:2\n" + voice2;
}

// (time field, key) of every note of one voice, in the order the notes end.
std::vector<std::pair<int, int>> expected_notes(int voice) {
    std::vector<std::pair<int, int>> notes;
    double bar_start_ms = 0;
    for (int bar = 0; bar < kBars; ++bar) {
        const double quarter_ms = 60000.0 / bpm_of_bar(bar);
        for (int i = 0; i < 4; ++i) {
            const int step = voice == 1 ? (bar + i) % 7 : (bar * 3 + i) % 7;
            const int key = (voice == 1 ? 72 : 60) + kSemitones[step];
            notes.push_back({static_cast<int>(bar_start_ms + i * quarter_ms) / 10, key});
        }
        bar_start_ms += 4 * quarter_ms;
    }
    return notes;
}

TEST(RealFiles, Abc2midiTuneWithATempoChangeInEveryBar) {
    if (std::system("command -v abc2midi >/dev/null") != 0)
        GTEST_SKIP() << "abc2midi is not installed (Debian package abcmidi)";
    const WorkFolder folder;
    write_file(folder / "walk.abc", tune());
    ASSERT_EQ(
        std::system(
            ("cd '" + folder.path() + "' && abc2midi walk.abc -o walk.mid >/dev/null").c_str()),
        0);
    const std::string midi = read_file(folder / "walk.mid");
    ASSERT_EQ(midi.substr(8, 4), std::string("\0\1\0\3", 4)) << "format 1, three tracks";

    const MemoryConversion run = convert_in_memory(midi);
    ASSERT_EQ(run.result.status_code(), 0) << run.result.message;

    // Record lines: optional comment mark, then "        LDATA WORD ttttt , BYTE kkk".
    std::vector<std::pair<int, int>> written;
    std::istringstream lines(run.records);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "TRACK_n:\r");
    while (std::getline(lines, line)) {
        const std::size_t at = line.find("WORD ");
        ASSERT_NE(at, std::string::npos) << line;
        written.push_back({std::stoi(line.substr(at + 5, 5)), std::stoi(line.substr(at + 19, 3))});
    }
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), std::make_pair(0, 0)) << "closing record";
    written.pop_back();

    // The tempo track has no notes; the voices follow in their own tracks.
    std::vector<std::pair<int, int>> expected = expected_notes(1);
    const std::vector<std::pair<int, int>> voice2 = expected_notes(2);
    expected.insert(expected.end(), voice2.begin(), voice2.end());
    EXPECT_EQ(written, expected);
}

}  // namespace
}  // namespace veltrano
