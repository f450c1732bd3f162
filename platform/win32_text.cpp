/*
 * Converts text between UTF-8 and UTF-16 with one call that measures and a second that fills,
 * builds prefixed paths on top of that, and maps Windows error codes to errno values. No function
 * here reports a failure of its own: a path that cannot be resolved comes back merely widened, and
 * an error missing from the table comes back as its code added to kWindowsError.
 */
#include "platform/win32_text.h"

#include <cerrno>

namespace veltrano::platform {

std::wstring widen(const std::string& text) {
    // The conversion call refuses a source length of 0, so empty text is answered before it.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The source length is given without a terminator, so the result counts none either and sizes
    // the string exactly.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
    return out;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

std::wstring wide_path(const std::string& path) {
    std::wstring wide = widen(path);
    // CreateDirectoryW leaves room for an 8.3 name inside the folder it makes.
    constexpr std::size_t kShortEnough = MAX_PATH - 12;
    // A path that already starts with either prefix must not get a second one; rfind from position
    // 0 tests the start alone.
    if (wide.empty() || wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0)
        return wide;
    // Without a buffer the size returned includes the terminator, while the filling call returns
    // the length without it: 5, then 4, for C:\a. So written >= length means the path no longer
    // fitted.
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) return wide;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) return wide;
    full.resize(written);
    if (full.size() < kShortEnough) return wide;
    // A network path swaps its two leading backslashes for the UNC form: \\server\share becomes
    // \\?\UNC\server\share.
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

SystemError from_windows_error(DWORD error) {
    struct Pair {
        DWORD windows;
        int posix;
    };
    static const Pair kPairs[] = {
        {ERROR_FILE_NOT_FOUND, ENOENT},
        {ERROR_PATH_NOT_FOUND, ENOENT},
        {ERROR_INVALID_NAME, ENOENT},
        {ERROR_BAD_NETPATH, ENOENT},
        {ERROR_INVALID_DRIVE, ENOENT},
        {ERROR_ACCESS_DENIED, EACCES},
        {ERROR_WRITE_PROTECT, EROFS},
        {ERROR_FILE_EXISTS, EEXIST},
        {ERROR_ALREADY_EXISTS, EEXIST},
        {ERROR_DISK_FULL, ENOSPC},
        {ERROR_HANDLE_DISK_FULL, ENOSPC},
        {ERROR_BROKEN_PIPE, EPIPE},
        {ERROR_NO_DATA, EPIPE},
        {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
        {ERROR_OUTOFMEMORY, ENOMEM},
        {ERROR_DIRECTORY, ENOTDIR},
        {ERROR_INVALID_HANDLE, EBADF},
        {ERROR_BAD_EXE_FORMAT, ENOEXEC},
        {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
        {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
        {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    };
    for (const Pair& pair : kPairs) {
        if (pair.windows == error) return pair.posix;
    }
    return kWindowsError + static_cast<SystemError>(error);
}

}  // namespace veltrano::platform
