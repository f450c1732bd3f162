// Reading the input ahead of the window in large blocks: a run on disk through it gives
// what the same bytes give in memory, and a file that shrinks while it is read fails at
// the first read past the bytes already read, as a read without read-ahead reports it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "bench/midi_generator.h"
#include "converter/conversion.h"
#include "job/run_files.h"
#include "tests/support/disk_run.h"
#include "tests/support/work_folder.h"

namespace veltrano {
namespace {

using test::WorkFolder;

// Several read-ahead blocks, so that window loads fall across every block boundary.
std::string generated_file() {
    bench::GeneratorOptions o;
    o.format = 1;
    o.tracks = 5;
    o.notes_per_track = 20000;
    o.chords = 3;
    o.running_status = true;
    o.sysex_every = 9;
    o.text_every = 4;
    return bench::generate_midi_bytes(o);
}

TEST(ReadAhead, DiskRunsGiveTheRecordsAndFailuresOfMemoryRuns) {
    const std::string whole = generated_file();
    ASSERT_GT(whole.size(), 4 * InputFile::kReadAheadBlock);
    // The whole file, a cut inside the last block and a cut just past a block.
    const std::size_t kLengths[] = {whole.size(), whole.size() - 777,
                                    2 * InputFile::kReadAheadBlock + 5};
    for (const std::size_t length : kLengths) {
        const std::string bytes = whole.substr(0, length);
        const MemoryConversion expected = convert_in_memory(bytes);
        WorkFolder folder;
        const std::string input = folder / "input.mid";
        test::write_file(input, bytes);
        SilentObserver silent;
        const test::DiskRun run = test::run_into(folder.path(), input, silent);
        EXPECT_EQ(run.result.status, expected.result.status) << length;
        EXPECT_EQ(run.result.message, expected.result.message) << length;
        EXPECT_EQ(run.result.notes_written, expected.result.notes_written) << length;
        EXPECT_EQ(test::read_file(run.context.path(Output::records)), expected.records) << length;
    }
}

// Bytes already read ahead are served; the first read the block does not hold meets the
// shorter file and reports it as a read without read-ahead does.
TEST(ReadAhead, FileCutAfterABlockWasReadFailsAtTheFirstReadPastTheBlock) {
    WorkFolder folder;
    const std::string path = folder / "input.mid";
    std::string bytes(10000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    test::write_file(path, bytes);

    InputFile input;
    ASSERT_TRUE(input.open(path));
    input.read_ahead(4096);
    std::uint8_t got[1100];
    ASSERT_TRUE(input.read(0, got, 1100));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 1100), bytes.substr(0, 1100));
    ASSERT_EQ(truncate(path.c_str(), 3000), 0);
    ASSERT_TRUE(input.read(2200, got, 1100));  // within the block read before the cut
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 1100), bytes.substr(2200, 1100));
    EXPECT_FALSE(input.read(4400, got, 1100));
    EXPECT_EQ(input.reason(), "the file became shorter while it was read");
    // A read that a new block only partly holds is read exactly: its bytes before the end.
    EXPECT_FALSE(input.read(2500, got, 1100));
    EXPECT_TRUE(input.read(1900, got, 1100));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 1100), bytes.substr(1900, 1100));
}

}  // namespace
}  // namespace veltrano
