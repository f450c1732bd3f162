#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/command_line.h"
#include "platform/file_services.h"
#include "platform/system_process.h"
#include "platform/win32_text.h"

namespace veltrano::platform {
namespace {

// Call it directly after the failed call, before anything else can replace the thread's last
// error.
bool fail() {
    set_last_error(from_windows_error(GetLastError()));
    return false;
}

// One argument as the C runtime's parser reads it back: quoted when it holds a blank
// or a quote, backslashes doubled only where a quote follows them.
void append_argument(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) line += L' ';
    // An empty argument must be quoted too, or it would vanish from the line and shift those after
    // it.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three: two that read back as one, and one that
        // escapes the quote. Before any other character the count stays as it was.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // The closing quote follows these, so a blank-holding folder that ends in one backslash gets
    // two; a single one would escape that quote.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// CreateProcessW takes no \\?\ path, and Wine and older Windows start no program
// past MAX_PATH by its long name: such a program starts by its short name, where the
// volume keeps short names.
std::wstring program_path_for_start(const std::string& program) {
    const std::wstring path = wide_path(program);
    if (path.rfind(L"\\\\?\\", 0) != 0) return path;
    const DWORD length = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (length == 0) return path;
    std::wstring short_path(length, L'\0');
    const DWORD written = GetShortPathNameW(path.c_str(), short_path.data(), length);
    if (written == 0 || written >= length) return path;
    short_path.resize(written);
    if (short_path.rfind(L"\\\\?\\", 0) == 0 && short_path.size() - 4 < MAX_PATH)
        short_path.erase(0, 4);
    return short_path;
}

// Only one child at a time has handles marked for inheritance, so that no other child
// started meanwhile gets them.
std::mutex g_starting;

// Makes a handle inheritable for the length of a scope. The destructor clears the flag whatever it
// was before, and two objects may hold the same handle, since setting or clearing twice changes
// nothing.
class Inherited {
  public:
    explicit Inherited(HANDLE handle) : handle_(handle) {
        ok_ = SetHandleInformation(handle_, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) != 0;
    }
    Inherited(const Inherited&) = delete;
    Inherited& operator=(const Inherited&) = delete;
    ~Inherited() { SetHandleInformation(handle_, HANDLE_FLAG_INHERIT, 0); }
    bool ok() const { return ok_; }

  private:
    HANDLE handle_;
    bool ok_;
};

}  // namespace

bool make_pipe(File& read_end, File& write_end) {
    HANDLE read_handle = nullptr;
    HANDLE write_handle = nullptr;
    // Null security attributes make both ends non-inheritable, so a child gets one only through
    // start().
    if (!CreatePipe(&read_handle, &write_handle, nullptr, 0)) return fail();
    read_end.reset(read_handle);
    write_end.reset(write_handle);
    return true;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)),
      stopped_(std::exchange(other.stopped_, false)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        if (process_ != nullptr) CloseHandle(process_);
        process_ = std::exchange(other.process_, nullptr);
        stopped_ = std::exchange(other.stopped_, false);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (process_ != nullptr) CloseHandle(process_);
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                         const ChildFiles& files) {
    std::wstring line;
    for (const std::string& argument : arguments)
        append_argument(line, widen(argument));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE null_device =
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                    OPEN_EXISTING, 0, nullptr);
    if (null_device == INVALID_HANDLE_VALUE) return fail();
    const File nowhere(null_device);
    HANDLE handed[6] = {files.input, nowhere.get(), files.errors};
    DWORD handed_count = 3;
    for (const HANDLE more : {files.handed, files.answer, files.shared}) {
        if (more != kNoHandle) handed[handed_count++] = more;
    }

    std::lock_guard<std::mutex> one_at_a_time(g_starting);
    const Inherited input(files.input);
    const Inherited errors(files.errors);
    const Inherited go(files.handed == kNoHandle ? files.input : files.handed);
    const Inherited answer(files.answer == kNoHandle ? files.input : files.answer);
    const Inherited shared(files.shared == kNoHandle ? files.input : files.shared);
    if (!input.ok() || !errors.ok() || !go.ok() || !answer.ok() || !shared.ok()) return fail();

    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return fail();
    // Only these handles go to the child, whatever else is inheritable.
    const bool listed =
        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed,
                                  handed_count * sizeof(HANDLE), nullptr, nullptr) != 0;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = files.input;
    startup.StartupInfo.hStdOutput = nowhere.get();
    startup.StartupInfo.hStdError = files.errors;
    startup.lpAttributeList = listed ? attributes : nullptr;
    PROCESS_INFORMATION started{};
    const BOOL ok =
        CreateProcessW(program_path_for_start(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr,
                       nullptr, &startup.StartupInfo, &started);
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!ok) {
        SetLastError(error);
        return fail();
    }
    CloseHandle(started.hThread);
    process_ = started.hProcess;
    return true;
}

bool ChildProcess::started() const {
    return process_ != nullptr;
}

void ChildProcess::await_end() {
    WaitForSingleObject(process_, INFINITE);
}

void ChildProcess::stop() {
    // Windows has no SIGTERM: the child ends at once, with the code a shell gives it.
    if (process_ != nullptr && TerminateProcess(process_, 143)) stopped_ = true;
}

ChildEnd ChildProcess::wait() {
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    CloseHandle(process_);
    process_ = nullptr;
    // Ended by stop(), as SIGTERM ends it on POSIX: whether its work was done is then
    // for the files to say, not its exit code.
    if (stopped_ && code == 143) return {false, SIGTERM};
    return {true, static_cast<int>(code)};
}

std::string handed_number(NativeHandle handed) {
    // An inherited handle has the same value in the child, so the number is enough: 0x1A4 travels
    // as "420".
    return std::to_string(reinterpret_cast<std::uintptr_t>(handed));
}

std::string shared_number(NativeHandle shared) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(shared));
}

NativeHandle handle_from_number(const std::string& number) {
    // strtoull would accept blanks and signs, hence the digits-only test. Twenty digits is the
    // length of the largest 64-bit value.
    if (number.empty() || number.size() > 20 ||
        number.find_first_not_of("0123456789") != std::string::npos)
        return kNoHandle;
    return reinterpret_cast<NativeHandle>(
        static_cast<std::uintptr_t>(std::strtoull(number.c_str(), nullptr, 10)));
}

bool send_bytes(const File& pipe, const char* data, std::size_t size) {
    return pipe.write_all(data, size);
}

std::string program_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A path that does not fit is cut and reported as the full buffer size, so only a smaller
        // length is complete. The buffer then grows from 260 to 520 and on.
        if (length < buffer.size()) {
            buffer.resize(length);
            return narrow(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

void set_environment_default(const char* name, const char* value) {
    // Through the C runtime, whose copy of the environment is what a library's getenv
    // reads; _putenv_s sets the process's own block as well.
    if (std::getenv(name) == nullptr) _putenv_s(name, value);
}

void return_free_memory() {
    // The process heap gives large freed blocks back by itself.
}

void map_large_blocks_apart() {
    // The process heap maps large blocks apart by itself.
}

std::string working_folder() {
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0) return {};
    std::wstring buffer(length, L'\0');
    const DWORD written = GetCurrentDirectoryW(length, buffer.data());
    // The first length counts the terminating zero, the second does not: 8, then 7 for C:\work. A
    // result not below the first means the folder changed to a longer one in between.
    if (written == 0 || written >= length) return {};
    buffer.resize(written);
    return narrow(buffer);
}

std::vector<std::string> drive_roots() {
    std::vector<std::string> roots;
    const DWORD length = GetLogicalDriveStringsW(0, nullptr);
    if (length == 0) return roots;
    std::wstring buffer(length, L'\0');
    const DWORD written = GetLogicalDriveStringsW(length, buffer.data());
    if (written == 0 || written >= length) return roots;
    // Each root ends in a NUL; an empty one ends the list.
    for (std::size_t at = 0; at < written && buffer[at] != L'\0';) {
        const std::size_t end = buffer.find(L'\0', at);
        roots.push_back(narrow(buffer.substr(at, end - at)));
        at = end + 1;
    }
    return roots;
}

NativeHandle standard_handle(StandardStream stream) {
    DWORD which = STD_ERROR_HANDLE;
    if (stream == StandardStream::input) which = STD_INPUT_HANDLE;
    if (stream == StandardStream::output) which = STD_OUTPUT_HANDLE;
    const HANDLE handle = GetStdHandle(which);
    return handle == INVALID_HANDLE_VALUE ? kNoHandle : handle;
}

bool is_console(StandardStream stream) {
    DWORD mode = 0;
    // The call succeeds only on a console handle, so its success is the answer; files and pipes
    // fail it.
    return GetConsoleMode(standard_handle(stream), &mode) != 0;
}

namespace {

UINT g_output_code_page = 0;  // the console's before this program set UTF-8
bool g_escapes = false;       // the console takes \033[K

void restore_code_page() {
    SetConsoleOutputCP(g_output_code_page);
}

// The files and folders that `pattern` matches, as cmd.exe leaves it to the program to
// find them; the pattern itself when none does, so that it fails as a missing file.
std::vector<std::string> expanded(const std::string& pattern) {
    const std::size_t cut = pattern.find_last_of("\\/:");
    const std::string folder = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
    const std::string name_pattern = pattern.substr(folder.size());
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(wide_path(pattern).c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = narrow(found.cFileName);
            // Windows matches short names too ("*.mid" finds "x.midi"): the long name decides.
            if (name != "." && name != ".." && matches_pattern(name, name_pattern))
                names.push_back(folder + name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    if (names.empty()) return {pattern};
    std::sort(names.begin(), names.end(), less_ignoring_case);
    return names;
}

}  // namespace

void prepare_standard_streams() {
    // Messages are UTF-8, and a CR LF in them is written once; the progress line
    // clears itself with an escape sequence, which a console takes only when asked.
    // The console is the user's: its code page is given back when the program ends.
    g_output_code_page = GetConsoleOutputCP();
    if (g_output_code_page != 0 && g_output_code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(restore_code_page);
    DWORD mode = 0;
    const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    if (GetConsoleMode(errors, &mode))
        g_escapes = SetConsoleMode(errors, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::string line_clearer() {
    if (g_escapes || !is_console(StandardStream::error)) return "\r\033[K";
    CONSOLE_SCREEN_BUFFER_INFO screen;
    int width = 80;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &screen))
        width = screen.dwSize.X;
    return "\r" + std::string(static_cast<std::size_t>(width > 1 ? width - 1 : 0), ' ') + "\r";
}

void write_text(StandardStream stream, const std::string& text) {
    std::FILE* file = stream == StandardStream::output ? stdout : stderr;
    DWORD mode = 0;
    const HANDLE console = standard_handle(stream);
    if (console == kNoHandle || !GetConsoleMode(console, &mode)) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fflush(file);
        return;
    }
    // A console shows UTF-8 bytes in its own code page; UTF-16 it shows as it is.
    std::fflush(file);
    const std::wstring wide = widen(text);
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

bool write_to_stream_or_console(StandardStream stream, const std::string& text) {
    HANDLE out = standard_handle(stream);
    HANDLE opened = kNoHandle;
    if ((out == nullptr || out == kNoHandle) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        opened = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
        if (opened == INVALID_HANDLE_VALUE) opened = kNoHandle;
        out = opened;
    }
    if (out == nullptr || out == kNoHandle) return false;
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(out, &mode)) {
        const std::wstring wide = widen(text);
        WriteConsoleW(out, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    if (opened != kNoHandle) CloseHandle(opened);
    return true;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    const std::wstring line = GetCommandLineW();
    if (line.empty()) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (const CommandArgument& argument : split_command_line(narrow(line))) {
        if (out.empty()) {
            out.push_back(argument.text);
        } else if (argument.text == "/?" && !argument.quoted) {
            out.push_back("--help");
        } else if (is_wildcard(argument)) {
            for (std::string& name : expanded(argument.text))
                out.push_back(std::move(name));
        } else {
            out.push_back(argument.text);
        }
    }
    return out;
}

// Windows has no such signal; the empty body spares callers a platform test.
void ignore_file_size_signal() {}

void keep_threads_small(std::size_t) {}

}  // namespace veltrano::platform
