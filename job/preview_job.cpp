/*
 * Reads a MIDI file without writing any output, either as a whole conversion whose records are
 * dropped or for its track information alone. warn_of_empty_choice joins the two: after a run that
 * wrote no note, it reads the tracks to find the reason.
 */
#include "job/preview_job.h"

#include "job/run_files.h"

namespace veltrano {
namespace {

class DiscardSink final : public LineSink {
  public:
    // Reports success for every write, so that dropping the records does not look like a failed
    // output.
    bool write(const char*, std::size_t) override { return true; }
};

}  // namespace

RunResult run_preview(const std::string& input_path, RunObserver& observer, NoteObserver& notes,
                      const NoteChoice& choice) {
    observer.run_started();
    RunResult result;
    InputFile input;
    if (!input.open(input_path)) {
        result.fail(Status::cannot_read_input, cannot_read_message(input_path, input.reason()));
    } else {
        input.read_ahead(InputFile::kReadAheadBlock);
        DiscardSink records;
        result = convert(input, input.length(), input_path, records, "(no file)", observer,
                         DecodeOptions{}, &notes, choice);
    }
    // Reached after a failed open too, so each run_started is matched by a run_finished.
    observer.run_finished();
    return result;
}

void warn_of_empty_choice(const std::string& input_path, const NoteChoice& choice,
                          RunResult& result) {
    // These tests come first because the next step opens and reads the file a second time.
    if (!result.ok() || !choice.chooses() || result.notes_written != 0) return;
    // The choice is not passed to read_file_info, so the tracks are counted in full and the reason
    // is sought against all their notes.
    const std::string reason = empty_choice_reason(read_file_info(input_path), choice);
    if (reason.empty()) return;
    if (!result.warning.empty()) result.warning += "\r\n";
    result.warning += "The choice keeps no note: " + reason + ".";
}

FileInfo read_file_info(const std::string& input_path, RunObserver* observer,
                        const NoteChoice* choice) {
    InputFile input;
    if (!input.open(input_path)) {
        FileInfo info;
        info.result.fail(Status::cannot_read_input,
                         cannot_read_message(input_path, input.reason()));
        return info;
    }
    input.read_ahead(InputFile::kReadAheadBlock);
    return read_track_info(input, input.length(), input_path, observer, choice);
}

}  // namespace veltrano
