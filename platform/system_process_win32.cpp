#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/system_process.h"
#include "platform/win32_text.h"

namespace veltrano::platform {
namespace {

bool fail() {
    set_last_error(from_windows_error(GetLastError()));
    return false;
}

// One argument as the C runtime's parser reads it back: quoted when it holds a blank
// or a quote, backslashes doubled only where a quote follows them.
void append_argument(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) line += L' ';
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
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// Only one child at a time has handles marked for inheritance, so that no other child
// started meanwhile gets them.
std::mutex g_starting;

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
    if (!CreatePipe(&read_handle, &write_handle, nullptr, 0)) return fail();
    read_end.reset(read_handle);
    write_end.reset(write_handle);
    return true;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        if (process_ != nullptr) CloseHandle(process_);
        process_ = std::exchange(other.process_, nullptr);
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
    HANDLE handed[5] = {files.input, nowhere.get(), files.errors};
    DWORD handed_count = 3;
    for (const HANDLE more : {files.handed, files.answer}) {
        if (more != kNoHandle) handed[handed_count++] = more;
    }

    std::lock_guard<std::mutex> one_at_a_time(g_starting);
    const Inherited input(files.input);
    const Inherited errors(files.errors);
    const Inherited go(files.handed == kNoHandle ? files.input : files.handed);
    const Inherited answer(files.answer == kNoHandle ? files.input : files.answer);
    if (!input.ok() || !errors.ok() || !go.ok() || !answer.ok()) return fail();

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
    const BOOL ok = CreateProcessW(widen(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0),
                                   nullptr, nullptr, &startup.StartupInfo, &started);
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
    if (process_ != nullptr) TerminateProcess(process_, 143);
}

ChildEnd ChildProcess::wait() {
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    CloseHandle(process_);
    process_ = nullptr;
    return {true, static_cast<int>(code)};
}

std::string handed_number(NativeHandle handed) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(handed));
}

NativeHandle handle_from_number(const std::string& number) {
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
        if (length < buffer.size()) {
            buffer.resize(length);
            return narrow(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

void return_free_memory() {
    // The process heap gives large freed blocks back by itself.
}

std::string working_folder() {
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0) return {};
    std::wstring buffer(length, L'\0');
    const DWORD written = GetCurrentDirectoryW(length, buffer.data());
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
    return GetConsoleMode(standard_handle(stream), &mode) != 0;
}

void prepare_standard_streams() {
    // Messages are UTF-8, and a CR LF in them is written once; the progress line
    // clears itself with an escape sequence, which a console takes only when asked.
    SetConsoleOutputCP(CP_UTF8);
    DWORD mode = 0;
    const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    if (GetConsoleMode(errors, &mode))
        SetConsoleMode(errors, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(narrow(wide[i]));
    LocalFree(wide);
    return out;
}

void ignore_file_size_signal() {}

void keep_threads_small(std::size_t) {}

}  // namespace veltrano::platform
