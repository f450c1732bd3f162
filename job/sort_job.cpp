#include "job/sort_job.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/file_services.h"
#include "platform/system_process.h"

namespace veltrano {

using platform::error_text;
using platform::last_error;

std::string batch_line(const std::string& record_file_path, const std::string& sorted_file_path) {
    return "sort /+6 < \"" + record_file_path + "\" > \"" + sorted_file_path + "\"";
}

std::string find_sorter(std::string& looked_in) {
    const std::string folder = platform::program_folder();
    const std::string name = std::string(kSorterName) + platform::kExecutableSuffix;
#ifdef _WIN32
    const std::string places[] = {folder + name};
#else
    const std::string places[] = {folder + name, folder + "../libexec/veltrano/" + name};
#endif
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

SortCommand table_sort(const std::string& sorter_path, const std::string& sorted_file_path) {
#ifdef _WIN32
    return {sorter_path, {kSorterName, "--go-fd", "", "--answer-fd", "", sorted_file_path}, 2, 4};
#else
    return {sorter_path, {kSorterName, "--go-fd", "", sorted_file_path}, 2};
#endif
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
};

namespace {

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
                       std::string sorted_file_path, std::string& failure) {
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
#ifdef _WIN32
    platform::File answer_read, answer_write;
    if (!platform::make_pipe(answer_read, answer_write)) {
        failure = cannot_start_sort_message(command.program, error_text(last_error()));
        return job;
    }
    if (command.answer_argument != 0 && command.answer_argument < arguments.size()) {
        arguments[command.answer_argument] = platform::handed_number(answer_write.get());
        files.answer = answer_write.get();
    }
#endif
    auto state = std::make_shared<State>();
    if (!state->child.start(command.program, arguments, files)) {
        failure = cannot_start_sort_message(command.program, error_text(last_error()));
        return job;
    }
#ifdef _WIN32
    // Only the child's copy of the write end stays open, so its end ends the waiting.
    answer_write.close();
    job.answer_ = std::move(answer_read);
#endif
    state->sorted_file_path = std::move(sorted_file_path);
    job.state_ = std::move(state);
    job.go_ = std::move(go_write);
    // Only the child's copy of the write end stays open, so its end ends the reading.
    errors_write.close();
    std::thread(watch, job.state_, std::move(errors_read)).detach();
    return job;
}

void SortJob::let_go(RecordFile&& records, RunResult& result) {
    // The sort keeps its own copy of the open file, and the lock lasts until it ends.
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!state_->done) state_->lock = records.take_lock();
    }
    if (!records.rewind() || !records.close())
        result.fail(Status::cannot_write_file,
                    cannot_write_message(records.path(), records.reason()));
#ifdef _WIN32
    if (result.ok()) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->lock.let_sort_take();
    }
#endif
    if (result.ok()) platform::send_byte(go_, 'y');
    go_.close();
#ifdef _WIN32
    // This process's lock may end with it at once (--no-wait): not before the sort
    // holds its own, or has ended.
    char held = 0;
    std::size_t got = 0;
    if (result.ok()) answer_.read(&held, 1, got);
    answer_.close();
#endif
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

RunResult SortJob::wait() {
    RunResult result;
    if (state_ == nullptr) return result;
    go_.close();  // a sort never let go ends without writing
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->ended.wait(lock, [this] { return state_->done; });
    const platform::ChildEnd end = state_->end;
    if (end.exited && end.code == 0) return result;
    if (state_->cancelled) {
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
    return sort.wait();
}

}  // namespace veltrano
