// The picked file's result on display, with its previews: the notes of the roll, the
// run they came from, the choice and the file's tracks. A preview shows the file with
// its choice before anything is written; a "Convert" replaces it with its own notes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "app/core/note_roll.h"
#include "app/core/preview.h"
#include "app/core/run_summary.h"
#include "app/core/window_host.h"
#include "converter/note_choice.h"
#include "converter/run_result.h"
#include "converter/track_info.h"

namespace veltrano {

class ShownResult {
  public:
    ShownResult(PreviewRunner& previews, WindowSystem& system)
        : previews_(previews), system_(system) {}

    // A new file: everything in, its tracks unknown until its first preview has read
    // them, which it asks for.
    void picked(const std::string& input_path);
    // Asks for the preview of `choice`; false when it is the choice already.
    bool choose(const std::string& input_path, const NoteChoice& choice);
    // True when `outcome` is of the latest request and now on display; an outcome
    // overtaken by a later request or a "Convert" is dropped.
    bool preview_done(PreviewOutcome outcome);
    // A "Convert" starts: the preview under way is overtaken, and the result on display
    // stays until the run is over. True when the run is to gather the notes itself: the
    // notes on display are not those of this very choice.
    bool converting();
    // The run that "Convert" started has ended: on success its notes are on display
    // (when `gathered`, else those on display already, read again when the counts say
    // the file changed); after a cancel the result stays, after a failure it goes.
    // Tracks still unread are asked for.
    void converted(const RunResult& run, RollNotes& notes, bool gathered,
                   const std::string& input_path);
    // The result on display goes: the roll, the summary and the table.
    void drop();

    const NoteChoice& choice() const { return choice_; }
    bool has_file_info() const { return has_info_; }
    const FileInfo& file_info() const { return info_; }
    bool preview_pending() const { return preview_pending_; }
    // The preview under way has read `fraction` (0 to 1) of what it reads.
    void preview_progress(double fraction) { preview_fraction_ = fraction; }
    // What the roll's place shows while a preview of `input` reads: "Reading big.mid:
    // 42 %", or "Applying the choice: 42 %" to the roll on display; "" when none reads.
    std::string preview_status(const std::string& input) const;
    double preview_fraction() const { return preview_pending_ ? preview_fraction_ : -1; }
    // The note of the last preview over, as preview_done_note gives it; "" once taken.
    std::string take_preview_note() { return std::exchange(preview_note_, std::string()); }
    // Shown until another file is picked or a run fails.
    bool result_shown() const { return result_shown_; }
    // Counts the results shown, so that a view sees a new one.
    std::int64_t result_serial() const { return result_serial_; }
    const RollNotes& notes() const { return notes_; }
    // mdl1.tra is there, and of this file and the choice on screen: a change undone or
    // cancelled brings it back.
    bool table_ready() const { return table_matches(choice_); }
    // The summary of the result on display of `input`, with the work files' `folder`
    // when a "Convert" wrote them; empty when none is shown.
    RunSummary summary(const std::string& input, const std::string& folder) const;

  private:
    void start_preview(const std::string& input_path, bool read_info);
    // Frees off the window's thread: a gigabyte of notes takes a while.
    void free_aside(RollNotes&& notes);
    bool table_matches(const NoteChoice& choice) const;

    PreviewRunner& previews_;
    WindowSystem& system_;
    RunResult shown_run_;  // of the notes on display: a preview's or a "Convert"'s
    RollNotes notes_;
    NoteChoice choice_;
    FileInfo info_;
    bool has_info_ = false;
    std::int64_t preview_serial_ = 0;
    std::int64_t info_serial_ = -1;  // of the request that reads the picked file's tracks
    bool preview_pending_ = false;
    double preview_fraction_ = 0;
    double preview_started_ = 0;  // WindowSystem::clock_seconds
    std::string preview_note_;
    bool result_shown_ = false;
    // The picked file's last "Convert" wrote mdl1.tra with table_choice_.
    bool table_made_ = false;
    bool table_before_run_ = false;  // table_made_ when the run under way started
    NoteChoice table_choice_;
    NoteChoice shown_choice_;  // of the notes on display
    std::int64_t result_serial_ = 0;
};

}  // namespace veltrano
