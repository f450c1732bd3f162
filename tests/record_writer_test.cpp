/*
 * Checks record text at three levels: single number fields, whole records from a RecordWriter, and
 * the comment marks that a run over small MIDI files built in memory gives. Time fields are held
 * against fixed strings and against a slower construction from decimal text, so both routes must
 * agree. The writer buffers, so its output and its sink's failures are looked at only after a
 * flush.
 */
#include "converter/record_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "tests/support/midi_builder.h"
#include "tests/support/table.h"

namespace veltrano {
namespace {

std::string time_field(double start_ms) {
    // Exactly the five characters, with no room for a terminating null, so the string is built by
    // count.
    char out[5];
    format_time_field(start_ms, out);
    return std::string(out, 5);
}

// The number field construction taken literally: characters 5 to 9 of the decimal text.
std::string constructed_time_field(double start_ms) {
    // Adding 10^7 keeps the leading zeros, and index 4 skips the leading space and three digits.
    // 1230 ms gives " 10000123", cut to "00123"; 1234567890 ms gives " 133456789", cut to "45678",
    // its last digit lost.
    return decimal_text(start_ms / 10 + 10000000.0).substr(4, 5);
}

TEST(TimeField, CutsTheQuotientByTenOutOfTheDecimalText) {
    const struct {
        double start_ms;
        const char* field;
    } kCases[] = {
        {0, "00000"},
        {5, "00000"},
        {1230, "00123"},
        {1239, "00123"},
        {1234, "00123"},
        {999999, "99999"},
        {1000000, "00000"},
        {1000005, "00000"},
        {1234560, "23456"},
        {899999999, "99999"},
        {900000000, "00000"},  // the quotient + 10^7
                               // reaches 9 digits
                               // here
        {1234567890, "45678"},
        {9999999999, "99999"},
        {1e22, "00000"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.start_ms);
        EXPECT_EQ(time_field(c.start_ms), c.field);
        EXPECT_EQ(constructed_time_field(c.start_ms), c.field);
    }
}

TEST(TimeField, FastPathGivesTheCharactersOfTheConstruction) {
    std::mt19937_64 random(7);
    // The upper bound is the last whole millisecond whose sum keeps eight digits before the point:
    // 89999999.9 + 10^7 = 99999999.9.
    std::uniform_int_distribution<std::int64_t> any_ms(0, 899999999);
    for (int i = 0; i < 200000; ++i) {
        const auto ms = static_cast<double>(any_ms(random));
        ASSERT_EQ(time_field(ms), constructed_time_field(ms)) << ms;
    }
}

TEST(DecimalText, HasFifteenSignificantDigitsAndNoExponent) {
    EXPECT_EQ(decimal_text(10000000), " 10000000");
    EXPECT_EQ(decimal_text(10123456.7), " 10123456.7");
    EXPECT_EQ(decimal_text(10010060), " 10010060");
    // The 17-digit whole part is rounded to 15 digits, 123456789112346, and filled up with two
    // zeros.
    EXPECT_EQ(decimal_text(12345678911234567.8), " 12345678911234600");
    EXPECT_EQ(decimal_text(1e22), " 10000000000000000000000");
}

TEST(KeyField, IsThreeDigits) {
    for (const auto& [key, text] : {std::pair{0, "000"}, {60, "060"}, {127, "127"}}) {
        char out[3];
        format_key_field(key, out);
        EXPECT_EQ(std::string(out, 3), text);
    }
}

struct WriterRun {
    StringSink sink;
    // The writer holds on to the sink, so the sink has to be declared, and thus built, before it.
    RecordWriter writer{sink};
    std::string text() {
        writer.flush();
        return sink.text;
    }
};

TEST(RecordWriter, WritesPlainAndCommentedRecordsAndWrapsTheTimeField) {
    WriterRun run;
    run.writer.write_track_line();
    run.writer.write_note(0, 60, false);
    run.writer.write_note(1239, 61, true);
    run.writer.write_note(999999, 127, false);
    // 1234560 ms is 123456 hundredths of a second, of which the last five digits stay.
    run.writer.write_note(1234560, 0, true);
    run.writer.write_closing_record();
    EXPECT_EQ(run.text(), test::kTrackLineCrLf + test::record("00000", 60) +
                              test::record("00123", 61, true) + test::record("99999", 127) +
                              test::record("23456", 0, true) + test::kClosingCrLf);
}

// At 1000 ticks per quarter and 1,000,000 us per quarter a tick is a millisecond.
test::Bytes one_ms_ticks(const test::Bytes& notes) {
    using namespace test;
    return smf(0, 1000, {track(tempo(0, 1000000) + notes + end_of_track())});
}

// Notes are written in the order they end, and each is compared with the one written just before
// it, even if that one is commented. In the last case 60 starts at 1239 ms and ends first; 61,
// from 1230, is commented; 62, from 1231, is plain because it is later than 61, though earlier
// than 60.
TEST(NotePairing, CommentsANoteThatStartsNoLaterThanTheNoteWrittenBeforeIt) {
    using namespace test;
    const RecordsCase kCases[] = {
        {"a start of 0 never comments the next note",
         one_ms_ticks(note_on(0, 60) + note_off(0, 60) + note_on(0, 61) + note_off(0, 61)),
         {record("00000", 60), record("00000", 61)}},
        {"same start and earlier start are commented, later is plain",
         // 65 starts at 499 but ends after 64, which starts at 500.
         one_ms_ticks(note_on(500, 60) + note_off(0, 60) + note_on(0, 64) + note_off(0, 64) +
                      note_on(0, 1) + note_off(0, 1) + note_on(499, 65) + note_on(1, 66) +
                      note_off(0, 66) + note_off(1, 65) + note_on(234, 0) + note_off(0, 0)),
         {record("00050", 60), record("00050", 64, true), record("00050", 1, true),
          record("00100", 66), record("00099", 65, true), record("00123", 0)}},
        {"milliseconds are compared, not time fields",
         // 62 starts a millisecond after 61 and is written after it: plain, same field.
         one_ms_ticks(note_on(1230, 61) + note_on(1, 62) + note_on(8, 60) + note_off(0, 60) +
                      note_off(0, 61) + note_off(0, 62)),
         {record("00123", 60), record("00123", 61, true), record("00123", 62)}},
    };
    for (const RecordsCase& c : kCases)
        test::expect_records(c);
}

// A sink that takes only so many bytes, to show a failing write is reported.
class FullSink final : public LineSink {
  public:
    // Refuses from the first call on, so the failure shows as soon as the writer passes its buffer
    // along.
    bool write(const char*, std::size_t) override { return false; }
    std::string reason() const override { return "No space left on device"; }
};

TEST(RecordWriter, ReportsASinkThatCannotWrite) {
    FullSink sink;
    RecordWriter writer(sink);
    EXPECT_TRUE(writer.write_track_line());  // still buffered
    EXPECT_FALSE(writer.flush());
    // The writer gives the sink's own reason, word for word.
    EXPECT_EQ(writer.reason(), "No space left on device");
}

}  // namespace
}  // namespace veltrano
