#include "job/sort_job.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/file_services.h"
#include "platform/lock_handover.h"
#include "platform/system_process.h"

namespace veltrano {

using platform::error_text;
using platform::last_error;

namespace {

// cmd.exe expands %NAME% even between quotes, and reads %% as one %.
std::string for_cmd(const std::string& path) {
    std::string out;
    for (char c : path) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

}  // namespace

std::string batch_line(const std::string& record_file_path, const std::string& sorted_file_path) {
    return "sort /+6 < \"" + for_cmd(record_file_path) + "\" > \"" + for_cmd(sorted_file_path) +
           "\"";
}

bool batch_line_can_name(const std::string& path) {
    return path.find_first_of("\"\r\n") == std::string::npos;
}

std::string find_sorter(std::string& looked_in) {
    const std::string folder = platform::program_folder();
    const std::string name = std::string(kSorterName) + platform::kExecutableSuffix;
    std::vector<std::string> places = {folder + name};
    if (platform::kInstalledHelpers != nullptr)
        places.push_back(folder + platform::kInstalledHelpers + name);
    looked_in.clear();
    for (const std::string& place : places) {
        if (platform::may_execute(place)) return place;
        looked_in += looked_in.empty() ? place : " or " + place;
    }
    return {};
}

bool check_sorted_output(const std::string& sorted_file_path, std::string& reason) {
    // What the sort's replacement will need, looked at without making anything.
    const std::string target = platform::replacement_target(sorted_file_path);
    platform::FileInfo info;
    bool ok = !target.empty() && platform::path_info(target, info);
    if (ok && info.kind == platform::FileKind::folder) {
        platform::set_last_error(EISDIR);
        ok = false;
    }
    // A pipe is refused: one without a reader would hold the sort for good. Its open
    // says why, and makes nothing.
    if (ok && info.kind == platform::FileKind::pipe)
        ok = platform::open_for_writing(target).valid();
    if (ok && info.kind != platform::FileKind::missing) ok = platform::may_write(target);
    if (ok &&
        (info.kind == platform::FileKind::missing || info.kind == platform::FileKind::regular))
        ok = platform::may_write(platform::folder_of(target));
    if (!ok) reason = error_text(last_error());
    return ok;
}

SortCommand table_sort(const std::string& sorter_path, const std::string& sorted_file_path,
                       bool with_cells) {
    SortCommand command{sorter_path, {kSorterName, "--go-fd", ""}, 2};
    if (with_cells) {
        command.arguments.insert(command.arguments.end(), {"--cells-fd", ""});
        command.cells_argument = command.arguments.size() - 1;
    }
    const std::vector<std::string> handover = platform::LockHandover::sort_arguments();
    command.arguments.insert(command.arguments.end(), handover.begin(), handover.end());
    if (!handover.empty()) command.answer_argument = command.arguments.size() - 1;
    command.arguments.push_back(sorted_file_path);
    return command;
}

struct SortJob::State {
    platform::ChildProcess child;
    std::string sorted_file_path;
    std::mutex mutex;
    std::condition_variable ended;
    bool exited = false;  // not reaped yet, but no longer to be stopped
    bool done = false;
    bool cancelled = false;
    platform::ChildEnd end;
    std::string errors;       // what the sort said on its standard error
    platform::FileLock lock;  // given up once the sort has ended
    // The table as it was when the sort was told to go, and whether another took its
    // place before the sort ended: looked at before the lock goes, so that no later
    // run's table can be taken for this one's.
    bool told_to_go = false;
    platform::FileInfo table_before;
    bool replaced = false;
    SortJob::WithTable batch;  // the sort's once it was told to go
};

namespace {

bool ended_by_interrupt(const platform::ChildEnd& end) {
    return !end.exited && (end.code == SIGINT || end.code == SIGTERM);
}

bool same_file(const platform::FileInfo& a, const platform::FileInfo& b) {
    return a.kind == b.kind && a.device == b.device && a.inode == b.inode &&
           a.modified_ns == b.modified_ns && a.size_bytes == b.size_bytes;
}

// Reads what the sort says until it closes its standard error, then reaps it.
void watch(const std::shared_ptr<SortJob::State>& state, platform::File errors_pipe) {
    std::string errors;
    char buffer[512];
    std::size_t got = 0;
    while (errors_pipe.read(buffer, sizeof buffer, got) && got > 0) {
        if (errors.size() < 4096) errors.append(buffer, got);
    }
    errors_pipe.close();
    // Seen ended but left unreaped, so that a cancel never stops another process that
    // took its number.
    state->child.await_end();
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->exited = true;
    }
    const platform::ChildEnd end = state->child.wait();
    std::lock_guard<std::mutex> lock(state->mutex);
    // A sort killed right after its rename has done its work.
    if (state->told_to_go && !end.exited) {
        platform::FileInfo now;
        state->replaced = platform::path_info(state->sorted_file_path, now) &&
                          now.kind == platform::FileKind::regular &&
                          !same_file(now, state->table_before);
    }
    // What a killed sort left undone with mdl.bat: in place beside the new table, else
    // gone, as the sort itself would have left it.
    if (state->told_to_go && !state->batch.temp.empty() && !(end.exited && end.code == 0)) {
        platform::FileInfo left;
        if (platform::path_info(state->batch.temp, left) &&
            left.kind != platform::FileKind::missing) {
            if (!state->replaced || !platform::rename_over(state->batch.temp, state->batch.target))
                platform::remove_file(state->batch.temp);
        }
    }
    state->lock.release();
    state->errors = std::move(errors);
    state->end = end;
    state->done = true;
    state->ended.notify_all();
}

std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

}  // namespace

SortJob SortJob::start(const SortCommand& command, const RecordFile& records,
                       std::string sorted_file_path, std::string& failure,
                       platform::NativeHandle cells) {
    SortJob job;
    platform::File errors_read, errors_write, go_read, go_write;
    if (!platform::make_pipe(errors_read, errors_write) ||
        !platform::make_pipe(go_read, go_write)) {
        failure = cannot_start_sort_message(command.program, error_text(last_error()));
        return job;
    }
    std::vector<std::string> arguments = command.arguments;
    if (command.go_argument < arguments.size())
        arguments[command.go_argument] = platform::handed_number(go_read.get());
    platform::ChildFiles files{records.file().get(), errors_write.get(), go_read.get()};
    if (command.cells_argument != 0 && command.cells_argument < arguments.size() &&
        cells != platform::kNoHandle) {
        arguments[command.cells_argument] = platform::shared_number(cells);
        files.shared = cells;
    }
    platform::LockHandover handover;
    if (!handover.prepare(arguments, command.answer_argument, files)) {
        failure = cannot_start_sort_message(command.program, error_text(last_error()));
        return job;
    }
    auto state = std::make_shared<State>();
    if (!state->child.start(command.program, arguments, files)) {
        failure = cannot_start_sort_message(command.program, error_text(last_error()));
        return job;
    }
    handover.started();
    job.handover_ = std::move(handover);
    state->sorted_file_path = std::move(sorted_file_path);
    job.state_ = std::move(state);
    job.go_ = std::move(go_write);
    // Only the child's copy of the write end stays open, so its end ends the reading.
    errors_write.close();
    try {
        std::thread(watch, job.state_, std::move(errors_read)).detach();
    } catch (const std::system_error& error) {
        // No memory for the thread's stack: the sort, never told to go, ends at once.
        job.go_.close();
        job.state_->child.wait();
        failure = cannot_start_sort_message(command.program, error_text(error.code().value()));
        return SortJob();
    }
    return job;
}

void SortJob::let_go(RecordFile&& records, RunResult& result, WithTable batch, bool listed) {
    // The sort keeps its own copy of the open file, and the lock lasts until it ends.
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!state_->done) state_->lock = records.take_lock();
    }
    if (!records.rewind() || !records.close())
        result.fail(Status::cannot_write_file,
                    cannot_write_message(records.path(), records.reason()));
    if (result.ok()) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        handover_.let_sort_take(state_->lock);
    }
    if (result.ok()) {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            if (!platform::path_info(state_->sorted_file_path, state_->table_before))
                state_->table_before = {};
            state_->told_to_go = true;
            state_->batch = batch;
        }
        std::string go = listed ? "c" : "y";
        if (!batch.temp.empty()) go += batch.temp + '\0' + batch.target + '\0';
        if (!platform::send_bytes(go_, go.data(), go.size())) {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->told_to_go = false;
        }
    }
    go_.close();
    // Never told to go whole, the sort writes nothing: the batch stays as it was.
    bool told = false;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        told = state_->told_to_go;
    }
    if (!told && !batch.temp.empty()) platform::remove_file(batch.temp);
    // This process's lock may end with it at once (--no-wait).
    handover_.await_sort_lock(result.ok());
}

bool SortJob::finished() const {
    if (state_ == nullptr) return true;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->done;
}

bool SortJob::wait_for(std::chrono::milliseconds timeout) const {
    if (state_ == nullptr) return true;
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->ended.wait_for(lock, timeout, [this] { return state_->done; });
}

void SortJob::cancel() {
    go_.close();
    if (state_ == nullptr) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->exited) return;
    // The sorter removes its unfinished table and ends; the old one stays.
    state_->child.stop();
    state_->cancelled = true;
}

RunResult SortJob::wait(const std::function<bool()>& cancel_requested) {
    RunResult result;
    if (state_ == nullptr) return result;
    go_.close();  // a sort never let go ends without writing
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->ended.wait(lock, [this] { return state_->done; });
    const platform::ChildEnd end = state_->end;
    // Once the new table is in place the run has succeeded, however the sort ended.
    if ((end.exited && end.code == 0) || (!end.exited && state_->replaced)) return result;
    // Cancelled: the earlier table stands. A sort that the run's own interrupt ended
    // (Ctrl+C reaches the whole process group) was cancelled with it.
    if (state_->cancelled || (ended_by_interrupt(end) && cancel_requested && cancel_requested())) {
        result.fail(Status::cancelled, kMsgCancelled);
        return result;
    }
    // Our sorter says the whole message itself; another sort only why.
    const std::string said = first_line(state_->errors);
    if (said.rfind(kMsgCannotWrite, 0) == 0 || said.rfind(kMsgCannotRead, 0) == 0) {
        result.fail(Status::cannot_write_file, said);
        return result;
    }
    std::string reason = said;
    if (reason.empty()) {
        reason = !end.exited ? std::string("sort killed by signal ") + std::to_string(end.code)
                             : "sort ended with status " + std::to_string(end.code);
    }
    result.fail(Status::cannot_write_file, cannot_write_message(state_->sorted_file_path, reason));
    return result;
}

RunResult wait_unless_cancelled(SortJob& sort, bool (*cancel_requested)()) {
    constexpr std::chrono::milliseconds kLookEvery{2};
    while (!sort.wait_for(kLookEvery)) {
        if (cancel_requested()) {
            sort.cancel();
            break;
        }
    }
    return sort.wait(cancel_requested);
}

}  // namespace veltrano
