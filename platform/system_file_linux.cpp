// Files on Linux: POSIX, with O_TMPFILE, getrandom, sync_file_range and flock.
#include "platform/system_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace veltrano::platform {
namespace {

// Carries out the file layer by direct system calls on the descriptor that a File owns. The open
// and create functions make the handles, all with O_CLOEXEC, and File's methods then work on them
// until it closes them. errno is the only error state: a failing call leaves its reason there, and
// since closing a file may change it, a refusal's code is put back after the close. info and
// path_info share fill and kind_of, which turn a stat result into a FileInfo.
void fill(const struct stat& st, FileInfo& out) {
    out.size_bytes = static_cast<std::uint64_t>(st.st_size);
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    // Seconds and the rest become one count of nanoseconds: 5 s and 7 ns give 5000000007. The cast
    // comes first so that the product has 64 bits.
    out.modified_ns =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Sockets count as pipes, and both sorts of device share one kind, so open_for_writing, which
// refuses only block devices, looks at the mode itself.
FileKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISDIR(mode)) return FileKind::folder;
    if (S_ISFIFO(mode) || S_ISSOCK(mode)) return FileKind::pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::device;
    return FileKind::other;
}

}  // namespace

SystemError last_error() {
    return errno;
}

void set_last_error(SystemError error) {
    errno = error;
}

std::string error_text(SystemError error) {
    return std::strerror(error);
}

SystemError File::close() {
    if (handle_ < 0) return 0;
    const int result = ::close(handle_);
    // Forgotten even when close failed: Linux has freed the number by then, and a second close
    // could hit a file that another thread has just opened.
    handle_ = kNoHandle;
    return result == 0 ? 0 : errno;
}

bool File::info(FileInfo& out) const {
    struct stat st {};
    if (fstat(handle_, &st) != 0) return false;
    out.kind = kind_of(st.st_mode);
    fill(st, out);
    return true;
}

// pread leaves the file's position alone. A signal that comes before any byte starts the call
// again; a short read is passed on as it is, and `got` stays unset on failure.
bool File::read_at(std::uint64_t offset, void* out, std::size_t count, std::size_t& got) const {
    ssize_t done;
    do {
        done = pread(handle_, out, count, static_cast<off_t>(offset));
    } while (done < 0 && errno == EINTR);
    if (done < 0) return false;
    got = static_cast<std::size_t>(done);
    return true;
}

bool File::read(void* out, std::size_t count, std::size_t& got) const {
    ssize_t done;
    do {
        done = ::read(handle_, out, count);
    } while (done < 0 && errno == EINTR);
    if (done < 0) return false;
    got = static_cast<std::size_t>(done);
    return true;
}

bool File::write_all(const void* data, std::size_t size) const {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(handle_, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only a part: of 10 bytes with 6 taken, the next round offers the last
        // 4. When a later round fails, the earlier bytes are already in the file.
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool File::seek(std::uint64_t offset) const {
    return lseek(handle_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool File::seek_end() const {
    return lseek(handle_, 0, SEEK_END) >= 0;
}

// Moves by nothing from where it stands and reports the place. A pipe has no position, so this
// fails there and leaves `offset` alone.
bool File::position(std::uint64_t& offset) const {
    const off_t at = lseek(handle_, 0, SEEK_CUR);
    if (at < 0) return false;
    offset = static_cast<std::uint64_t>(at);
    return true;
}

bool File::cut(std::uint64_t size) const {
    // The position stays where it was, so a write after a cut to 0 leaves a gap of zeros unless
    // the caller seeks first.
    return ftruncate(handle_, static_cast<off_t>(size)) == 0;
}

bool File::sync() const {
    return fsync(handle_) == 0;
}

void File::advise_sequential() const {
    posix_fadvise(handle_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void File::start_writeback(std::uint64_t offset, std::uint64_t size) const {
    // Only starts the writing and does not wait for it, so it promises nothing about what is on
    // the disk; sync() does that.
    sync_file_range(handle_, static_cast<off_t>(offset), static_cast<off_t>(size),
                    SYNC_FILE_RANGE_WRITE);
}

File::Lock File::lock_exclusive(std::chrono::milliseconds wait) const {
    // flock has no time limit of its own: try, and look again a little later.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The first try comes before any look at the clock, so a wait of 0 still tries once. With 50
    // ms the tries fall at about 0, 20, 40 and 60 ms, and the last one gives `busy`.
    while (flock(handle_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return Lock::failed;
        if (std::chrono::steady_clock::now() >= deadline) return Lock::busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Lock::taken;
}

File::Lock FileLock::take(const File& file, const std::string&, std::chrono::milliseconds wait) {
    // holder_ stays empty here, so release() does not end this lock: it lasts until every copy of
    // the open file is closed.
    return file.lock_exclusive(wait);
}

File open_for_reading(const std::string& path) {
    return File(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

File open_for_writing(const std::string& path, bool also_read) {
    // Not blocking: a FIFO without a reader, or a device, would hold the open for good.
    File file(::open(path.c_str(),
                     (also_read ? O_RDWR : O_WRONLY) | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!file.valid()) return file;
    struct stat st {};
    if (fstat(file.get(), &st) != 0) return File();
    // A pipe without a reader blocks the run for good once it is full; a block
    // device is somebody's disk.
    int refused = 0;
    if (S_ISDIR(st.st_mode)) refused = EISDIR;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISBLK(st.st_mode)) refused = ESPIPE;
    // The flag was wanted for the open alone. It is taken out of the flags read back, so that the
    // others stay and later writes wait as usual.
    const int flags = fcntl(file.get(), F_GETFL);
    if (refused == 0 && (flags < 0 || fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0))
        refused = errno;
    if (refused != 0) {
        file.close();
        errno = refused;
    }
    return file;
}

File create_beside(const std::string& target, const char* tag, std::string& path) {
    // For the target "out/a.bat" and the tag "run" the stem is "out/.a.bat.run."; the random
    // digits follow it.
    const std::string stem = folder_of(target) + "/." + name_of(target) + "." + tag + ".";
    return create_with_random_name(stem, path, [](const std::string& name) {
        // O_EXCL makes a name that is taken fail with EEXIST, the one error after which
        // create_with_random_name tries another.
        return File(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    });
}

File create_scratch_beside(const std::string& target) {
    // Unnamed from the start where the file system can: no moment leaves a name behind.
    File unnamed(::open(folder_of(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (unnamed.valid()) return unnamed;
    std::string path;
    File file = create_beside(target, "run", path);
    // Without O_TMPFILE the file has a name for a moment. Once unlinked, its data lives as long as
    // the descriptor; if the unlink fails, no file is handed out.
    if (file.valid() && ::unlink(path.c_str()) != 0) {
        const int error = errno;
        file.close();
        errno = error;
    }
    return file;
}

bool rename_over(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool remove_file(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool create_folder(const std::string& path) {
    return mkdir(path.c_str(), 0777) == 0;
}

bool list_folder(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return false;
    // Cleared only once the folder is open, so a failure leaves the caller's list as it was.
    names.clear();
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return true;
}

bool path_info(const std::string& path, FileInfo& out) {
    struct stat st {};
    out = FileInfo{};
    // A path that leads nowhere is an answer, not a failure: true, with the kind left at
    // `missing`. ENOTDIR is the case of "a.txt/b" where a.txt is a file.
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
    out.kind = kind_of(st.st_mode);
    fill(st, out);
    return true;
}

bool file_mode(const std::string& path, unsigned& mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // Drops the bits for the file's type: 0100644 becomes 0644.
    mode = st.st_mode & 07777;
    return true;
}

bool set_mode(const File& file, unsigned mode) {
    return fchmod(file.get(), static_cast<mode_t>(mode)) == 0;
}

bool may_write(const std::string& path) {
    return access(path.c_str(), W_OK) == 0;
}

bool may_execute(const std::string& path) {
    FileInfo info;
    if (!path_info(path, info)) return false;
    // X_OK on a folder means that it may be searched, so the kind is checked first. path_info
    // succeeds for a missing file, hence the errno set here.
    if (info.kind != FileKind::regular) {
        errno = info.kind == FileKind::missing ? ENOENT : EACCES;
        return false;
    }
    return access(path.c_str(), X_OK) == 0;
}

void sync_folder(const std::string& folder) {
    File dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) fsync(dir.get());
}

std::string canonical_path(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return {};
    return resolved;
}

// "x/y" gives "x", "/y" gives "/" and "y" gives ".". With "x/" the folder is "x" and name_of gives
// an empty name.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::uint64_t random_number() {
    std::uint64_t random = 0;
    if (getrandom(&random, sizeof random, 0) != sizeof random) {
        static std::uint64_t counter = 0;
        random ^=
            static_cast<std::uint64_t>(getpid()) << 32 ^
            static_cast<std::uint64_t>(++counter) * 0x9E3779B97F4A7C15ULL ^
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    return random;
}

}  // namespace veltrano::platform
