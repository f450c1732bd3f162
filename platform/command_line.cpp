/*
 * Cuts a Windows command line into arguments in one pass from left to right, with `at` as the
 * cursor. The program's name is taken first under rules of its own, then each later argument is
 * built piece by piece until a blank outside quotes. The result holds at least one entry, the
 * program's name, which is empty for an empty line.
 */
#include "platform/command_line.h"

namespace veltrano::platform {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::vector<CommandArgument> split_command_line(const std::string& line) {
    std::vector<CommandArgument> arguments;
    std::size_t at = 0;
    // The program's name: up to a blank, or between quotes, with no backslash rule.
    CommandArgument program;
    if (at < line.size() && line[at] == '"') {
        const std::size_t end = line.find('"', at + 1);
        program.text = line.substr(at + 1, end == std::string::npos ? end : end - at - 1);
        program.quoted = true;
        at = end == std::string::npos ? line.size() : end + 1;
    }
    // Text stuck to the closing quote still belongs to the name: "C:\a b"c gives C:\a bc.
    while (at < line.size() && !is_blank(line[at]))
        program.text += line[at++];
    arguments.push_back(program);

    for (;;) {
        while (at < line.size() && is_blank(line[at]))
            ++at;
        if (at >= line.size()) break;
        CommandArgument argument;
        bool in_quotes = false;
        while (at < line.size() && (in_quotes || !is_blank(line[at]))) {
            std::size_t backslashes = 0;
            while (at < line.size() && line[at] == '\\') {
                ++backslashes;
                ++at;
            }
            if (at < line.size() && line[at] == '"') {
                const bool ends = at + 1 == line.size() || is_blank(line[at + 1]);
                // In "C:\my out\" one backslash stands before a quote that ends the line, so the
                // text keeps it and the quote closes.
                if (backslashes % 2 == 1 && in_quotes && ends) {
                    argument.text.append(backslashes, '\\');
                    in_quotes = false;
                } else {
                    argument.text.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument.text += '"';
                    } else if (in_quotes && at + 1 < line.size() && line[at + 1] == '"') {
                        // "" inside quotes is one quote, as the runtime reads it.
                        argument.text += '"';
                        ++at;
                    } else {
                        in_quotes = !in_quotes;
                        argument.quoted = true;
                    }
                }
                ++at;
            } else {
                argument.text.append(backslashes, '\\');
                // After backslashes the next character waits for another turn, since a blank there
                // must still end an unquoted argument.
                if (backslashes == 0 && at < line.size()) argument.text += line[at++];
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}

// One quoted part makes the whole argument literal, so "a b"\*.mid is no pattern.
bool is_wildcard(const CommandArgument& argument) {
    return !argument.quoted && argument.text.find_first_of("*?") != std::string::npos;
}

}  // namespace veltrano::platform
