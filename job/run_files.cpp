#include "run_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace veltrano {

int FileDescriptor::close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
}

bool InputFile::open(const std::string& path) {
    fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd_.valid()) {
        reason_ = std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd_.get(), &info) != 0) {
        reason_ = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        reason_ = std::strerror(EISDIR);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason_ = "not a regular file";
        return false;
    }
    length_ = info.st_size;
    return true;
}

bool InputFile::read(std::int64_t offset, std::uint8_t* out, std::size_t count) {
    if (count <= ahead_.size()) {
        const auto held = [&] {
            return offset >= ahead_offset_ &&
                   static_cast<std::uint64_t>(offset - ahead_offset_) + count <= ahead_size_;
        };
        if (!held()) load_ahead(offset);
        if (held()) {
            std::memcpy(out, ahead_.data() + (offset - ahead_offset_), count);
            return true;
        }
    }
    return read_exactly(offset, out, count);
}

// One try only: errors and short reads are left for read_exactly to meet and report.
void InputFile::load_ahead(std::int64_t offset) {
    ahead_size_ = 0;
    ssize_t got;
    do {
        got = pread(fd_.get(), ahead_.data(), ahead_.size(), offset);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return;
    ahead_offset_ = offset;
    ahead_size_ = static_cast<std::size_t>(got);
}

bool InputFile::read_exactly(std::int64_t offset, std::uint8_t* out, std::size_t count) {
    while (count > 0) {
        const ssize_t got = pread(fd_.get(), out, count, offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            reason_ = std::strerror(errno);
            return false;
        }
        if (got == 0) {
            reason_ = "the file became shorter while it was read";
            return false;
        }
        out += got;
        offset += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool RecordFile::open(const std::string& path, std::chrono::milliseconds lock_wait,
                      const std::function<bool()>& give_up) {
    path_ = path;
    fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!fd_.valid()) {
        reason_ = std::strerror(errno);
        return false;
    }
    // flock has no time limit of its own: try, and look again a little later.
    const auto deadline = std::chrono::steady_clock::now() + lock_wait;
    while (flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            reason_ = std::strerror(errno);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline || (give_up && give_up())) {
            reason_ = kStillLocked;
            fd_.close();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    struct stat info {};
    if (fstat(fd_.get(), &info) != 0) {
        reason_ = std::strerror(errno);
        return false;
    }
    regular_ = S_ISREG(info.st_mode);
    written_ = 0;
    // The old records go now, all but one byte that the first record overwrites: a
    // file cut to zero is written back to the disk when it closes (ext4), which would
    // hold a cancelled run's end for as long as that takes.
    if (regular_ && info.st_size > 1 && ftruncate(fd_.get(), 1) != 0) {
        reason_ = std::strerror(errno);
        return false;
    }
    // A pipe without a reader would block the run for good once it is full, and the
    // sort could not read it again anyway.
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        reason_ = std::strerror(ESPIPE);
        return false;
    }
    return true;
}

bool RecordFile::write(const char* data, std::size_t size) {
    if (write_all(fd_.get(), data, size)) {
        written_ += static_cast<std::int64_t>(size);
        return true;
    }
    reason_ = std::strerror(errno);
    return false;
}

bool RecordFile::cut_to_written() {
    if (!regular_ || ftruncate(fd_.get(), written_) == 0) return true;
    reason_ = std::strerror(errno);
    return false;
}

bool RecordFile::rewind() {
    if (!cut_to_written()) return false;
    if (lseek(fd_.get(), 0, SEEK_SET) == 0) return true;
    reason_ = std::strerror(errno);
    return false;
}

bool RecordFile::close() {
    if (!fd_.valid()) return true;
    const bool cut = cut_to_written();
    const int error = fd_.close();
    if (!cut) return false;
    if (error == 0) return true;
    reason_ = std::strerror(error);
    return false;
}

bool write_text_file(const std::string& path, const std::string& text, std::string& reason) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.valid() || !write_all(fd.get(), text.data(), text.size())) {
        reason = std::strerror(errno);
        return false;
    }
    if (const int error = fd.close()) {
        reason = std::strerror(error);
        return false;
    }
    return true;
}

}  // namespace veltrano
