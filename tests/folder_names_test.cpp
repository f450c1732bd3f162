// The names a batch gives its folders, and which names file systems take as one.
#include "job/folder_names.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrano {
namespace {

// Each row compares the two folded results with each other, so the table settles which names count
// as one. Folding maps one letter to one letter, which is why sharp s does not match ss. Bytes
// that do not decode come back unchanged, so 0xC4 and 0xE4 stay different.
TEST(FolderNames, FoldCaseLetterByLetterAndLeaveOtherBytes) {
    const struct {
        const char* name;
        const char* a;
        const char* b;
        bool same;
    } kCases[] = {
        {"ASCII", "Song", "sONG", true},
        {"Latin-1", "Äpfel", "äpfel", true},
        {"Latin Extended-A, every other code point", "Łódź", "łÓDŹ", true},
        {"Greek, final sigma too", "ΟΔΟΣ", "οδος", true},
        {"Cyrillic", "Москва", "мОСКВА", true},
        {"fullwidth", "Ａ", "ａ", true},
        {"outside the BMP (Deseret)", "𐐀", "𐐨", true},
        {"sharp s is not ss", "Straße", "STRASSE", false},
        {"capital sharp s is sharp s", "ẞ", "ß", true},
        {"CJK has no case", "歌", "曲", false},
        {"decomposed stays apart", "ä", "a\u0308", false},
        {"a byte that is not UTF-8 stays", "\xC4", "\xE4", false},
        {"a cut sequence stays", "x\xC3", "X\xC3", true},
        {"an overlong form stays", "\xC1\x81", "\xC1\xA1", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folded_name(c.a) == folded_name(c.b), c.same)
            << folded_name(c.a) << " / " << folded_name(c.b);
    }
    // Comparing two results cannot show what they hold, so here the output itself is fixed: the
    // cut lead byte 0xC3 survives at the end.
    EXPECT_EQ(folded_name("x\xC3"), "x\xC3");
    EXPECT_EQ(folded_name("Ǆ 𐐀 ΣΑ"), "ǆ 𐐨 σα");
}

// The expected names follow from an order of steps: cut at the last dot, drop final dots and
// blanks, then check the part before the first remaining dot for a device name. So aux.x.mid gives
// aux.x and then aux_.x, and com1 .mid must lose its blank before com1 is recognised. A lone
// leading dot starts no extension, so .mid stays whole, while ..mid is cut to one dot and ends up
// empty.
TEST(FolderNames, DropTheExtensionAndWhatWindowsDropsAndGuardDevices) {
    const struct {
        const char* file;
        const char* folder;
    } kCases[] = {
        {"song.mid", "song"},
        {"b.c.kar", "b.c"},
        {"noext", "noext"},
        {".mid", ".mid"},
        {"song..mid", "song"},
        {"song .mid", "song"},
        {"song. . .mid", "song"},
        {"...mid", ""},
        {"..mid", ""},
        {" .mid", ""},
        {"con.mid", "con_"},
        {"NUL.mid", "NUL_"},
        {"aux.x.mid", "aux_.x"},
        {"com1 .mid", "com1_"},
        {"LPT9.mid", "LPT9_"},
        {"com\xC2\xB9.mid", "com\xC2\xB9_"},
        {"conout$.mid", "conout$_"},
        {"console.mid", "console"},
        {"com10.mid", "com10"},
        {"lpt.mid", "lpt"},
        {"x con.mid", "x con"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(folder_name(c.file), c.folder);
    }
}

TEST(FolderNames, AWalkLeavesOutWhatItCannotNameAndSaysWhy) {
    const char* const kHidden = "a hidden name";
    const char* const kDevice = "a name that Windows keeps for a device";
    const char* const kForbidden = "a character that Windows does not allow in a name";
    // This reason applies to files under POSIX rules: a folder with the same quotes in its name is
    // taken there, and under Windows rules the forbidden character is reported instead.
    const char* const kMdlBat = "its name holds \", CR or LF, which mdl.bat cannot name safely";
    const char* const kNothingLeft =
        "no folder name is left once the extension and the final dots and blanks are dropped";
    const struct {
        const char* name;
        bool is_folder;
        const char* posix;
        const char* windows;
    } kCases[] = {
        {"song.mid", false, "", ""},
        {".song.mid", false, kHidden, kHidden},
        {".git", true, kHidden, kHidden},
        {"con.mid", false, "", kDevice},
        {"Aux", true, "", kDevice},
        {"a?b.mid", false, "", kForbidden},
        {"a:b", true, "", kForbidden},
        {"tab\there.mid", false, "", kForbidden},
        {"say \"hi\".mid", false, kMdlBat, kForbidden},
        {"two\nlines.mid", false, kMdlBat, kForbidden},
        {"say \"hi\"", true, "", kForbidden},
        {" .mid", false, kNothingLeft, kNothingLeft},
        {"100% Rock & Roll.mid", false, "", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The path style is an argument, so both rule sets are checked on whichever system runs
        // the test. An empty reason means the entry is taken.
        EXPECT_EQ(walk_skip_reason(c.name, c.is_folder, platform::PathStyle::posix), c.posix);
        EXPECT_EQ(walk_skip_reason(c.name, c.is_folder, platform::PathStyle::windows), c.windows);
    }
}

}  // namespace
}  // namespace veltrano
