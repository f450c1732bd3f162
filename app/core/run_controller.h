// The runs the window starts, one at a time on its lane: a conversion, a listing, and
// the wait for the sort a conversion left running. While one goes on the window is busy.
#pragma once

#include <functional>
#include <string>

#include "app/core/note_roll.h"
#include "app/core/window_host.h"
#include "converter/note_choice.h"
#include "converter/run_result.h"
#include "job/run_context.h"
#include "job/sort_job.h"

namespace veltrano {

class RunController {
  public:
    // `handed_back` follows every `done`, on the window's thread.
    RunController(WorkLane& lane, WindowSystem& system, std::function<void()> handed_back)
        : lane_(lane), system_(system), handed_back_(std::move(handed_back)) {}

    // The table sort the runs start; "" (the default) finds ours beside the program.
    void set_sorter_path(std::string path) { sorter_path_ = std::move(path); }
    // A run, a listing or a wait for the sort goes on.
    bool busy() const { return busy_; }
    // How the last conversion ended; success before the first.
    const RunResult& last_run() const { return last_run_; }

    // Converts `context` with `choice`; `done` gets its notes when it is to `gather`
    // them, finished, or none after a failure (last_run() says which). The sort it
    // starts is waited for by the next.
    bool convert(const RunContext& context, const NoteChoice& choice, bool gather,
                 std::function<void(RollNotes& notes)> done);
    // Lists the events of `context`'s input; `done` gets how it ended.
    bool list(const RunContext& context, const NoteChoice& choice,
              std::function<void(const RunResult& listed)> done);
    // `done` gets how the sort of the last conversion ended: at once when it has,
    // else once it has, off the window's thread. A cancel stops the sort.
    void when_sorted(std::function<void(const RunResult& sorted)> done);
    // The run under way is to stop; its `done` still comes.
    void cancel();

  private:
    // Starts `work` off the window's thread, unless a run goes on already.
    bool start(WorkLane::Work work, std::function<void()> done);

    WorkLane& lane_;
    WindowSystem& system_;
    std::function<void()> handed_back_;
    std::string sorter_path_;
    RunResult last_run_;
    SortJob sort_;  // of the last successful conversion
    bool busy_ = false;
};

}  // namespace veltrano
