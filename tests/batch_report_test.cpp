// The texts a batch prints and writes: CSV fields that stay one field, the report's
// exact rows, one line per failure, and a progress line that fits.
#include "cli/batch_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/status.h"

namespace veltrano {
namespace {

// Quotes are expected for a comma, a double quote, a line feed, a carriage return or a leading
// blank, and a quote inside is doubled. An inner blank, a slash or a letter outside ASCII needs
// none.
TEST(BatchReport, FieldsAreQuotedOnlyWhenTheyWouldNotStayOneField) {
    const struct {
        const char* text;
        const char* field;
    } kCases[] = {
        {"", ""},
        {"tunes/song.mid", "tunes/song.mid"},
        {"a, b.mid", "\"a, b.mid\""},
        {"say \"hi\".mid", "\"say \"\"hi\"\".mid\""},
        {"two\nlines.mid", "\"two\nlines.mid\""},
        {"cr\r.mid", "\"cr\r.mid\""},
        {" leading blank", "\" leading blank\""},
        {"blank inside.mid", "blank inside.mid"},
        {"Grieg - Åse.mid", "Grieg - Åse.mid"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(csv_field(c.text), c.field);
    }
}

TEST(BatchReport, OneRowPerFileUnderTheHeaderCountsOnlyForFilesThatSucceeded) {
    FileOutcome good;
    good.input = "tunes/a, b.mid";
    good.folder = "/out/a, b/";
    good.notes_written = 120;
    good.commented = 7;
    good.left_out = 3;
    good.length_ms = 61230;
    // The wrap's warning in a column of its own.
    good.warning = kWarnTimeWrap;
    FileOutcome broken = good;
    // broken starts as a copy of good, so its warning is cleared to leave the error message as the
    // one text its row has to show.
    broken.warning.clear();
    broken.input = "tunes/broken.mid";
    broken.folder = "/out/broken/";
    broken.status = 3;
    broken.message =
        "Midifile corrupt, running status error. \r\n    Events processed until loc hex: 1A2";
    // Nonzero counts on a failed file: the row expected below leaves them blank, so a report that
    // printed them would be caught.
    broken.notes_written = 2;
    broken.commented = 0;
    broken.left_out = 0;
    broken.length_ms = 500;
    FileOutcome absent;
    absent.input = "tunes/absent.mid";
    absent.folder = "/out/absent/";
    absent.status = 66;
    absent.message = "Input file does not exist";

    // The header has nine columns and a failed row keeps them: after its message come five commas,
    // for the empty notes, commented, left out, length and warnings. The good row has its gap
    // elsewhere, an empty message between status 0 and the 120 notes.
    EXPECT_EQ(batch_report({good, broken, absent}),
              "file,folder,status,message,notes written,commented,left out,length in "
              "ms,warnings\r\n"
              "\"tunes/a, b.mid\",\"/out/a, b/\",0,,120,7,3,61230,Midifile longer than "
              "999.99 seconds: note times past that wrap around in the time field.\r\n"
              "tunes/broken.mid,/out/broken/,3,\"Midifile corrupt, running status error. \r\n"
              "    Events processed until loc hex: 1A2\",,,,,\r\n"
              "tunes/absent.mid,/out/absent/,66,Input file does not exist,,,,,\r\n");
    // An empty batch still gets its header line.
    EXPECT_EQ(batch_report({}),
              "file,folder,status,message,notes written,commented,left out,length in "
              "ms,warnings\r\n");
}

TEST(BatchReport, AFailureIsOneLineWhateverItsMessageHolds) {
    // The blank, CR, LF and four blanks between the two sentences come out as one blank.
    EXPECT_EQ(failure_line("tunes/x.mid",
                           "Midifile corrupt, running status error. \r\n    Events processed "
                           "until loc hex: 1A2"),
              "tunes/x.mid: Midifile corrupt, running status error. Events processed until loc "
              "hex: 1A2");
    EXPECT_EQ(failure_line("y.mid", "Input file does not exist"),
              "y.mid: Input file does not exist");
    // A break in a name, also where the message names it, stays one line.
    EXPECT_EQ(failure_line("a\nb.mid", "Cannot write file: out/a\nb\r/RES_FILE.TXT (No space)"),
              "a\\nb.mid: Cannot write file: out/a\\nb\\r/RES_FILE.TXT (No space)");
}

TEST(BatchReport, TheProgressLineKeepsTheEndOfALongNameWithinItsWidth) {
    EXPECT_EQ(progress_text(3, 10, 1, "tunes/x.mid"), "3 of 10 done, 1 failed, now tunes/x.mid");
    // An empty name drops the whole "now" part, comma included.
    EXPECT_EQ(progress_text(10, 10, 0, ""), "10 of 10 done, 0 failed");
    const std::string prefix = "3 of 10 done, 1 failed, now ...";
    // 'é' is two bytes; a cut between them would leave half a letter.
    const std::string name = "tunes/" + std::string(60, 'a') + "éb.mid";
    // The width leaves six bytes for the end of the name, but "éb.mid" takes seven. A cut at six
    // would start inside the é, so the tail falls back to the five bytes of "b.mid" and the line
    // stays one byte under its width.
    const std::string line = progress_text(3, 10, 1, name, prefix.size() + 6);
    EXPECT_LE(line.size(), prefix.size() + 6);
    EXPECT_EQ(line.substr(0, prefix.size()), prefix);
    EXPECT_EQ(line.substr(prefix.size()), "b.mid");
    // With one byte more the é fits whole.
    EXPECT_EQ(progress_text(3, 10, 1, name, prefix.size() + 7).substr(prefix.size()), "éb.mid");
}

}  // namespace
}  // namespace veltrano
