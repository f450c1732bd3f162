// Processes on Linux: POSIX, with pipe2 and /proc/self/exe.
#include "platform/system_process.h"

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

// Starts and follows child processes through posix_spawn, and wraps the descriptor, signal and
// glibc calls the rest of the program needs. A start copies the caller's descriptors to high
// numbers, queues their placement at the child's fixed low numbers in a SpawnSetUp, then spawns
// and keeps the process number in pid_. That number is the only state of a child: await_end() and
// stop() use it, and wait() reaps the child and sets it back to 0. Failures are left in errno,
// also where a call returns its error instead.
extern char** environ;

namespace veltrano::platform {
namespace {

// Fixed numbers, so the text from handed_number() can go into the arguments before the child
// exists.
constexpr int kHandedDescriptor = 3;
constexpr int kSharedDescriptor = 4;  // shared_number() names it

// A copy above the child's descriptors 0 to 4, so that placing them cannot overwrite
// one of them before it is placed itself.
File high_copy(int fd) {
    // Takes the lowest free number from 5 up. The copy closes on exec, while the duplicate that
    // dup2 makes in the child stays open.
    File copy(fcntl(fd, F_DUPFD_CLOEXEC, kSharedDescriptor + 1));
    // Asked for a number at or above the limit, the call says EINVAL: the limit is why.
    if (!copy.valid() && errno == EINVAL) errno = EMFILE;
    return copy;
}

// The file actions and attributes of one start, each call's error kept: the first
// that fails is the start's reason. The child starts with no signal blocked and the
// signals that end a program at their defaults, whatever thread starts it.
struct SpawnSetUp {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool have_actions = false;
    bool have_attributes = false;
    int error = 0;

    SpawnSetUp() {
        error = posix_spawn_file_actions_init(&actions);
        have_actions = error == 0;
        if (error == 0) error = posix_spawnattr_init(&attributes);
        // Taken before the later calls can set error, so the destructor frees exactly what was
        // initialised.
        have_attributes = have_actions && error == 0;
        sigset_t none;
        sigset_t ending;
        sigemptyset(&none);
        sigemptyset(&ending);
        for (const int signal : {SIGINT, SIGTERM, SIGPIPE, SIGHUP})
            sigaddset(&ending, signal);
        if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &none);
        // Exec resets caught signals but keeps ignored ones ignored, so a parent that ignores
        // SIGINT would otherwise pass that on.
        if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &ending);
        // Without these flags the mask and the defaults set above are stored but not applied.
        if (error == 0)
            error = posix_spawnattr_setflags(&attributes,
                                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetUp() {
        if (have_attributes) posix_spawnattr_destroy(&attributes);
        if (have_actions) posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetUp(const SpawnSetUp&) = delete;
    SpawnSetUp& operator=(const SpawnSetUp&) = delete;

    int give(int fd, int number) { return posix_spawn_file_actions_adddup2(&actions, fd, number); }
};

}  // namespace

bool make_pipe(File& read_end, File& write_end) {
    int ends[2];
    // The close-on-exec flag is set as the pipe is made, leaving no moment in which another
    // thread's child could inherit an end.
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    read_end.reset(ends[0]);
    write_end.reset(ends[1]);
    return true;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, 0)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    // Moving an object onto itself keeps its number: the exchange reads it before the assignment
    // puts it back.
    pid_ = std::exchange(other.pid_, 0);
    return *this;
}

ChildProcess::~ChildProcess() = default;

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                         const ChildFiles& files) {
    // With input 7 and errors 0, placing them directly would put 7 on 0 before errors reached 2.
    // The copies, all at 5 or above, are out of the way.
    const File input = high_copy(files.input);
    const File errors = high_copy(files.errors);
    const File handed = files.handed == kNoHandle ? File() : high_copy(files.handed);
    const File shared = files.shared == kNoHandle ? File() : high_copy(files.shared);
    if (!input.valid() || !errors.valid() || (files.handed != kNoHandle && !handed.valid()) ||
        (files.shared != kNoHandle && !shared.valid()))
        return false;
    // argv needs writable characters, so it points into these copies; strings must not change
    // until the spawn has returned.
    std::vector<std::string> strings = arguments;
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    SpawnSetUp set_up;
    int error = set_up.error;
    if (error == 0) error = set_up.give(input.get(), STDIN_FILENO);
    if (error == 0)
        error = posix_spawn_file_actions_addopen(&set_up.actions, STDOUT_FILENO, "/dev/null",
                                                 O_WRONLY, 0);
    if (error == 0) error = set_up.give(errors.get(), STDERR_FILENO);
    if (error == 0 && handed.valid()) error = set_up.give(handed.get(), kHandedDescriptor);
    if (error == 0 && shared.valid()) error = set_up.give(shared.get(), kSharedDescriptor);
    pid_t pid = 0;
    if (error == 0)
        error = posix_spawn(&pid, program.c_str(), &set_up.actions, &set_up.attributes, argv.data(),
                            environ);
    if (error != 0) {
        // The spawn functions return their error number rather than setting errno.
        errno = error;
        return false;
    }
    pid_ = pid;
    return true;
}

bool ChildProcess::started() const {
    return pid_ > 0;
}

void ChildProcess::await_end() {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

void ChildProcess::stop() {
    // The guard matters: kill with 0 would signal this program's whole process group.
    if (pid_ > 0) kill(pid_, SIGTERM);
}

ChildEnd ChildProcess::wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
    // A child ended by SIGTERM gives {false, 15}; one that exits with 2 gives {true, 2}.
    if (WIFSIGNALED(status)) return {false, WTERMSIG(status)};
    return {true, WEXITSTATUS(status)};
}

std::string handed_number(NativeHandle) {
    return std::to_string(kHandedDescriptor);
}

std::string shared_number(NativeHandle) {
    return std::to_string(kSharedDescriptor);
}

NativeHandle handle_from_number(const std::string& number) {
    char* end = nullptr;
    const long fd = std::strtol(number.c_str(), &end, 10);
    // Empty text would parse as 0 and name standard input, hence its own test. "3x" fails at the
    // x, and an overflowing number comes back as LONG_MAX, above the range.
    if (number.empty() || *end != '\0' || fd < 0 || fd > 1024) return kNoHandle;
    return static_cast<int>(fd);
}

bool send_bytes(const File& pipe, const char* data, std::size_t size) {
    // A reader that ended has closed its end; the write must then fail with EPIPE,
    // not end this program.
    sigset_t pipe_signal;
    sigset_t before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // Blocks it for this thread only, where a failed write raises it; it then stays pending
    // instead of ending the program.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    sigset_t pending;
    sigpending(&pending);
    // One that was pending before is not ours to take, so it is left for whoever unblocks it.
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    ssize_t written = 0;
    std::size_t sent = 0;
    // A pipe may accept only part of the bytes, so the loop goes on from sent. With size 0 nothing
    // is written and the result is true.
    while (sent < size) {
        written = ::write(pipe.get(), data + sent, size - sent);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        sent += static_cast<std::size_t>(written);
    }
    // Kept because the clean-up calls below can overwrite errno.
    const int error = errno;
    // Take back the SIGPIPE this write raised, so that it does not arrive once unblocked.
    if (written < 0 && error == EPIPE && !was_pending) {
        // A zero timeout makes this a poll: it returns at once if no signal is there.
        const timespec no_wait{0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    // Must follow the removal above, or the pending SIGPIPE would be delivered here.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return sent == size;
}

std::string program_path() {
    char buffer[PATH_MAX];
    const ssize_t size = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (size <= 0) return {};
    // readlink adds no terminating NUL, so the length comes from its result.
    return std::string(buffer, static_cast<std::size_t>(size));
}

void set_environment_default(const char* name, const char* value) {
    // The 0 means no overwriting; a variable set to an empty value counts as set.
    setenv(name, value, 0);
}

void return_free_memory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void map_large_blocks_apart() {
#ifdef __GLIBC__
    // Setting the threshold by hand also turns off glibc's own raising of it.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

std::string working_folder() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) return {};
    return buffer;
}

NativeHandle standard_handle(StandardStream stream) {
    switch (stream) {
        case StandardStream::input:
            return STDIN_FILENO;
        case StandardStream::output:
            return STDOUT_FILENO;
        case StandardStream::error:
            break;
    }
    return STDERR_FILENO;
}

bool is_console(StandardStream stream) {
    return isatty(standard_handle(stream)) == 1;
}

void prepare_standard_streams() {
    // Goes upwards because open takes the lowest free number: with 0 open and 1 closed, it gives
    // 1.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDWR) != fd) return;
    }
}

std::string line_clearer() {
    return "\r\033[K";
}

void write_text(StandardStream stream, const std::string& text) {
    std::FILE* file = stream == StandardStream::output ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), file);
    // Text without a newline, such as a progress line, would otherwise wait in the buffer.
    std::fflush(file);
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void ignore_file_size_signal() {
    // An ignored signal stays ignored across exec, and start() does not reset this one, so
    // children inherit it.
    signal(SIGXFSZ, SIG_IGN);
}

void keep_threads_small(std::size_t stack_bytes) {
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    // A size below the system's minimum is refused; the default stack then stays, with the single
    // heap already in force.
    if (pthread_attr_setstacksize(&attributes, stack_bytes) == 0)
        pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
#else
    (void)stack_bytes;
#endif
}

}  // namespace veltrano::platform
