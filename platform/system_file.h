// The system's files behind one small interface, for POSIX and Win32 alike: a handle
// that closes itself, whole writes, reads at an offset, the record file's lock, new
// files beside a target and the rename that replaces it. Paths are UTF-8 (widened at
// the Win32 call); every file is binary, so a CR LF is written as it stands.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace veltrano::platform {

#ifdef _WIN32
using NativeHandle = void*;  // a HANDLE
inline constexpr NativeHandle kNoHandle = nullptr;
inline constexpr char kPathSeparator = '\\';
#else
using NativeHandle = int;  // a descriptor
inline constexpr NativeHandle kNoHandle = -1;
inline constexpr char kPathSeparator = '/';
#endif

// An errno value on both systems, so that both give the same reasons for the usual
// failures; a Windows error without an errno of its own is kWindowsError + its code.
using SystemError = int;
inline constexpr SystemError kWindowsError = 0x10000;

// The error of the call of this layer that failed last in this thread.
SystemError last_error();
void set_last_error(SystemError error);
// strerror's text, or the system's own for a Windows error.
std::string error_text(SystemError error);

enum class FileKind { missing, regular, folder, pipe, device, other };

struct FileInfo {
    FileKind kind = FileKind::missing;
    std::uint64_t size_bytes = 0;
    // Which file it is and when it last changed, to tell that it was replaced or
    // written since; 0 where the system does not say.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modified_ns = 0;
};

// Owns a handle; closes it when it goes. A false result sets last_error().
class File {
  public:
    File() = default;
    explicit File(NativeHandle handle) : handle_(handle) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept : handle_(other.release()) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~File() { close(); }

    bool valid() const { return handle_ != kNoHandle; }
    NativeHandle get() const { return handle_; }
    NativeHandle release() {
        const NativeHandle handle = handle_;
        handle_ = kNoHandle;
        return handle;
    }
    void reset(NativeHandle handle = kNoHandle) {
        close();
        handle_ = handle;
    }
    // 0 when it worked or there was nothing to close, else the error.
    SystemError close();

    bool info(FileInfo& out) const;
    // Up to `count` bytes at `offset`; `got` is 0 at the end. Several threads may read
    // one file this way at once; the position is left undefined (Windows moves it).
    bool read_at(std::uint64_t offset, void* out, std::size_t count, std::size_t& got) const;
    // Up to `count` bytes from the position on; `got` is 0 at the end.
    bool read(void* out, std::size_t count, std::size_t& got) const;
    bool write_all(const void* data, std::size_t size) const;
    bool seek(std::uint64_t offset) const;
    bool seek_end() const;
    bool position(std::uint64_t& offset) const;
    bool cut(std::uint64_t size = 0) const;
    bool sync() const;
    // Hints that may be ignored: the file is read once from start to end; the bytes
    // in [offset, offset + size) may go to the disk now.
    void advise_sequential() const;
    void start_writeback(std::uint64_t offset, std::uint64_t size) const;

    // An exclusive lock that another open file of the same file cannot take too; it
    // keeps nobody from the bytes. Waits at most `wait`, then gives `busy`. On POSIX
    // every copy of this open file (a child's too) holds it; on Windows this handle.
    enum class Lock { taken, busy, failed };
    Lock lock_exclusive(std::chrono::milliseconds wait) const;

  private:
    NativeHandle handle_ = kNoHandle;
};

// How long a run, or its sort, waits for a lock that an earlier run holds: the record
// file's, the sort's own byte of it, a listing folder's.
inline constexpr std::chrono::milliseconds kLockWait{10000};

// The record file's lock, which must last until the sort that reads the file ends.
// On POSIX it is the open file's own, which the sort inherits; on Windows a handle of
// its own holds it, so that a sort's inherited copy never leaves it behind. Released
// when dropped.
class FileLock {
  public:
    File::Lock take(const File& file, const std::string& path, std::chrono::milliseconds wait);
    void release() { holder_.close(); }
#ifdef _WIN32
    // A Windows lock ends with the process that took it, so the sort must hold one of
    // its own: the lock is two bytes, the run's and the sort's, and take() takes both.
    // The run lets its sort take the sort's byte, and keeps its own byte until the
    // sort says it holds it.
    void let_sort_take();
    // The sort's side: the sort's byte of the record file it reads, on a handle of
    // this process's own.
    File::Lock take_sort(NativeHandle record_file, std::chrono::milliseconds wait);
#endif

  private:
    File holder_;  // Windows only
};

// An existing file to read; a FIFO does not block the open.
File open_for_reading(const std::string& path);
// Opened or created for writing (and reading when `also_read`), never cut, and
// without waiting for a pipe's reader or a device: a folder, pipe, socket or block
// device is refused (EISDIR or ESPIPE). Character devices such as /dev/null stay.
File open_for_writing(const std::string& path, bool also_read = false);
// A file that did not exist, named `.NAME.TAG.RANDOM` beside `target`; its name in `path`.
File create_beside(const std::string& target, const char* tag, std::string& path);
// A scratch file beside `target` that no name reaches: it is gone once closed.
File create_scratch_beside(const std::string& target);

// A replacement: a new file beside its target that takes the target's place whole.
// The target of `path`: what a link names, followed to the end, or `path` itself. A
// link that dangles or loops names no file: "" with last_error().
std::string replacement_target(const std::string& path);
// The new file, in `target`'s folder. Where the system can and `unnamed` asks for it,
// no name reaches it until it is committed, so a writer that is killed leaves nothing;
// else it is `.NAME.new.RANDOM`, named in `temp`, and held while its writer lives.
File create_replacement(const std::string& target, bool unnamed, std::string& temp);
// Puts a whole replacement in its target's place and closes it; `temp` is then "".
bool commit_replacement(File& file, std::string& temp, const std::string& target);
// Removes the `.NAME.new.*` files beside `target` that no living writer holds: what
// writers that were killed left.
void remove_abandoned_beside(const std::string& target);
// A lock of the folder itself, for writers of one file that take turns; kept while
// `held` is open. Waits at most `wait`, then gives `busy`.
File::Lock lock_folder(const std::string& folder, std::chrono::milliseconds wait, File& held);

// Replaces `to` by `from` in one step: a reader sees the old file or the new one.
bool rename_over(const std::string& from, const std::string& to);
bool remove_file(const std::string& path);
// Makes one folder; EEXIST when something is there already.
bool create_folder(const std::string& path);
// The names in a folder, "." and ".." left out.
bool list_folder(const std::string& folder, std::vector<std::string>& names);
// Follows links; `missing` when nothing is there.
bool path_info(const std::string& path, FileInfo& out);
// The permission bits of an existing file, and giving them to an open one (no-ops
// where the system has none).
bool file_mode(const std::string& path, unsigned& mode);
bool set_mode(const File& file, unsigned mode);
// Whether this user may write an existing file or run a program file.
bool may_write(const std::string& path);
bool may_execute(const std::string& path);
// Puts a folder's entries (a rename in it) on the disk; a hint where not needed.
void sync_folder(const std::string& folder);

// An absolute path with links and dots resolved; "" with last_error() when there is none.
std::string canonical_path(const std::string& path);
// The folder part of `path` ("." when it has none) and the name after it; on Windows
// '/' and '\\' both separate.
std::string folder_of(const std::string& path);
std::string name_of(const std::string& path);

// 64 bits no other process guesses, for names of new files.
std::uint64_t random_number();

// Hex digits of random_number(): the tail of a new file's name beside a target.
inline constexpr std::size_t kRandomSuffixLength = 16;
inline std::string random_suffix() {
    std::uint64_t random = random_number();
    std::string suffix(kRandomSuffixLength, '0');
    for (char& c : suffix) {
        c = "0123456789abcdef"[random & 15];
        random >>= 4;
    }
    return suffix;
}

// A new file named `stem` + random_suffix(), by `create` (File(const std::string&)),
// which must fail with EEXIST when the name is taken: another name is then tried, up
// to 100 in all. `path` names the file made, or is "" with last_error() set.
template <typename Create>
File create_with_random_name(const std::string& stem, std::string& path, Create create) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = stem + random_suffix();
        File file = create(path);
        if (file.valid()) return file;
        if (last_error() != EEXIST) break;
    }
    path.clear();
    return File();
}

}  // namespace veltrano::platform
