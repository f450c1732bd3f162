/*
 * Turns the numbers and messages of a run into short display texts. run_summary() fills the parts
 * and leaves those that do not apply empty; summary_tip() relies on that and skips the empty ones,
 * so counts, length and input are its fixed lines.
 */
#include "app/core/run_summary.h"

#include <cstring>

#include "app/core/note_roll.h"
#include "converter/count_text.h"

namespace veltrano {

RunSummary run_summary(const RunResult& run, const std::string& input, const std::string& folder,
                       bool chooses) {
    RunSummary summary;
    summary.counts = grouped(run.notes_written) +
                     (run.notes_written == 1 ? " note written, " : " notes written, ") +
                     grouped(run.commented_records) + " commented";
    if (chooses) summary.left_out = grouped(run.notes_left_out) + " left out";
    summary.length = "Length " + minutes_text(run.last_start_ms);
    summary.input = input;
    summary.folder = folder;
    summary.warning = run.warning;
    if (!run.ok()) {
        std::string line = run.message;
        // Line breaks become spaces first, then runs of spaces shrink to one: "a\r\n  b" turns
        // into "a   b", then "a b".
        for (std::size_t at = line.find("\r\n"); at != std::string::npos; at = line.find("\r\n"))
            line.replace(at, 2, " ");
        while (line.find("  ") != std::string::npos)
            line.erase(line.find("  "), 1);
        summary.failure = line + " \"List events\" shows the events up to there.";
    }
    // Besides the wrap, a run warns only of keys transposed out of 0-127.
    const bool wrapped = summary.warning.find(kWarnTimeWrap) != std::string::npos;
    // Told by length: a warning longer than the wrap text must hold something more. Another kind
    // of warning added to the run would be taken for keys out of range here.
    const bool outside =
        wrapped ? summary.warning.size() > std::strlen(kWarnTimeWrap) : !summary.warning.empty();
    // Both together must be tested first, or the wrap alone would hide the keys.
    if (wrapped && outside) {
        summary.warning_line = "Times wrap; keys past 0-127 left out";
    } else if (wrapped) {
        summary.warning_line = "Times past 999.99 s wrap around";
    } else if (!summary.warning.empty()) {
        summary.warning_line = "Keys past 0-127 left out";
    }
    return summary;
}

std::string summary_tip(const RunSummary& summary) {
    std::string tip = summary.counts + "\n" + summary.length + " of " + summary.input;
    if (!summary.left_out.empty()) tip += ", " + summary.left_out;
    if (!summary.folder.empty()) tip += "\nFiles in " + summary.folder;
    if (!summary.warning.empty()) tip += "\n" + summary.warning;
    if (!summary.failure.empty()) tip += "\n" + summary.failure;
    return tip;
}

}  // namespace veltrano
