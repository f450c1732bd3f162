#include "sort_job.h"

#include "file_services.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace veltrano {

std::string batch_line(const std::string& record_file_path, const std::string& sorted_file_path) {
    return "sort /+6 < \"" + record_file_path + "\" > \"" + sorted_file_path + "\"";
}

namespace {

bool is_executable_file(const std::string& path) {
    return platform::is_regular_file(path) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string find_sorter(std::string& looked_in) {
    const std::string folder = platform::program_folder();
    const std::string places[] = {folder + kSorterName,
                                  folder + "../libexec/veltrano/" + kSorterName};
    looked_in.clear();
    for (const std::string& place : places) {
        if (is_executable_file(place)) return place;
        looked_in += looked_in.empty() ? place : " or " + place;
    }
    return {};
}

bool check_sorted_output(const std::string& sorted_file_path, std::string& reason) {
    FileDescriptor output(::open(sorted_file_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!output.valid()) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

SortCommand table_sort(const std::string& sorter_path, const std::string& sorted_file_path) {
    return {sorter_path, {kSorterName, "--go-fd", "3", sorted_file_path}};
}

struct SortJob::State {
    pid_t pid = 0;
    std::string sorted_file_path;
    std::mutex mutex;
    std::condition_variable ended;
    bool exited = false;  // the pid is not reaped yet, but may no longer be signalled
    bool done = false;
    bool cancelled = false;
    int wait_status = 0;
    std::string errors;  // what the sort said on its standard error
};

namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Reads what the sort says until it closes its standard error, then reaps it.
void watch(const std::shared_ptr<SortJob::State>& state, int errors_fd) {
    std::string errors;
    char buffer[512];
    for (;;) {
        const ssize_t got = read(errors_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (errors.size() < 4096) errors.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(errors_fd);
    // Seen ended but left unreaped, so that a cancel never signals a reused pid.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(state->pid), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->exited = true;
    }
    int status = 0;
    while (waitpid(state->pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    state->errors = std::move(errors);
    state->wait_status = status;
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

namespace {

// A copy at 10 or above, so that placing the child's descriptors 0 to 3 cannot
// overwrite one of them before it is placed itself.
FileDescriptor high_copy(int fd) {
    return FileDescriptor(fcntl(fd, F_DUPFD_CLOEXEC, 10));
}

// A sort that ended before it was told to go has closed its end of the pipe; the
// write must then fail with EPIPE, not end this program. Its wait says why it ended.
void write_without_sigpipe(int fd, char byte) {
    sigset_t pipe_signal;
    sigset_t before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    sigset_t pending;
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    ssize_t written;
    do {
        written = ::write(fd, &byte, 1);
    } while (written < 0 && errno == EINTR);
    // Take back the SIGPIPE this write raised, so that it does not arrive once unblocked.
    if (written < 0 && errno == EPIPE && !was_pending) {
        const timespec no_wait{0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

SortJob SortJob::start(const SortCommand& command, const RecordFile& records,
                       std::string sorted_file_path, std::string& failure) {
    SortJob job;
    int errors[2];
    int go[2];
    if (pipe2(errors, O_CLOEXEC) != 0) {
        failure = cannot_start_sort_message(command.program, std::strerror(errno));
        return job;
    }
    FileDescriptor errors_read(errors[0]);
    FileDescriptor errors_write = high_copy(errors[1]);
    ::close(errors[1]);
    if (pipe2(go, O_CLOEXEC) != 0) {
        failure = cannot_start_sort_message(command.program, std::strerror(errno));
        return job;
    }
    FileDescriptor go_write(go[1]);
    FileDescriptor go_read = high_copy(go[0]);
    ::close(go[0]);
    FileDescriptor record_copy = high_copy(records.fd());
    if (!errors_write.valid() || !go_read.valid() || !record_copy.valid()) {
        failure = cannot_start_sort_message(command.program, std::strerror(errno));
        return job;
    }
    std::vector<std::string> arguments = command.arguments;
    std::vector<char*> argv = pointers(arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, record_copy.get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors_write.get(), STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, go_read.get(), 3);
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, command.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        failure = cannot_start_sort_message(command.program, std::strerror(error));
        return job;
    }
    job.state_ = std::make_shared<State>();
    job.state_->pid = pid;
    job.state_->sorted_file_path = std::move(sorted_file_path);
    job.go_ = std::move(go_write);
    std::thread(watch, job.state_, errors_read.release()).detach();
    return job;
}

void SortJob::let_go(RecordFile&& records, RunResult& result) {
    // The sort keeps its own descriptor, and the lock with it.
    if (!records.rewind() || !records.close())
        result.fail(Status::cannot_write_file,
                    cannot_write_message(records.path(), records.reason()));
    if (result.ok()) write_without_sigpipe(go_.get(), 'y');
    go_.close();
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
    kill(state_->pid, SIGTERM);
    state_->cancelled = true;
}

RunResult SortJob::wait() {
    RunResult result;
    if (state_ == nullptr) return result;
    go_.close();  // a sort never let go ends without writing
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->ended.wait(lock, [this] { return state_->done; });
    const int status = state_->wait_status;
    if (state_->cancelled && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        result.fail(Status::cancelled, kMsgCancelled);
        return result;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return result;
    // Our sorter says the whole message itself; another sort only why.
    const std::string said = first_line(state_->errors);
    if (said.rfind(kMsgCannotWrite, 0) == 0 || said.rfind(kMsgCannotRead, 0) == 0) {
        result.fail(Status::cannot_write_file, said);
        return result;
    }
    std::string reason = said;
    if (reason.empty()) {
        reason = WIFSIGNALED(status)
                     ? std::string("sort killed by signal ") + std::to_string(WTERMSIG(status))
                     : "sort ended with status " + std::to_string(WEXITSTATUS(status));
    }
    result.fail(Status::cannot_write_file, cannot_write_message(state_->sorted_file_path, reason));
    return result;
}

}  // namespace veltrano
