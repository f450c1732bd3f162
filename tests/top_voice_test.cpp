// Top voice reading its file once: the notes kept in a spill, then written with the
// whole table. Its records and figures are those of the run that reads the file twice,
// also where the file breaks, the record file fails or the spill fails, and whatever
// the spill's block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/midi_generator.h"
#include "converter/conversion.h"
#include "converter/note_spill.h"
#include "tests/support/disk_run.h"
#include "tests/support/midi_builder.h"
#include "tests/support/work_folder.h"

namespace veltrano::test {
namespace {

// Takes `writes` writes, then fails as a full disk would.
class CappedSink final : public LineSink {
  public:
    explicit CappedSink(long allowed = -1) : writes_left_(allowed) {}
    bool write(const char* data, std::size_t size) override {
        ++writes;
        if (writes_left_ == 0) return false;
        if (writes_left_ > 0) --writes_left_;
        text.append(data, size);
        return true;
    }
    std::string reason() const override { return "No space left on device"; }
    std::string text;
    long writes = 0;

  private:
    long writes_left_;
};

// A spill in memory that fails at the given block write or read (counted from 0), or
// at its rewind.
class FailingSpill final : public NoteSpill {
  public:
    FailingSpill(std::size_t block_notes, long write_fails, long read_fails, bool rewind_fails)
        : NoteSpill(block_notes),
          kept_(block_notes),
          write_fails_(write_fails),
          read_fails_(read_fails),
          rewind_fails_(rewind_fails) {}
    bool write(const void* bytes, std::size_t size) override {
        return writes_++ != write_fails_ && kept_.write(bytes, size);
    }
    bool rewind() override { return !rewind_fails_ && kept_.rewind(); }
    bool read(void* bytes, std::size_t size) override {
        return reads_++ != read_fails_ && kept_.read(bytes, size);
    }

  private:
    MemorySpill kept_;
    long write_fails_;
    long read_fails_;
    bool rewind_fails_;
    long writes_ = 0;
    long reads_ = 0;
};

struct Outcome {
    RunResult result;
    std::string records;
};

// With a null spill, the run that reads the file twice.
Outcome run(const Bytes& file, const NoteChoice& choice, NoteSpill* spill, long writes = -1) {
    MemorySource input(file);
    CappedSink sink(writes);
    SilentObserver quiet;
    DecodeOptions options;
    options.spill = spill;
    Outcome out;
    out.result = convert(input, static_cast<std::int64_t>(file.size()), "in.mid", sink,
                         "RES_FILE.TXT", quiet, options, nullptr, choice);
    out.records = std::move(sink.text);
    return out;
}

void expect_same(const Outcome& once, const Outcome& twice) {
    EXPECT_EQ(once.records, twice.records);
    EXPECT_EQ(once.result.status, twice.result.status);
    EXPECT_EQ(once.result.message, twice.result.message);
    EXPECT_EQ(once.result.warning, twice.result.warning);
    EXPECT_EQ(once.result.notes_written, twice.result.notes_written);
    EXPECT_EQ(once.result.commented_records, twice.result.commented_records);
    EXPECT_EQ(once.result.notes_left_out, twice.result.notes_left_out);
    EXPECT_EQ(once.result.file_length, twice.result.file_length);
    EXPECT_EQ(once.result.last_start_ms, twice.result.last_start_ms);
}

NoteChoice top_voice(NoteChoice choice = {}) {
    choice.top_voice = true;
    return choice;
}

// One ms per tick: division 1000, a second per quarter note; the tempo in the first track.
Bytes ms_file(const std::vector<Bytes>& bodies) {
    std::vector<Bytes> tracks = {track(tempo(0, 1000000) + bodies[0])};
    for (std::size_t i = 1; i < bodies.size(); ++i)
        tracks.push_back(track(bodies[i]));
    return smf(1, 1000, tracks);
}

Bytes generated(int tracks, std::int64_t notes_per_track) {
    bench::GeneratorOptions o;
    o.tracks = tracks;
    o.notes_per_track = notes_per_track;
    o.chords = 4;
    o.channels = 10;  // channel 10 among them, for the drums left out
    o.overlap = true;
    o.running_status = true;
    return bench::generate_midi_bytes(o);
}

TEST(TopVoiceOnce, WritesWhatTheRunThatReadsTwiceWrites) {
    struct Case {
        const char* name;
        Bytes file;
        NoteChoice choice;
    };
    // Chords that end in every order, a key struck again while it sounds, a note that
    // spans later fields.
    const Bytes chords = note_on(0, 60) + note_on(0, 64) + note_on(0, 67) + note_off(5, 64) +
                         note_off(0, 67) + note_off(0, 60) + note_on(0, 72) + note_on(3, 72) +
                         note_on(0, 48) + note_off(4, 72) + note_off(0, 72) + note_off(900, 48);
    const Bytes whole = generated(4, 1500);
    const Case kCases[] = {
        {"chords and overlaps, format 0", smf(0, 480, {track(chords + end_of_track())}),
         top_voice()},
        {"one field from three tracks",
         ms_file({note_on(500, 72) + note_off(100, 72) + end_of_track(),
                  note_on(500, 60) + note_on(5, 79) + note_off(45, 60) + note_off(10, 79) +
                      end_of_track(),
                  chords + end_of_track()}),
         top_voice()},
        {"wraps past 999.99 s",
         ms_file({note_on(5000, 50) + note_off(10, 50) + note_on(999990, 62) + note_off(10, 62) +
                  note_on(0, 40) + note_off(3, 40) + end_of_track()}),
         top_voice()},
        // 16.8 s a tick: starts past 900,000,000 ms, whose fields come from the text.
        {"starts past 900,000,000 ms",
         smf(0, 1,
             {track(tempo(0, 0xFFFFFF) + note_on(60000, 70) + note_off(1, 70) + note_on(0, 71) +
                    note_off(0, 71) + note_on(0, 69) + note_off(1, 69) + note_on(200000, 60) +
                    note_off(1, 60) + end_of_track())}),
         top_voice()},
        {"generated, without drums", whole, top_voice([] {
             NoteChoice c;
             c.skip_drums = true;
             return c;
         }())},
        {"cut in the middle", whole.substr(0, whole.size() * 2 / 3), top_voice()},
        {"a choice that keeps nothing", whole, top_voice([] {
             NoteChoice c;
             c.all_tracks = false;
             c.tracks = {70};
             return c;
         }())},
        {"transposed out of 0-127", whole, top_voice([] {
             NoteChoice c;
             c.transpose = 60;
             return c;
         }())},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Outcome twice = run(c.file, c.choice, nullptr);
        // Blocks of one note, of a few, and the run's own: one block or several.
        for (const std::size_t block : {std::size_t{1}, std::size_t{7}, NoteSpill::kBlockNotes}) {
            SCOPED_TRACE(block);
            MemorySpill spill(block);
            expect_same(run(c.file, c.choice, &spill), twice);
        }
    }
}

TEST(TopVoiceOnce, FailingRecordFileEndsAtTheSameNote) {
    const Bytes file = generated(4, 1500);  // 4,500 notes: three writes of the writer
    const NoteChoice choice = top_voice();
    CappedSink counting;
    {
        MemorySource input(file);
        SilentObserver quiet;
        ASSERT_TRUE(convert(input, static_cast<std::int64_t>(file.size()), "in.mid", counting,
                            "RES_FILE.TXT", quiet, {}, nullptr, choice)
                        .ok());
    }
    ASSERT_GE(counting.writes, 3);
    // The first flush, one in the middle, the one with the closing record.
    for (const long writes : {0L, counting.writes / 2, counting.writes - 1}) {
        SCOPED_TRACE(writes);
        const Outcome twice = run(file, choice, nullptr, writes);
        ASSERT_EQ(twice.result.status, Status::cannot_write_file);
        MemorySpill spill(1000);
        expect_same(run(file, choice, &spill, writes), twice);
    }
}

// A spill that fails loses nothing: the notes it cannot give back are read again.
TEST(TopVoiceOnce, FailingSpillFallsBackToReadingTheFileAgain) {
    const Bytes whole = generated(4, 1500);
    struct Case {
        const char* name;
        long write_fails;
        long read_fails;
        bool rewind_fails;
    };
    const Case kCases[] = {
        {"first block not written", 0, -1, false},
        {"fourth block not written", 3, -1, false},
        {"first block not read", -1, 0, false},
        {"third block not read", -1, 2, false},
        {"no rewind", -1, -1, true},
    };
    for (const Bytes& file : {whole, whole.substr(0, whole.size() / 2)}) {
        const Outcome twice = run(file, top_voice(), nullptr);
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            FailingSpill spill(500, c.write_fails, c.read_fails, c.rewind_fails);
            expect_same(run(file, top_voice(), &spill), twice);
        }
    }
}

// The command line's run keeps its notes in a file without a name beside the records.
TEST(TopVoiceOnce, RunOnDiskWritesTheSameRecordsAndLeavesNoFile) {
    const WorkFolder folder;
    const std::string input = folder / "song.mid";
    const Bytes file = generated(4, 6000);  // more than one block of kept notes
    write_file(input, file);
    RunOptions options;
    options.choice = top_voice();
    SilentObserver quiet;
    const std::string out = folder / "out";
    make_folder(out);
    const DiskRun disk = run_into(out, input, quiet, options);
    ASSERT_TRUE(disk.result.ok()) << disk.result.message;
    const Outcome twice = run(file, options.choice, nullptr);
    EXPECT_EQ(read_file(folder / "out/RES_FILE.TXT"), twice.records);
    EXPECT_EQ(disk.result.commented_records, twice.result.commented_records);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"RES_FILE.TXT", "mdl.bat", "mdl1.tra"}));
}

}  // namespace
}  // namespace veltrano::test
