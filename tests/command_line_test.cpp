// A Windows command line split as the C runtime splits it, with the mend for a folder
// written "C:\my out\", and which arguments are patterns for the program to expand.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrano::platform {
namespace {

TEST(WindowsCommandLine, SplitsAsTheRuntimeDoesButKeepsAFoldersLastBackslash) {
    const struct {
        const char* name;
        const char* line;
        std::vector<std::string> arguments;  // after the program's name
    } kCases[] = {
        {"blanks and tabs", "p  a\tb ", {"a", "b"}},
        {"quotes hold blanks",
         R"(p "C:\Program Files\x.mid" y)",
         {R"(C:\Program Files\x.mid)", "y"}},
        {"quotes inside a word",
         R"(p --output-dir="C:\my out" x)",
         {R"(--output-dir=C:\my out)", "x"}},
        {"backslashes without a quote stay", R"(p C:\a\\b\)", {R"(C:\a\\b\)"}},
        {"2n backslashes and a quote", R"(p "a\\" b)", {R"(a\)", "b"}},
        {"2n+1 backslashes and a quote inside a word", R"(p a\"b)", {R"(a"b)"}},
        {"an escaped quote that does not end the argument", R"(p "a\"b" c)", {R"(a"b)", "c"}},
        {"two quotes inside quotes are one", R"(p "a""b" c)", {R"(a"b)", "c"}},
        {"an empty argument", R"(p "" x)", {"", "x"}},
        {"a folder's last backslash before the closing quote",
         R"(p --output-dir "C:\Songs\my out\" a.mid)",
         {"--output-dir", R"(C:\Songs\my out\)", "a.mid"}},
        {"the same at the end of the line", R"(p "C:\my out\")", {R"(C:\my out\)"}},
        {"three backslashes before the closing quote", R"(p "\\x\\\" y)", {R"(\\x\\\)", "y"}},
        {"names outside ASCII", "p \"Für Elise.mid\" Ωδή.mid", {"Für Elise.mid", "Ωδή.mid"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<CommandArgument> split = split_command_line(c.line);
        // The next line reads the first element, so an empty result has to stop the test here.
        ASSERT_FALSE(split.empty());
        EXPECT_EQ(split[0].text, "p");
        std::vector<std::string> texts;
        for (std::size_t i = 1; i < split.size(); ++i)
            texts.push_back(split[i].text);
        EXPECT_EQ(texts, c.arguments);
    }
}

TEST(WindowsCommandLine, TheProgramsNameTakesNoBackslashRuleAndOnlyUnquotedPatternsExpand) {
    const std::vector<CommandArgument> split =
        split_command_line(R"("C:\Program Files\v\veltrano-convert.exe" *.mid "*.kar" a?.mid x)");
    ASSERT_EQ(split.size(), 5u);
    EXPECT_EQ(split[0].text, R"(C:\Program Files\v\veltrano-convert.exe)");
    // Entry i - 1 belongs to argument i, as the program's name has none. Quotes are gone from the
    // text, so "*.kar" would look like a pattern by its text alone. That is why is_wildcard takes
    // the whole CommandArgument. The last argument, x, is unquoted but has no pattern character.
    const bool expands[] = {true, false, true, false};
    for (std::size_t i = 1; i < split.size(); ++i) {
        SCOPED_TRACE(split[i].text);
        EXPECT_EQ(is_wildcard(split[i]), expands[i - 1]);
    }
}

}  // namespace
}  // namespace veltrano::platform
