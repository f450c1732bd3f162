// A Windows command line split into arguments, as the C runtime splits it, with the one
// mend a Windows user needs: a folder written "C:\my out\" keeps its backslash instead
// of swallowing the rest of the line. Plain text, so that both systems test it.
#pragma once

#include <string>
#include <vector>

namespace veltrano::platform {

struct CommandArgument {
    std::string text;
    bool quoted = false;  // some of it stood between quotes, so it is no pattern
};

// The arguments of `line` (UTF-8), the program's name first. Outside quotes blanks and
// tabs separate; 2n backslashes before a quote give n and the quote opens or closes,
// 2n+1 give n and a quote; other backslashes stand as they are. Inside quotes, an odd
// run of backslashes before a quote that ends the argument (a blank or the end follows)
// stands whole and the quote closes: Windows forbids quotes in names, so that quote
// cannot have been meant as part of one.
std::vector<CommandArgument> split_command_line(const std::string& line);

// True for an argument that holds '*' or '?' outside quotes, which cmd.exe leaves for
// the program to expand.
bool is_wildcard(const CommandArgument& argument);

}  // namespace veltrano::platform
