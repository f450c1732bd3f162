/*
 * Checks how the input window moves through a file held in memory, one load of up to 1100 bytes
 * after another. When more of the file follows the first load, its last 100 bytes are held back
 * and carried over by the next refill, so the reads cross the border without a gap. The fixture
 * makes the first load and records the progress values, which run one ahead of the bytes loaded.
 * Running out of file becomes a fault at the read that finds no byte, not at an advance past the
 * end.
 */
#include "converter/input_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/recording_observer.h"

namespace veltrano {
namespace {

using test::RecordingObserver;

// File byte i holds i % 251, so every byte read tells where it came from.
std::string numbered_bytes(std::size_t size) {
    std::string out(size, '\0');
    // 251 divides neither 1000 nor 1100, so a read that is off by a whole window shows: byte 0
    // holds 0, byte 1000 holds 247 and byte 1100 holds 96.
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>(i % 251);
    return out;
}

// Members are initialised in the order they are declared, so the window must stay last: its
// constructor is given the source, the size of the bytes and the observer.
struct Fixture {
    explicit Fixture(std::size_t size)
        : bytes(numbered_bytes(size)), source(bytes), window(source, bytes.size(), observer) {
        window.refill();
    }
    std::string bytes;
    MemorySource source;
    RecordingObserver observer;
    InputWindow window;
};

TEST(InputWindow, EmptyFileLeavesOnlyTheBlankTail) {
    Fixture f(0);
    std::uint8_t taken[16];
    // Positions in a take count from 1. Nine blanks stand behind the last file byte, so a request
    // for 16 at position 1 of an empty file gets 9.
    ASSERT_EQ(f.window.take(1, 16, taken), 9);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(taken), 9), std::string(9, ' '));
    EXPECT_EQ(f.window.end(), 0);
    f.window.read_next();
    EXPECT_EQ(f.window.fault(), InputWindow::Fault::end_of_file);
    EXPECT_EQ(f.observer.values, std::vector<float>({1}));
}

TEST(InputWindow, FileOf1100BytesIsOneLoad) {
    Fixture f(1100);
    EXPECT_EQ(f.window.end(), 1100);
    EXPECT_EQ(f.window.bytes_left(), 0);
    for (int i = 0; i < 1100; ++i)
        ASSERT_EQ(f.window.read_next(), i % 251) << i;
    EXPECT_EQ(f.window.fault(), InputWindow::Fault::none);
    // A read past the end gives 0, which is also a valid byte value, so the fault is what tells
    // them apart. The file position stays at 1100.
    EXPECT_EQ(f.window.read_next(), 0);
    EXPECT_EQ(f.window.fault(), InputWindow::Fault::end_of_file);
    EXPECT_EQ(f.window.file_position(), 1100);
    EXPECT_EQ(f.observer.values, std::vector<float>({1101}));
}

TEST(InputWindow, FileOf1101BytesRefillsAfterTheFirstThousand) {
    Fixture f(1101);
    EXPECT_EQ(f.window.end(), 1000);
    EXPECT_EQ(f.window.bytes_left(), 1);
    for (int i = 0; i < 1000; ++i)
        f.window.read_next();
    // Reading the thousandth byte does not refill yet; the next read does, before it returns its
    // byte.
    EXPECT_EQ(f.observer.values.size(), 1u);
    EXPECT_EQ(f.window.read_next(), 1000 % 251);  // keeps bytes 1001 to 1100, loads 1101
    EXPECT_EQ(f.window.end(), 101);
    EXPECT_EQ(f.window.position(), 1);
    EXPECT_EQ(f.window.file_position(), 1001);
    EXPECT_EQ(f.observer.values, std::vector<float>({1101, 1102}));
    for (int i = 1001; i < 1101; ++i)
        ASSERT_EQ(f.window.read_next(), i % 251) << i;
    f.window.read_next();
    EXPECT_EQ(f.window.fault(), InputWindow::Fault::end_of_file);
}

TEST(InputWindow, StepBackRightAfterARefillReadsTheSameByteAgain) {
    Fixture f(3000);
    for (int i = 0; i < 1000; ++i)
        f.window.read_next();
    const int first_of_new_window = f.window.read_next();
    EXPECT_EQ(f.window.position(), 1);
    f.window.step_back();
    EXPECT_EQ(f.window.position(), 0);
    EXPECT_EQ(f.window.file_position(), 1000);
    EXPECT_EQ(f.window.read_next(), first_of_new_window);
    EXPECT_EQ(f.window.file_position(), 1001);
}

TEST(InputWindow, TakeAtTheLastByteSeesBlanksBehindIt) {
    Fixture f(50);
    for (int i = 0; i < 50; ++i)
        f.window.read_next();
    std::uint8_t taken[4];
    ASSERT_EQ(f.window.take(f.window.position(), 4, taken), 4);
    // The position equals the number of bytes already read, so a take from there starts with the
    // byte read last, here number 50 with the value 49.
    EXPECT_EQ(taken[0], 49);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(taken + 1), 3), "   ");
    // Behind the blank tail the take gives fewer bytes.
    EXPECT_EQ(f.window.take(f.window.position() + 8, 4, taken), 2);
}

TEST(InputWindow, AdvanceFarPastTheWindowCatchesUpByRefilling) {
    Fixture f(20000);
    f.window.read_next();
    // The advance may leave the window far behind, and the next read loads as often as needed. One
    // byte read plus 16511 skipped makes the next one byte 16512, counted from 0. Sixteen loads
    // cover 17600 bytes, still inside the file, so no load is short.
    f.window.advance(16511);  // the longest meta event
    EXPECT_EQ(f.window.read_next(), 16512 % 251);
    EXPECT_EQ(f.window.file_position(), 16513);
    EXPECT_EQ(f.window.fault(), InputWindow::Fault::none);
    // Loads of 1100 bytes, each moving the progress value by 1100.
    for (std::size_t i = 1; i < f.observer.values.size(); ++i)
        EXPECT_EQ(f.observer.values[i] - f.observer.values[i - 1], 1100);
}

TEST(InputWindow, AdvancePastTheEndFailsAtTheNextRead) {
    Fixture f(3000);
    f.window.advance(5000);
    EXPECT_EQ(f.window.fault(), InputWindow::Fault::none);
    f.window.read_next();
    EXPECT_EQ(f.window.fault(), InputWindow::Fault::end_of_file);
    EXPECT_EQ(f.observer.values.back(), 3001);
}

TEST(InputWindow, ProgressRunsToTheFileLengthPlusOne) {
    Fixture f(4321);
    while (f.window.fault() == InputWindow::Fault::none)
        f.window.read_next();
    // Three full loads bring the value from 1 to 3301, and the remaining 1021 bytes bring it to
    // 4322.
    EXPECT_EQ(f.observer.values, std::vector<float>({1101, 2201, 3301, 4322}));
}

}  // namespace
}  // namespace veltrano
