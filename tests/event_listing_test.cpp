// The event listing in memory: the exact text of a file with every kind of event and
// every meta type, the header's division, the end of a failed run, a listing that
// cannot be written.
#include "converter/event_listing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "converter/conversion.h"
#include "converter/status.h"
#include "tests/support/midi_builder.h"
#include "tests/support/recording_observer.h"
#include "tests/support/work_folder.h"

namespace veltrano {
namespace {

using namespace veltrano::test;

// Format 1 at 96 ticks per quarter: a tempo track with every meta type, one whose
// length is not its standard size, and a tempo change at tick 96 (to 1 s per quarter);
// then a note track with every channel message, a chord one of whose records comes out
// commented, a note-off that ends nothing, sysex, system messages and a set-tempo
// that does not count.
Bytes every_event_file() {
    Bytes sysex_40;
    for (int i = 0; i < 39; ++i)
        sysex_40 += static_cast<char>(i);
    const Bytes tempo_track =
        meta(0, 0x00, bytes({0x00, 0x01})) + meta(0, 0x01, "Hello") + meta(0, 0x02, "(c) 2026") +
        meta(0, 0x03, "Tempo") + meta(0, 0x04, "Piano") + meta(0, 0x05, "la\xE9\n") +
        meta(0, 0x06, "A") + meta(0, 0x07, "cue") + meta(0, 0x08, "Grand") +
        meta(0, 0x09, "Out 1") + meta(0, 0x20, bytes({0x00})) + meta(0, 0x21, bytes({0x02})) +
        tempo(0, 500000) + meta(0, 0x54, bytes({0x61, 0x00, 0x00, 0x00, 0x00})) +
        meta(0, 0x58, bytes({6, 3, 24, 8})) + meta(0, 0x59, bytes({0xFE, 0x01})) +
        meta(0, 0x7F, bytes({0x00, 0x00, 0x41})) + meta(0, 0x60, bytes({0x01, 0x02})) +
        // A sequence number that declares no data still takes its two bytes.
        event(0, {0xFF, 0x00, 0x00, 0x00, 0x07}) + tempo(96, 1000000) + end_of_track();
    const Bytes note_track =
        event(0, {0xC0, 5}) + event(0, {0xB0, 7, 100}) + note_on(0, 60, 100) +
        event(0, {62, 80}) +  // running status: D4
        note_on(24, 64, 90) + event(0, {0xA0, 60, 40}) + event(0, {0xD0, 48}) +
        event(0, {0xE1, 0x7F, 0x7F}) + note_off(24, 64) + note_off(0, 60) +
        note_off(0, 69) +  // A4 never sounded: it ends nothing
        event(48, {0x90, 62, 0}) + event(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}) + vlq(0) +
        "\xF0" + sysex_40 + "\xF7" + event(0, {0xF1, 0x3A}) + event(0, {0xF2, 0x00, 0x08}) +
        event(0, {0xF3, 0x05}) + event(0, {0xF7}) + event(0, {0xFE}) + tempo(0, 250000) +
        note_on(0, 72) + note_off(48, 72) + end_of_track();
    return smf(1, 96, {track(tempo_track), track(note_track)});
}

TEST(EventListing, EveryKindOfEventGivesTheGoldenListing) {
    const MemoryListing run = list_events_in_memory(every_event_file());
    EXPECT_EQ(run.result.status_code(), 0) << run.result.message;
    const std::string golden_path =
        std::string(VELTRANO_SOURCE_DIR) + "/tests/golden/every_event.lst";
    const std::string golden = read_file(golden_path);
    EXPECT_EQ(run.listing, golden);
    // What to look at, and take over after reading it line by line, when it differs.
    if (run.listing != golden) write_file("every_event.lst.actual", run.listing);
}

TEST(EventListing, TheRecordsAreTheConversionsAndTheCountsItsResult) {
    const Bytes file = every_event_file();
    const MemoryConversion conversion = convert_in_memory(file);
    const MemoryListing listing = list_events_in_memory(file);
    EXPECT_EQ(listing.result.notes_written, conversion.result.notes_written);
    EXPECT_EQ(listing.result.commented_records, conversion.result.commented_records);
    std::string records = kTrackLineCrLf;
    for (std::size_t at = 0; (at = listing.listing.find(" -> ", at)) != std::string::npos;) {
        at += 4;
        const std::size_t end = listing.listing.find("\r\n", at) + 2;
        records += listing.listing.substr(at, end - at);
    }
    EXPECT_EQ(records + kClosingCrLf, conversion.records);
}

// The header line of files that differ only in their division.
TEST(EventListing, TheHeaderLineGivesTheDivisionsMeaning) {
    const struct {
        const char* name;
        int division;
        const char* line;
    } kCases[] = {
        {"ticks", 480,
         "# header: length 6, format 0, tracks 1, division 480 ticks per quarter note\r\n"},
        {"SMPTE 25", 0xE728,
         "# header: length 6, format 0, tracks 1, division E728 hex: SMPTE 25 frames per second "
         "x 40 ticks per frame\r\n"},
        {"SMPTE 29.97 drop frame", 0xE350,
         "# header: length 6, format 0, tracks 1, division E350 hex: SMPTE 29.97 frames per "
         "second x 80 ticks per frame\r\n"},
        {"unknown SMPTE rate", 0xE404,
         "# header: length 6, format 0, tracks 1, division E404 hex: SMPTE frame rate code -28 "
         "(unknown) x 4 ticks per frame\r\n"},
        {"no time base", 0,
         "# header: length 6, format 0, tracks 1, division 0 (no time base)\r\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const MemoryListing run =
            list_events_in_memory(smf(0, c.division, {track(end_of_track())}));
        const std::size_t begin = run.listing.find("# header");
        ASSERT_NE(begin, std::string::npos);
        EXPECT_EQ(run.listing.substr(begin, run.listing.find('\n', begin) + 1 - begin), c.line);
    }
}

std::string last_lines(const std::string& text, int count) {
    std::size_t at = text.size();
    for (int i = 0; i <= count && at != std::string::npos && at > 0; ++i)
        at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

TEST(EventListing, AFailedRunEndsWithItsStatusAndTheFailingEventIsNotListed) {
    // A data byte where a status byte is due after a meta event, at offset 25.
    const Bytes file = smf(0, 480,
                           {track(note_on(0, 60) + note_off(480, 60) + meta(0, 0x01, "x") +
                                  bytes({0x00, 0x40}) + end_of_track())});
    const MemoryListing run = list_events_in_memory(file);
    EXPECT_EQ(run.result.status_code(), 3);
    EXPECT_EQ(last_lines(run.listing, 9),
              "      1C     0        480       500 note_off         ch 1 key 60 C4 vel 0 ->  "
              "       LDATA WORD 00000 , BYTE 060\r\n"
              "      20     0        480       500 meta             FF 01 text length 1: \"x\"\r\n"
              "# chunks: 1\r\n"
              "# events: 3\r\n"
              "# notes: 1 struck, 1 finished\r\n"
              "# records written: 1, of them commented: 0\r\n"
              "# last note start: 0 ms\r\n"
              "# failed at hex 25: data byte 40 where a status byte is due, and the status before "
              "it, FF, sets no running status\r\n"
              "# status 3: Midifile corrupt, running status error.      Events processed until "
              "loc hex: 25\r\n");

    const MemoryListing empty = list_events_in_memory("");
    EXPECT_EQ(empty.listing,
              "# file: (memory)\r\n# length: 0 bytes\r\n# chunks: 0\r\n# events: 0\r\n"
              "# notes: 0 struck, 0 finished\r\n# records written: 0, of them commented: 0\r\n"
              "# last note start: 0 ms\r\n# status 5: Midifile corrupt: header MThd not in "
              "file.\r\n");
}

// The line a failed run's listing holds before its status line, or "".
std::string failed_at_line(const std::string& listing) {
    const std::size_t at = listing.find("# failed at hex ");
    if (at == std::string::npos) return {};
    return listing.substr(at, listing.find("\r\n", at) - at);
}

// One row per class of malformed file whose message names an event location.
TEST(EventListing, AFailedRunNamesTheEventAtTheMessagesLocation) {
    const struct {
        const char* name;
        Bytes input;
        const char* line;
    } kCases[] = {
        // The header is 14 bytes and a chunk header 8: the first event is at 22.
        {"meta data cut short", smf(0, 96, {track(bytes({0x00, 0xFF, 0x01, 0x05}) + "ab")}),
         "# failed at hex 17: meta FF 01, the file ends after 2 of its 5 data bytes"},
        {"meta length missing", smf(0, 96, {track(bytes({0x00, 0xFF, 0x01}))}),
         "# failed at hex 17: meta FF 01, the file ends inside its length"},
        {"meta type missing", smf(0, 96, {track(bytes({0x00, 0xFF}))}),
         "# failed at hex 17: meta FF, the file ends before its type byte"},
        {"standard-size meta cut short", smf(0, 96, {track(bytes({0x00, 0xFF, 0x58, 0x04, 4}))}),
         "# failed at hex 17: meta FF 58, the file ends after 1 of its 4 data bytes"},
        {"set-tempo cut short", smf(0, 96, {track(bytes({0x00, 0xFF, 0x51, 0x03, 0x0F}))}),
         "# failed at hex 17: meta FF 51, the file ends after 1 of its 3 data bytes"},
        {"set-tempo without data", smf(0, 96, {track(bytes({0x00, 0xFF, 0x51, 0x03}))}),
         "# failed at hex 17: meta FF 51, the file ends after 0 of its 3 data bytes"},
        {"note cut short", smf(0, 96, {track(bytes({0x00, 0x90, 0x3C}))}),
         "# failed at hex 17: note_on 90, the file ends after 1 of its 2 data bytes"},
        {"note under running status cut short",
         smf(0, 96, {track(note_on(0, 60) + bytes({0x00, 0x3E}))}),
         "# failed at hex 1B: note_on 90, the file ends after 1 of its 2 data bytes"},
        {"program change without data", smf(0, 96, {track(bytes({0x00, 0xC0}))}),
         "# failed at hex 17: program C0, the file ends after 0 of its 1 data bytes"},
        {"song position cut short", smf(0, 96, {track(bytes({0x00, 0xF2, 0x00}))}),
         "# failed at hex 17: system F2, the file ends after 1 of its 2 data bytes"},
        {"sysex with no F7", smf(0, 96, {track(bytes({0x00, 0xF0, 0x05, 0x7E, 0x7F}))}),
         "# failed at hex 17: sysex F0, the file ends after 3 bytes with no F7"},
        {"status byte missing", smf(0, 96, {track(note_on(0, 60) + bytes({0x00}))}),
         "# failed at hex 1B: the file ends after a delta time, where an event is due"},
        {"delta time cut short", smf(0, 96, {track(note_on(0, 60) + bytes({0x81}))}),
         "# failed at hex 17: note_on 90, the file ends inside the delta time after it"},
        {"missing End of Track", smf(0, 96, {track(note_on(0, 60) + note_off(10, 60))}),
         "# failed at hex 1B: note_off 80, the file ends before the track's End of Track"},
        {"empty track", smf(0, 96, {track("")}),
         "# failed at hex 0: no event yet, the file ends before the track's End of Track"},
        {"more tracks declared than present", header(0, 2, 96) + track(end_of_track()),
         "# failed at hex 17: meta FF 2F, the file ends before chunk 1"},
        {"no track at all", header(0, 1, 96),
         "# failed at hex 0: no event yet, the file ends before chunk 0"},
        {"five-byte delta time",
         smf(0, 96, {track(note_on(0, 60) + bytes({0x81, 0x80, 0x80, 0x80, 0x00}))}),
         "# failed at hex 17: note_on 90, the delta time after it has more than 4 bytes"},
        {"five-byte delta time first", smf(0, 96, {track(bytes({0x81, 0x80, 0x80, 0x80, 0x00}))}),
         "# failed at hex 0: no event yet, a delta time has more than 4 bytes"},
        {"running status at the start", smf(0, 96, {track(bytes({0x00, 0x3C, 0x40}))}),
         "# failed at hex 17: data byte 3C where a status byte is due, with no status before it"},
        {"running status after a timing clock",
         smf(0, 96, {track(bytes({0x00, 0xF8, 0x00, 0x3C, 0x40}))}),
         "# failed at hex 19: data byte 3C where a status byte is due, and the status before it, "
         "F8, sets no running status"},
        {"note key 128", smf(0, 96, {track(bytes({0x00, 0x90, 0x80, 0x40}) + end_of_track())}),
         "# failed at hex 17: note_on 90, key 128 is beyond 127"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const MemoryListing run = list_events_in_memory(c.input);
        const std::string& message = run.result.message;
        const std::size_t hex = message.find("loc hex: ");
        ASSERT_NE(hex, std::string::npos) << message;
        const std::string line = failed_at_line(run.listing);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(line.substr(16, line.find(':') - 16), message.substr(hex + 9));
        // It stands right before the status line, and the conversion fails at the same place.
        EXPECT_NE(run.listing.find(line + "\r\n# status "), std::string::npos);
        EXPECT_EQ(convert_in_memory(c.input).result.message, message);
    }
    // A failure without an event location gets no such line, and a success none either.
    for (const Bytes& input : {Bytes("not MIDI"), smf(0, 96, {track(end_of_track())})})
        EXPECT_EQ(failed_at_line(list_events_in_memory(input).listing), "");
}

// Names are written in UTF-8 as they are; only what is not UTF-8, and control
// characters, is written as \xNN, both in the path line and in a message naming the path.
TEST(EventListing, NamesStayInUtf8AndOnlyOtherBytesAreEscaped) {
    const struct {
        const char* name;
        const char* shown;
    } kCases[] = {
        {"songs/Für Elise.mid", "songs/Für Elise.mid"},
        {"Ωδή 歌 Песня.mid", "Ωδή 歌 Песня.mid"},
        {"F\xFCr Elise.mid", "F\\xFCr Elise.mid"},                  // Latin-1
        {"cut \xC3.mid", "cut \\xC3.mid"},                          // a sequence cut short
        {"overlong \xC0\xAF.mid", "overlong \\xC0\\xAF.mid"},       // '/' written long
        {"tab\there \xC2\x85.mid", "tab\\x09here \\xC2\\x85.mid"},  // C0 and C1 controls
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.shown);
        RunResult result;
        result.fail(Status::cannot_read_input, cannot_read_message(c.name, "No such file"));
        StringSink listing;
        ASSERT_TRUE(list_unread_file(c.name, result, listing));
        EXPECT_EQ(listing.text, std::string("# file: ") + c.shown + "\r\n# status 10: " +
                                    cannot_read_message(c.shown, "No such file") + "\r\n");
    }
}

TEST(EventListing, TheTimeWrapWarningStandsBeforeTheStatus) {
    // Tick 960,000 at 480 ticks per quarter and 500,000 us: 1,000,000 ms.
    const MemoryListing run = list_events_in_memory(
        smf(0, 480, {track(note_on(960000, 60) + note_off(1, 60) + end_of_track())}));
    EXPECT_EQ(last_lines(run.listing, 3), "# last note start: 1000000 ms\r\n# warning: " +
                                              std::string(kWarnTimeWrap) + "\r\n# status 0\r\n");
    EXPECT_NE(run.listing.find(" 1000000 note_on "), std::string::npos);
}

// Takes `room` bytes, then fails.
class FullSink final : public LineSink {
  public:
    explicit FullSink(std::size_t room) : room_(room) {}
    bool write(const char* data, std::size_t size) override {
        if (size > room_) return false;
        text.append(data, size);
        room_ -= size;
        return true;
    }
    std::string reason() const override { return "No space left on device"; }
    std::string text;

  private:
    std::size_t room_;
};

TEST(EventListing, AListingThatCannotBeWrittenStopsTheRunWithStatus11) {
    // Far more than one buffer of lines.
    Bytes notes;
    for (int i = 0; i < 20000; ++i)
        notes += note_on(10, 60) + note_off(10, 60);
    const Bytes file = smf(0, 480, {track(notes + end_of_track())});
    const std::string message = "Cannot write file: out/##mdl.lst (No space left on device)";
    for (const std::size_t room : {std::size_t{0}, std::size_t{100000}}) {
        SCOPED_TRACE(room);
        MemorySource input(file);
        FullSink sink(room);
        RecordingObserver observer;
        const RunResult result = list_events(input, static_cast<std::int64_t>(file.size()),
                                             "in.mid", sink, "out/##mdl.lst", observer);
        EXPECT_EQ(result.status_code(), 11);
        EXPECT_EQ(result.message, message);
        // The run stopped at the first failed write instead of reading on.
        EXPECT_LT(observer.values.back(), static_cast<float>(file.size()) / 2);
        // Whole buffers of whole lines went out before the failure, and nothing after it.
        EXPECT_LE(sink.text.size(), room);
        if (room > 0) {
            ASSERT_GT(sink.text.size(), 0u);
            EXPECT_EQ(sink.text.substr(sink.text.size() - 2), "\r\n");
        }
    }
}

}  // namespace
}  // namespace veltrano
