// What a batch says about itself: the CSV report, the line for a failed file and the
// progress line of a terminal. Text only; the command line prints it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "job/batch.h"

namespace veltrano {

// One CSV field: quoted, with its quotes doubled, when it holds a comma, a quote, a line
// break or blanks at either end.
std::string csv_field(const std::string& text);

// A header row, then one row per outcome in their order; lines end in CR LF. The counts
// are given for files that succeeded.
std::string batch_report(const std::vector<FileOutcome>& outcomes);

// `FILE: MESSAGE` on one line: the message's own line breaks (CR LF) become blanks,
// and a line break in a name is shown as \n or \r.
std::string failure_line(const std::string& input, const std::string& message);

// "DONE of ALL done, FAILED failed, now FILE", at most `width` bytes: a long file name
// loses its beginning, never half a UTF-8 letter.
std::string progress_text(std::size_t done, std::size_t all, std::size_t failed,
                          const std::string& in_hand, std::size_t width = 79);

}  // namespace veltrano
