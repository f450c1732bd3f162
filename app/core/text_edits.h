// Saving edits to a text file without touching what the user did not change: the file
// is cut into lines with their own line ends, the edited lines are matched back to them,
// and the result replaces the file through a new file beside it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/core/text_file.h"

namespace veltrano {

// One line of a file: its text and the line end after it ("\r\n", "\n", "\r", or ""
// for the last line). A file of n line ends has n + 1 lines; the last may be empty.
struct FileLine {
    std::string text;
    std::string eol;
};

std::vector<FileLine> split_lines(std::string_view bytes);

// The line end most lines of `lines` have; "\n" when none has one.
std::string usual_eol(const std::vector<FileLine>& lines);

// The bytes of `original` after an edit that left the texts `edited` (one per line, the
// last without a line end). Lines the edit did not touch keep their bytes and line ends;
// new lines get the file's usual line end.
std::string merge_edits(const std::vector<FileLine>& original,
                        const std::vector<std::string>& edited);

// True when `bytes` is valid UTF-8; a file that is not is read and written as Latin-1,
// which gives every byte back as it was.
bool valid_utf8(std::string_view bytes);

}  // namespace veltrano
