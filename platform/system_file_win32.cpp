// rand_s is declared only with this set before the C library's headers.
#define _CRT_RAND_S
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/system_file.h"
#include "platform/win32_text.h"

namespace veltrano::platform {
namespace {

// Carries out the file layer with Win32 calls and keeps its own error for each thread. fail()
// translates GetLastError(), so it must run before another Win32 call can change that; fail_with()
// stores a given code. Both return false, which lets a method end in `call || fail()`. create()
// opens files by path and gives File the null handle it takes for none. The locks are single bytes
// that lock_byte takes: File locks the run's byte on its own handle, while FileLock opens another
// handle and uses the sort's byte as well.
thread_local SystemError g_last_error = 0;

// Far past any data: the lock keeps other runs out but nobody from the bytes, which
// the sort and the viewer read while it is held.
constexpr DWORD kLockOffsetHigh = 0x40000000;

bool fail() {
    g_last_error = from_windows_error(GetLastError());
    return false;
}

bool fail_with(SystemError error) {
    g_last_error = error;
    return false;
}

// Sharing for deletion too lets others rename or remove a file while it is open here; without it
// those calls would fail with a sharing violation.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE create(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
    const HANDLE handle = CreateFileW(wide_path(path).c_str(), access, kShareAll, nullptr,
                                      disposition, flags, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, which is not null, and File::valid()
    // compares with null alone. So it is turned into null here, after fail() has read the error.
    if (handle == INVALID_HANDLE_VALUE) {
        fail();
        return nullptr;
    }
    return handle;
}

// Attributes tell only folders from the rest, so info() asks for the handle's type before it comes
// here.
FileKind kind_of_attributes(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::folder : FileKind::regular;
}

// 100 ns steps since 1601, as Windows counts.
std::int64_t nanoseconds(const FILETIME& time) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 |
                                     time.dwLowDateTime) *
           100;
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

}  // namespace

SystemError last_error() {
    return g_last_error;
}

void set_last_error(SystemError error) {
    g_last_error = error;
}

std::string error_text(SystemError error) {
    // Codes below kWindowsError are errno values. Above it the offset is taken off again: 0x10005
    // is looked up as Windows error 5.
    if (error < kWindowsError) return std::strerror(error);
    // The system allocates the buffer and stores its address in `text`, hence the cast below and
    // the LocalFree. When no message is found, `text` stays null, which LocalFree accepts.
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error - kWindowsError), 0, reinterpret_cast<wchar_t*>(&text), 0,
        nullptr);
    std::string out = length > 0 ? narrow(std::wstring(text, length)) : std::string();
    LocalFree(text);
    // System messages end in a full stop and a line break; these go. If nothing is left, the
    // error's number is given instead.
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out.empty() ? "Windows error " + std::to_string(error - kWindowsError) : out;
}

SystemError File::close() {
    if (handle_ == kNoHandle) return 0;
    const BOOL closed = CloseHandle(handle_);
    handle_ = kNoHandle;
    // The error is returned but not stored for last_error(), so a close after some other failure
    // leaves that failure's reason in place.
    return closed ? 0 : from_windows_error(GetLastError());
}

bool File::info(FileInfo& out) const {
    out = FileInfo{};
    switch (GetFileType(handle_)) {
        case FILE_TYPE_DISK:
            break;
        case FILE_TYPE_PIPE:
            out.kind = FileKind::pipe;
            return true;
        case FILE_TYPE_CHAR:
            out.kind = FileKind::device;
            return true;
        default:
            // An unknown type can be an answer or a failure, and only GetLastError() tells which.
            if (GetLastError() != NO_ERROR) return fail();
            out.kind = FileKind::other;
            return true;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle_, &information)) return fail();
    out.kind = kind_of_attributes(information.dwFileAttributes);
    out.size_bytes =
        static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    return true;
}

bool File::read_at(std::uint64_t offset, void* out, std::size_t count, std::size_t& got) const {
    OVERLAPPED at{};
    // The offset goes in as two halves of 32 bits: 0x100000005 becomes 5 here and 1 in OffsetHigh.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    // ReadFile counts in 32 bits, so one call asks for 1 GiB at most. A larger `count` gives a
    // short read, and the caller must go on from `got`.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    got = 0;
    if (!ReadFile(handle_, out, want, &done, &at))
        return GetLastError() == ERROR_HANDLE_EOF || fail();
    got = done;
    return true;
}

bool File::read(void* out, std::size_t count, std::size_t& got) const {
    DWORD done = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    got = 0;
    if (!ReadFile(handle_, out, want, &done, nullptr)) {
        // A pipe whose writer has gone ends like a file.
        const DWORD error = GetLastError();
        return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF || fail();
    }
    got = done;
    return true;
}

bool File::write_all(const void* data, std::size_t size) const {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD done = 0;
        // Sent in pieces of up to 1 GiB, so 3 GiB take at least three calls.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!WriteFile(handle_, bytes, want, &done, nullptr)) return fail();
        // A write that succeeds without taking a byte would keep this loop going for ever, so it
        // counts as an I/O error.
        if (done == 0) return fail_with(EIO);
        bytes += done;
        size -= done;
    }
    return true;
}

bool File::seek(std::uint64_t offset) const {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) || fail();
}

bool File::seek_end() const {
    LARGE_INTEGER none{};
    return SetFilePointerEx(handle_, none, nullptr, FILE_END) || fail();
}

bool File::position(std::uint64_t& offset) const {
    LARGE_INTEGER none{};
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(handle_, none, &at, FILE_CURRENT)) return fail();
    offset = static_cast<std::uint64_t>(at.QuadPart);
    return true;
}

bool File::cut(std::uint64_t size) const {
    // SetEndOfFile cuts at the position, so the position is moved to `size` and then put back.
    // Another thread that uses this handle's position meanwhile would disturb the cut. If the old
    // position lies past the new end, the next write there leaves a gap.
    std::uint64_t was = 0;
    if (!position(was) || !seek(size)) return false;
    if (!SetEndOfFile(handle_)) return fail();
    return seek(was);
}

bool File::sync() const {
    return FlushFileBuffers(handle_) || fail();
}

void File::advise_sequential() const {}

void File::start_writeback(std::uint64_t, std::uint64_t) const {}

namespace {

// Low halves of the two lock offsets; the high half is kLockOffsetHigh for both, so the bytes lie
// side by side. Runs and sorts must agree on them, or they would no longer keep each other out.
constexpr DWORD kRunByte = 0;
constexpr DWORD kSortByte = 1;

// Takes a point in time instead of a duration so that take() can spend one wait on two bytes. It
// tries before it looks at the clock, so a deadline already past still gets one try.
File::Lock lock_byte(HANDLE handle, DWORD byte, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        OVERLAPPED at{};
        at.Offset = byte;
        at.OffsetHigh = kLockOffsetHigh;
        if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            return File::Lock::taken;
        // These two codes mean that somebody else holds the byte, which is worth another try; any
        // other error ends the wait at once.
        if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) {
            fail();
            return File::Lock::failed;
        }
        if (std::chrono::steady_clock::now() >= deadline) return File::Lock::busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

File::Lock File::lock_exclusive(std::chrono::milliseconds wait) const {
    return lock_byte(handle_, kRunByte, std::chrono::steady_clock::now() + wait);
}

File::Lock FileLock::take(const File&, const std::string& path, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The record file is opened afresh by its path, since the lock belongs to the handle that
    // takes it. A lock that holder_ still had from before goes when reset() closes the old handle.
    holder_.reset(create(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!holder_.valid()) return File::Lock::failed;
    File::Lock result = lock_byte(holder_.get(), kRunByte, deadline);
    // The sort byte too: a sort whose run has ended may still hold it.
    if (result == File::Lock::taken) result = lock_byte(holder_.get(), kSortByte, deadline);
    // If the sort's byte stays busy, the run's byte is already held. Closing the handle gives it
    // back, so the caller gets both bytes or none.
    if (result != File::Lock::taken) holder_.close();
    return result;
}

void FileLock::let_sort_take() {
    OVERLAPPED at{};
    at.Offset = kSortByte;
    at.OffsetHigh = kLockOffsetHigh;
    // The range must be the very one that lock_byte locked. The run's byte stays held, so another
    // run's take() stops at its first byte while the sort takes the second.
    if (holder_.valid()) UnlockFileEx(holder_.get(), 0, 1, 0, &at);
}

File::Lock FileLock::take_sort(NativeHandle record_file, std::chrono::milliseconds wait) {
    // A handle of this process's own, so that the lock ends with it.
    holder_.reset(ReOpenFile(record_file, GENERIC_READ, kShareAll, 0));
    if (holder_.get() == INVALID_HANDLE_VALUE) {
        // File would count INVALID_HANDLE_VALUE as a handle to close. release() forgets it without
        // closing, and fail() then reads the error of ReOpenFile.
        holder_.release();
        fail();
        return File::Lock::failed;
    }
    const File::Lock result =
        lock_byte(holder_.get(), kSortByte, std::chrono::steady_clock::now() + wait);
    if (result != File::Lock::taken) holder_.close();
    return result;
}

File open_for_reading(const std::string& path) {
    // Backup semantics open a folder too, so that it is refused by its kind.
    return File(create(path, GENERIC_READ, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS));
}

File open_for_writing(const std::string& path, bool also_read) {
    FileInfo info;
    // Asked before the open, because CreateFileW refuses a folder with an access error that would
    // hide the reason. If path_info itself fails, the open below goes ahead and reports its own
    // error.
    if (path_info(path, info) && info.kind == FileKind::folder) {
        fail_with(EISDIR);
        return File();
    }
    File file(create(path, GENERIC_WRITE | (also_read ? GENERIC_READ : 0), OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL));
    if (!file.valid()) return file;
    if (!file.info(info)) return File();
    // A pipe shows itself only by its open handle, so the kind is checked again here. Character
    // devices such as NUL pass.
    if (info.kind == FileKind::pipe || info.kind == FileKind::folder) {
        file.close();
        fail_with(info.kind == FileKind::pipe ? ESPIPE : EISDIR);
    }
    return file;
}

File create_beside(const std::string& target, const char* tag, std::string& path) {
    const std::string stem = folder_of(target) + "\\." + name_of(target) + "." + tag + ".";
    // DELETE, so that a replacement can mark itself for deletion and rename itself.
    return create_with_random_name(stem, path, [](const std::string& name) {
        // CREATE_NEW fails when the name exists. The search for another name relies on
        // from_windows_error() giving EEXIST for that.
        return File(
            create(name, GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
    });
}

File create_scratch_beside(const std::string& target) {
    const std::string stem = folder_of(target) + "\\." + name_of(target) + ".run.";
    std::string path;
    return create_with_random_name(stem, path, [](const std::string& name) {
        // Unlike an unlinked file, this one keeps its name while it is open. The system removes it
        // when the last handle closes, also when the process is killed, so the name is not passed
        // on to the caller.
        return File(create(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE));
    });
}

bool rename_over(const std::string& from, const std::string& to) {
    // No copying is allowed for, so a target on another volume makes this fail instead of being
    // filled bit by bit.
    return MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(), MOVEFILE_REPLACE_EXISTING) ||
           fail();
}

bool remove_file(const std::string& path) {
    return DeleteFileW(wide_path(path).c_str()) || fail();
}

bool create_folder(const std::string& path) {
    return CreateDirectoryW(wide_path(path).c_str(), nullptr) || fail();
}

bool list_folder(const std::string& folder, std::vector<std::string>& names) {
    std::string pattern = folder;
    // "C:\dir" and "C:\dir\" both become "C:\dir\*" below.
    if (pattern.empty() || !is_separator(pattern.back())) pattern += '\\';
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW(wide_path(pattern + "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return fail();
    names.clear();
    // FindFirstFileW has already delivered an entry, so the body runs before the next one is asked
    // for.
    do {
        const std::string name = narrow(entry.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return true;
}

bool path_info(const std::string& path, FileInfo& out) {
    out = FileInfo{};
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide_path(path).c_str(), GetFileExInfoStandard, &data)) {
        // A path that names nothing is a success with the kind `missing`; so is a name Windows
        // does not allow, since no file can bear it.
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
               error == ERROR_INVALID_NAME || fail();
    }
    out.kind = kind_of_attributes(data.dwFileAttributes);
    out.size_bytes = static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    out.modified_ns = nanoseconds(data.ftLastWriteTime);
    return true;
}

// Windows keeps no permission bits: a read-only file is refused by may_write instead.
bool file_mode(const std::string&, unsigned&) {
    return false;
}

bool set_mode(const File&, unsigned) {
    return true;
}

bool may_write(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return fail();
    return (attributes & FILE_ATTRIBUTE_READONLY) == 0 || fail_with(EACCES);
}

// There is no execute bit to ask for, so being a regular file is enough. path_info counts a
// missing file as success, hence the error set for it here.
bool may_execute(const std::string& path) {
    FileInfo info;
    if (!path_info(path, info)) return false;
    if (info.kind == FileKind::missing) return fail_with(ENOENT);
    return info.kind == FileKind::regular || fail_with(EACCES);
}

void sync_folder(const std::string&) {}

std::string canonical_path(const std::string& path) {
    // Access 0 asks for no right to the contents, so a file that may not be read can still be
    // resolved; backup semantics let folders be opened.
    const File file(create(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (!file.valid()) return {};
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
        if (length == 0 && GetLastError() == ERROR_MORE_DATA) {
            // Wine 8 says so for any path past MAX_PATH, whatever the buffer: the full
            // path then stands in, with its dots resolved but not its links.
            buffer = wide_path(path);
            if (buffer.rfind(L"\\\\?\\", 0) != 0) {
                fail();
                return {};
            }
            break;
        }
        if (length == 0) {
            fail();
            return {};
        }
        // On success the length leaves out the closing null and is below the buffer's size.
        // Otherwise it is the size needed: for a path of 299 characters the first call gives 300,
        // the buffer grows to 301, and the second call returns 299.
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(length + 1);
    }
    // "\\?\UNC\server\x" becomes "\\server\x", and "\\?\C:\x" becomes "C:\x". The UNC form is
    // tested first because the shorter prefix matches it too.
    std::string out = narrow(buffer);
    // The long-path prefix is no name a batch file or a user writes.
    if (out.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + out.substr(8);
    if (out.rfind("\\\\?\\", 0) == 0) return out.substr(4);
    return out;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    if (slash == 0) return path.substr(0, 1);
    // "C:\a" gives "C:\" with its separator, since "C:" alone means the drive's current folder.
    // "C:a" has no separator and does give "C:", and name_of gives "a".
    if (slash == 2 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
    return path.substr(slash + 1);
}

std::uint64_t random_number() {
    unsigned int high = 0;
    unsigned int low = 0;
    if (rand_s(&high) != 0 || rand_s(&low) != 0) {
        static std::uint64_t counter = 0;
        return static_cast<std::uint64_t>(GetCurrentProcessId()) << 32 ^ ++counter ^
               static_cast<std::uint64_t>(GetTickCount64());
    }
    // rand_s gives 32 bits a call, so two results are joined: high 1 and low 2 make 0x100000002.
    return static_cast<std::uint64_t>(high) << 32 | low;
}

}  // namespace veltrano::platform
