// The run over whole files in memory: header and chunk checks, delta times, running
// status, what every kind of event consumes, and each failure with its message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/conversion.h"
#include "converter/status.h"
#include "tests/support/midi_builder.h"
#include "tests/support/recording_observer.h"
#include "tests/support/table.h"

namespace veltrano {
namespace {

using namespace veltrano::test;

// Spells the location tail out instead of calling location_tail, so an expected message cannot
// change along with the code under test. The line break, the four blanks and the digits must all
// match exactly.
std::string with_tail(const char* message, const char* hex_location) {
    return std::string(message) + "\r\n    Events processed until loc hex: " + hex_location;
}

// A note from tick 480 to 960 at 480 ticks per quarter: record 00050 060. Put behind an
// event, it shows that the event left the reader in step.
const Bytes kProbe = note_on(480, 60) + note_off(480, 60);
// The note starts at tick 480, which is 500 ms at the 500,000 us per quarter in force when a file
// sets no tempo. The record counts steps of 10 ms, hence 00050.
const std::string kProbeRecord = record("00050", 60);

TEST(Conversion, LocationTailIsUpperCaseHexWithoutLeadingZeros) {
    // 418 is 1 x 256 + 10 x 16 + 2, so the digits are 1, A and 2.
    EXPECT_EQ(location_tail(418), "\r\n    Events processed until loc hex: 1A2");
    // Dropping leading zeros must still leave one digit for location 0.
    EXPECT_EQ(location_tail(0), "\r\n    Events processed until loc hex: 0");
}

TEST(Conversion, NotesWrittenBeforeAFailureStay) {
    // F8 sets no running status, so the 0x40 behind the next delta time has no status to belong
    // to. The run fails there, after the probe's record has already been written.
    const MemoryConversion run = convert_in_memory(
        smf(0, 480, {track(kProbe + bytes({0x00, 0xF8, 0x00, 0x40}) + end_of_track())}));
    EXPECT_EQ(run.result.status_code(), 3);
    // The text stops right after the record: the closing line that ends a successful run's records
    // is absent.
    EXPECT_EQ(run.records, kTrackLineCrLf + kProbeRecord);
}

TEST(Conversion, HeaderAndChunks) {
    const Bytes garbage = "JUNK" + be32(2) + "zz";
    // A track ends at its End of Track event, not where its chunk length says: with a length of 1
    // the whole note is still read. The header length does count: 10 means that four bytes behind
    // the usual six, here "1234", are passed over before MTrk. Both tracks of the format 2 row
    // count their ticks from 0, so both records say 00050.
    const RecordsCase kCases[] = {
        {"format 0 with no tracks", header(0, 0, 96), {}},
        {"format 1 with no tracks", header(1, 0, 96), {}},
        {"format 1 with one track: read as the tempo track",
         smf(1, 480, {track(kProbe + end_of_track())}),
         {kProbeRecord}},
        {"format 2 numbers chunks from 1 and reads every one",
         smf(2, 480, {track(kProbe + end_of_track()), track(kProbe + end_of_track())}),
         {kProbeRecord, record("00050", 60, true)}},
        {"chunks behind the declared ones are not read",
         header(0, 1, 480) + track(kProbe + end_of_track()) + garbage,
         {kProbeRecord}},
        {"a chunk length that lies has no effect",
         header(0, 1, 480) + "MTrk" + be32(1) + kProbe + end_of_track(),
         {kProbeRecord}},
        {"the first chunk stands right behind the declared header length",
         "MThd" + be32(10) + be16(0) + be16(1) + be16(480) + "1234" +
             track(kProbe + end_of_track()),
         {kProbeRecord}},
    };
    for (const RecordsCase& c : kCases)
        expect_records(c);
}

TEST(Conversion, FourByteDeltaTimeWithItsLastByteBelow0x80IsAccepted) {
    // Each delta byte gives seven bits, so FF FF FF 7F is 0x0FFFFFFF, or 268,435,455 ticks. An
    // empty text event carries it, and the probe's own 480 ticks are added on top.
    const MemoryConversion run = convert_in_memory(
        smf(0, 480,
            {track(bytes({0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00}) + kProbe + end_of_track())}));
    EXPECT_EQ(run.result.status_code(), 0);
    // Tick 0x0FFFFFFF + 480 at 1.0416666 ms per tick: 279,620,768 ms.
    EXPECT_EQ(run.records, table({record("62076", 60)}));
    // 279,620,768 ms is 27,962,076 steps of 10 ms, but the record has room for five digits and
    // keeps 62076. The run still succeeds, so this warning is the sign that the time has wrapped.
    EXPECT_EQ(run.result.warning, kWarnTimeWrap);
}

// Each event sits in front of the probe note; the probe's record shows that the event
// consumed exactly its own bytes.
TEST(Conversion, EveryEventConsumesExactlyItsBytes) {
    const Bytes text127 = Bytes(127, 'a');
    // The leading 0 of each row is the event's delta time, which keeps the probe at tick 480. A
    // meta length of two bytes is the first byte less 0x80, times 128, plus the second: 0x83 0x7F
    // is 3 x 128 + 127 = 511, and 0xFF 0xFF is 127 x 128 + 255 = 16,511. Types of a standard size
    // take that size whatever length they declare. The set-tempo row holds 0x07A120, which is
    // 500,000 us, so the probe's time does not change.
    const struct {
        const char* name;
        Bytes event;
    } kCases[] = {
        {"program change, then running status", bytes({0, 0xC0, 5, 0, 7})},
        {"program change takes 0x90 as its program", bytes({0, 0xC0, 0x90})},
        {"channel pressure", bytes({0, 0xD0, 0x40})},
        {"pitch bend", bytes({0, 0xE0, 0x00, 0x40})},
        {"key pressure", bytes({0, 0xA0, 60, 0x40})},
        {"control change with running status", bytes({0, 0xB0, 7, 100, 0, 10, 64})},
        {"system exclusive up to the first F7",
         bytes({0, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7})},
        {"system exclusive whose length byte is F7", bytes({0, 0xF0, 0xF7})},
        {"system exclusive in packets ends at the continuation's F7",
         bytes({0, 0xF0, 0x43, 0x12, 0x05, 0xF7})},
        {"F7 alone, its length byte read as a delta time", bytes({0, 0xF7, 0x00, 0xF8})},
        {"time code quarter frame", bytes({0, 0xF1, 0x90})},
        {"song position", bytes({0, 0xF2, 0x00, 0x08})},
        {"song select takes 0x90 as data", bytes({0, 0xF3, 0x90})},
        {"lone system bytes", bytes({0, 0xF4, 0, 0xF5, 0, 0xF6, 0, 0xF8, 0, 0xFA, 0, 0xFE})},
        {"text with length 0", bytes({0, 0xFF, 0x01, 0x00})},
        {"meta length 0x7F", bytes({0, 0xFF, 0x7F, 0x7F}) + text127},
        {"meta length 0x81 0x00", bytes({0, 0xFF, 0x7F, 0x81, 0x00}) + Bytes(128, 'b')},
        {"meta length 0x81 0x48", bytes({0, 0xFF, 0x01, 0x81, 0x48}) + Bytes(200, 'c')},
        {"meta length 0x83 0x7F", bytes({0, 0xFF, 0x05, 0x83, 0x7F}) + Bytes(511, 'd')},
        {"meta length 0xFF 0xFF", bytes({0, 0xFF, 0x06, 0xFF, 0xFF}) + Bytes(16511, 'e')},
        // The second length byte is taken whole: 1 x 128 + 0x80, and 0x00 is data.
        {"meta length 0x81 0x80 0x00", bytes({0, 0xFF, 0x01, 0x81, 0x80}) + Bytes(256, '\0')},
        {"sequence number with length 0 still takes two bytes", bytes({0, 0xFF, 0x00, 0x00, 1, 2})},
        {"time signature takes four bytes", bytes({0, 0xFF, 0x58, 0x04, 4, 2, 0x18, 8})},
        {"time signature with length 5 takes four", bytes({0, 0xFF, 0x58, 0x05, 4, 2, 0x18, 8})},
        {"key signature with length 9 takes two", bytes({0, 0xFF, 0x59, 0x09, 0xFD, 0})},
        {"SMPTE offset with length 1 takes five", bytes({0, 0xFF, 0x54, 0x01, 1, 2, 3, 4, 5})},
        {"set tempo with length 0 takes three", bytes({0, 0xFF, 0x51, 0x00, 0x07, 0xA1, 0x20})},
        {"sequencer-specific data with bytes of 0x80 and more",
         bytes({0, 0xFF, 0x7F, 0x03, 0x90, 0xFF, 0xF7})},
        {"control change 123 leaves notes alone", bytes({0, 0xB0, 123, 0})},
    };
    for (const auto& c : kCases) {
        // One byte too many or too few would make the reader take the probe's bytes for something
        // else, which would change the record or fail the run.
        expect_records(
            {c.name, smf(0, 480, {track(c.event + kProbe + end_of_track())}), {kProbeRecord}});
    }
}

TEST(Conversion, EndOfFileInsideEventsIsReportedAtTheirLocation) {
    const struct {
        const char* name;
        Bytes body;
    } kCases[] = {
        {"system exclusive without F7", bytes({0, 0xF0, 1, 2, 3})},
        {"song position", bytes({0, 0xF2, 1})},
        {"meta length past the end", bytes({0, 0xFF, 0x01, 0xFF, 0xFF, 'a'})},
        {"meta with one length byte missing", bytes({0, 0xFF, 0x01, 0x81})},
        {"pitch bend", bytes({0, 0xE0, 1})},
        // The missing tempo bytes are blanks of the tail; the next read finds the end.
        {"set tempo", bytes({0, 0xFF, 0x51, 0x03, 0x07})},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The chunk declares 99 bytes, more than any body here holds, so it is the end of the file
        // that stops the reader.
        const Bytes file = header(0, 1, 96) + "MTrk" + be32(99) + c.body;
        const MemoryConversion run = convert_in_memory(file);
        EXPECT_EQ(run.result.status_code(), 1);
        // The header's 14 bytes and the chunk header's 8 put the delta time at 22 and the status
        // byte at 23, hex 17. The message names the event's status byte and not the place where
        // the bytes ran out, so all rows share one location.
        EXPECT_EQ(run.result.message, with_tail(kMsgUnexpectedEof, "17"));
    }
}

TEST(Conversion, ProgressFollowsEveryLoad) {
    RecordingObserver observer;
    // The 2,500 text bytes make the file long enough to need three loads, the last of them a short
    // one.
    const Bytes long_file =
        smf(0, 480, {track(meta(0, 0x01, Bytes(2500, 't')) + kProbe + end_of_track())});
    const MemoryConversion run = convert_in_memory(long_file, &observer);
    ASSERT_EQ(run.result.status_code(), 0);
    const float length = static_cast<float>(long_file.size());
    // The maximum is set once and lies 100 above the last value reported.
    EXPECT_EQ(observer.maxima, std::vector<float>({length + 101}));
    // Each value is the number of bytes loaded so far plus 1: 1,100, then 2,200, then the whole
    // file. Whole numbers of this size are exact in a float, so comparing for equality works.
    EXPECT_EQ(observer.values, std::vector<float>({1101, 2201, length + 1}));
}

}  // namespace
}  // namespace veltrano
