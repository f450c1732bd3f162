// The sort step at the end of a run: the batch line, and the sort process that turns
// RES_FILE.TXT into mdl1.tra, owned by a SortJob from its start until it is reaped.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "converter/run_result.h"
#include "job/run_files.h"
#include "platform/lock_handover.h"
#include "platform/system_file.h"

namespace veltrano {

// The one line of mdl.bat, without its line end; each % doubled, as cmd.exe reads it.
std::string batch_line(const std::string& record_file_path, const std::string& sorted_file_path);
// False for a path that no quoting names safely in that line: one that holds ", CR or LF.
bool batch_line_can_name(const std::string& path);

inline constexpr const char* kSorterName = "veltrano-sort";

// Our table sort, looked for beside the running program and then (not on Windows) in
// ../libexec/veltrano, never on PATH. "" when neither holds an executable one;
// `looked_in` then names the places.
std::string find_sorter(std::string& looked_in);

// False with `reason` set when the sort could not write `sorted_file_path`: a link
// that leads nowhere, a folder or pipe, a file or folder this user may not write.
// Nothing is made or changed.
bool check_sorted_output(const std::string& sorted_file_path, std::string& reason);

// How the sort is started: the program by its full path and its arguments, argv[0]
// included. It reads the record file on its standard input.
struct SortCommand {
    std::string program;
    std::vector<std::string> arguments;
    // The argument that names the go pipe, filled in when the sort starts.
    std::size_t go_argument = 0;
    // The argument that names the pipe on which the sort says it holds its lock; 0
    // where the sort inherits the lock (platform/lock_handover.h).
    std::size_t answer_argument = 0;
    // The argument that names the shared list of the records' cells (SharedCellList),
    // filled in when the sort starts; 0 for none.
    std::size_t cells_argument = 0;
};

// `veltrano-sort --go-fd N PATH`: the table order of mdl1.tra, written beside it and
// renamed over it once whole; it starts reading only when told to go on the handed
// descriptor or handle N, filled in when the sort starts. The go is the byte 'y', then
// optionally the hidden name of a file to put in place with the table and its target,
// each ended by a zero byte. On Windows also
// `--answer-fd M`: the sort then takes the record file's lock of its own and says so on M.
// `with_cells` adds `--cells-fd C`: shared memory in which the run lists its records'
// cells (SharedCellList); a go that starts with 'c' instead of 'y' says that the list
// describes the record file whole, and the sort then writes the table from it.
SortCommand table_sort(const std::string& sorter_path, const std::string& sorted_file_path,
                       bool with_cells = false);

// A sort process, started when a run starts so that its start-up costs the run
// nothing, and let go when the run has succeeded. It is reaped whatever the owner
// does: a thread of its own waits for it, so it never lingers as a zombie, also when
// the job is dropped unwaited. Dropped before it was let go, it ends without writing.
class SortJob {
  public:
    SortJob() = default;
    SortJob(SortJob&&) noexcept = default;
    SortJob& operator=(SortJob&&) noexcept = default;
    ~SortJob() = default;

    // Starts `command` with the locked record file as its standard input: the sort
    // holds the lock from now until it ends. On failure `failure` says why (status 12)
    // and no job is started.
    // `cells` (with a command that names it) is handed to the sort at its start.
    static SortJob start(const SortCommand& command, const RecordFile& records,
                         std::string sorted_file_path, std::string& failure,
                         platform::NativeHandle cells = platform::kNoHandle);

    // A whole file under its hidden name (OutputFile::close_unplaced) that the sort puts
    // in its target's place right after the table: mdl.bat.
    struct WithTable {
        std::string temp;
        std::string target;
    };

    // The run is over and succeeded: the record file goes to the sort, which reads it
    // from its start. This process's copy is closed; a failing close fails `result`.
    // From the go on `batch` is the sort's to put in place or remove; a run that fails
    // before removes it. `listed`: the cells the sort was handed describe the record
    // file whole.
    void let_go(RecordFile&& records, RunResult& result, WithTable batch = {}, bool listed = false);

    bool started() const { return state_ != nullptr; }
    // True once the process has ended (or none was started).
    bool finished() const;
    // True once the process has ended, waiting at most `timeout` for it.
    bool wait_for(std::chrono::milliseconds timeout) const;
    // Stops the sort: one not yet let go ends at once, one that sorts removes what it
    // wrote and ends, and the earlier table stays. A sort that ended already stays
    // as it ended. wait() then gives status 13.
    void cancel();
    // Blocks until the sort has ended. Success once the new table took the old one's
    // place, also when the sort was killed right after; status 13 when the earlier
    // table stands after a cancel, or after an interrupt that ended the sort while
    // `cancel_requested` says the run was interrupted too; else status 11 with the
    // sorted file's path and the reason. No sort at all gives success.
    RunResult wait(const std::function<bool()>& cancel_requested = {});

    struct State;  // shared with the thread that reaps the sort

  private:
    std::shared_ptr<State> state_;
    platform::File go_;  // closed unwritten, it tells the sort to end without writing
    platform::LockHandover handover_;
};

// Waits for `sort` to end, stopping it when `cancel_requested` turns true first (it is
// asked every few milliseconds).
RunResult wait_unless_cancelled(SortJob& sort, bool (*cancel_requested)());

}  // namespace veltrano
