#include "record_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "midi_builder.h"

namespace veltrano {
namespace {

std::string time_field(double start_ms) {
    char out[5];
    format_time_field(start_ms, out);
    return std::string(out, 5);
}

// The number field construction taken literally: characters 5 to 9 of the decimal text.
std::string constructed_time_field(double start_ms) {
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
    RecordWriter writer{sink};
    std::string text() {
        writer.flush();
        return sink.text;
    }
};

TEST(RecordWriter, CommentsANoteThatStartsNoLaterThanThePreviousOne) {
    using test::record;
    WriterRun run;
    run.writer.write_track_line();
    run.writer.write_note(0, 60);    // first record: plain
    run.writer.write_note(0, 61);    // previous start 0: plain
    run.writer.write_note(500, 60);  // later: plain
    run.writer.write_note(500, 64);  // same start: commented
    run.writer.write_note(499, 65);  // earlier: commented
    run.writer.write_note(1234, 0);  // later: plain
    run.writer.write_note(-3, 1);    // rounding noise below 0 counts as 0: commented
    run.writer.write_closing_record();
    EXPECT_EQ(run.text(), test::kTrackLineCrLf + record("00000", 60) + record("00000", 61) +
                              record("00050", 60) + record("00050", 64, true) +
                              record("00049", 65, true) + record("00123", 0) +
                              record("00000", 1, true) + test::kClosingCrLf);
    EXPECT_FALSE(run.writer.time_wrapped());
}

TEST(RecordWriter, ComparesMillisecondsNotTimeFields) {
    WriterRun run;
    run.writer.write_note(1239, 60);
    run.writer.write_note(1230, 61);  // same time field, earlier start: commented
    run.writer.write_note(1231, 62);  // same time field, later start: plain
    EXPECT_EQ(run.text(), test::record("00123", 60) + test::record("00123", 61, true) +
                              test::record("00123", 62));
}

TEST(RecordWriter, NotesFromAMillionMillisecondsOnWrapAndWarn) {
    WriterRun run;
    run.writer.write_note(999999, 60);
    EXPECT_FALSE(run.writer.time_wrapped());
    run.writer.write_note(1234560, 61);
    EXPECT_TRUE(run.writer.time_wrapped());
    EXPECT_EQ(run.text(), test::record("99999", 60) + test::record("23456", 61));
}

// A sink that takes only so many bytes, to show a failing write is reported.
class FullSink final : public LineSink {
  public:
    bool write(const char*, std::size_t) override { return false; }
    std::string reason() const override { return "No space left on device"; }
};

TEST(RecordWriter, ReportsASinkThatCannotWrite) {
    FullSink sink;
    RecordWriter writer(sink);
    EXPECT_TRUE(writer.write_track_line());  // still buffered
    EXPECT_FALSE(writer.flush());
    EXPECT_EQ(writer.reason(), "No space left on device");
}

}  // namespace
}  // namespace veltrano
