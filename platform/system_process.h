// The system's processes and the program's own place, for POSIX and Win32: pipes, a
// child started with the files it is handed (the sort step), the program's path, the
// console and the standard streams, and the arguments as UTF-8.
#pragma once

#include <string>
#include <vector>

#include "platform/system_file.h"

namespace veltrano::platform {

// kInstalledHelpers: where the package puts the programs that only our programs start,
// from the program's folder; Windows keeps them beside it.
#ifdef _WIN32
inline constexpr const char* kExecutableSuffix = ".exe";
inline constexpr const char* kInstalledHelpers = nullptr;
#else
inline constexpr const char* kExecutableSuffix = "";
inline constexpr const char* kInstalledHelpers = "../libexec/veltrano/";
#endif

// Neither end is handed to a child unless it is named in ChildFiles. False sets last_error().
bool make_pipe(File& read_end, File& write_end);

// What a child gets: `input` as its standard input, `errors` as its standard error,
// and `handed`, which it finds by the number handed_number() gives. Its standard
// output goes nowhere.
struct ChildFiles {
    NativeHandle input = kNoHandle;
    NativeHandle errors = kNoHandle;
    NativeHandle handed = kNoHandle;
    // Shared memory (platform/shared_memory.h), found by shared_number().
    NativeHandle shared = kNoHandle;
#ifdef _WIN32
    // A second handle found the same way (the sort's answer that it holds its lock).
    NativeHandle answer = kNoHandle;
#endif
};

struct ChildEnd {
    bool exited = true;  // false: ended by a signal
    int code = 0;        // the exit status, or the signal's number
};

// A started child process; wait() reaps it. Dropped unwaited it is not killed.
class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();

    // Starts `program` (a full path) with `arguments`, argv[0] included, in the
    // environment of this process, with no window, no signal blocked and the ending
    // signals at their defaults. False sets last_error(): the first set-up call that
    // failed, or the start itself.
    bool start(const std::string& program, const std::vector<std::string>& arguments,
               const ChildFiles& files);
    bool started() const;
    // Blocks until the child has ended, leaving it unreaped: its number stays its own
    // until wait(), so that stop() meanwhile never reaches another process.
    void await_end();
    // Asks the child to end: SIGTERM, which our sorter takes to remove what it wrote;
    // on Windows TerminateProcess, after which wait() tells SIGTERM as well. Only
    // before wait() has returned.
    void stop();
    // Blocks until the child has ended; once only.
    ChildEnd wait();

  private:
#ifdef _WIN32
    void* process_ = nullptr;
    bool stopped_ = false;  // TerminateProcess ended it
#else
    int pid_ = 0;
#endif
};

// The number under which a child finds ChildFiles::handed: descriptor 3 on POSIX,
// the inherited handle's value on Windows.
std::string handed_number(NativeHandle handed);
// The number under which a child finds ChildFiles::shared: descriptor 4 on POSIX, the
// inherited handle's value on Windows.
std::string shared_number(NativeHandle shared);
// The child's side: the handle a number from handed_number() names; kNoHandle when
// the text is no such number.
NativeHandle handle_from_number(const std::string& number);

// Writes bytes into a pipe whose reader may have gone: a gone reader fails it with
// EPIPE instead of ending this program with a signal.
bool send_bytes(const File& pipe, const char* data, std::size_t size);
inline bool send_byte(const File& pipe, char byte) {
    return send_bytes(pipe, &byte, 1);
}

// The running program's file, or "" when the system cannot tell.
std::string program_path();
// The current working folder, or "" when it cannot be found.
std::string working_folder();
// Sets this process's environment variable `name` to `value` unless it is set already,
// so that a user's own setting wins; for libraries that read it when they start.
void set_environment_default(const char* name, const char* value);
// Gives the memory freed lately back to the system where the allocator would keep it,
// after a gigabyte of notes has gone: glibc keeps freed heap pages.
void return_free_memory();
// From now on every block of 128 KiB or more gets pages of its own, which go back to the
// system when it is freed: glibc would raise that size as such blocks are freed and keep
// the later ones in its heap, where a large file's notes, gathered and then packed,
// would leave the window holding both.
void map_large_blocks_apart();
#ifdef _WIN32
// The roots of the drives that exist ("C:\\", "Z:\\"), in letter order.
std::vector<std::string> drive_roots();
#endif

enum class StandardStream { input, output, error };
NativeHandle standard_handle(StandardStream stream);
// Whether the stream is a terminal or a console window, that a progress bar may use.
bool is_console(StandardStream stream);
// For a command-line program's start: on POSIX a closed standard descriptor is opened
// on /dev/null (else the next file opened would take its number); on Windows the
// console shows UTF-8 and the standard streams are binary.
void prepare_standard_streams();
// The program's arguments as UTF-8: on Windows from the wide command line, so that
// names outside the code page survive, split by split_command_line, with "/?" taken
// as --help and patterns outside quotes ("*.mid") expanded to the names they match;
// elsewhere argv as it is.
std::vector<std::string> program_arguments(int argc, char** argv);
// What takes the cursor back to the start of its line and blanks the line: an escape
// sequence where the terminal takes one, else blanks as wide as the console.
std::string line_clearer();
// `text`, whole, on a standard stream: on a Windows console as UTF-16 (WriteConsoleW),
// which shows every name whatever the console's code page; elsewhere its bytes.
void write_text(StandardStream stream, const std::string& text);
#ifdef _WIN32
// For a window program, that has no console of its own: `text` on the standard stream
// it was given, else on the console it was started from (as UTF-16 where it is a
// console). False when it has neither, as when started from the desktop.
bool write_to_stream_or_console(StandardStream stream, const std::string& text);
#endif
// A file-size limit makes a write fail with its reason instead of ending the program.
void ignore_file_size_signal();
// Threads started from now on get small stacks, and all threads share one heap: what a
// program's few worker threads would otherwise reserve of the address space (a stack of
// 8 MiB and a heap of 64 MiB each) stays free for its data under a limit. Call it before
// the first thread starts.
void keep_threads_small(std::size_t stack_bytes);

}  // namespace veltrano::platform
