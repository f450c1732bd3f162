// The files of one run on disk: the MIDI file read with pread, and the record file,
// locked so that no other run cuts it while a sort may still be reading it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "byte_source.h"
#include "line_sink.h"

namespace veltrano {

// Owns a descriptor; closes it when it goes.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    ~FileDescriptor() { close(); }
    void reset(int fd) {
        close();
        fd_ = fd;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Returns the close result's errno (0 when it worked or there was nothing to close).
    int close();

  private:
    int fd_ = -1;
};

class InputFile final : public ByteSource {
  public:
    // Opens `path`; on failure returns false with reason() set.
    bool open(const std::string& path);
    std::int64_t length() const { return length_; }
    // From then on each read that the block read before does not hold reads a block
    // of this size ahead, one system call for some sixty window loads. What the
    // window sees stays as it was: a block that comes short or fails is dropped and
    // the request is read exactly as without read-ahead, with the same outcome.
    void read_ahead(std::size_t block_size) { ahead_.resize(block_size); }
    bool read(std::int64_t offset, std::uint8_t* out, std::size_t count) override;
    std::string reason() const override { return reason_; }
    void close() { fd_.close(); }

    static constexpr std::size_t kReadAheadBlock = 64 * 1024;

  private:
    bool read_exactly(std::int64_t offset, std::uint8_t* out, std::size_t count);
    void load_ahead(std::int64_t offset);

    FileDescriptor fd_;
    std::int64_t length_ = 0;
    std::string reason_;
    std::vector<std::uint8_t> ahead_;  // empty: no read-ahead
    std::int64_t ahead_offset_ = 0;    // file offset of ahead_[0]
    std::size_t ahead_size_ = 0;       // bytes of ahead_ that hold file bytes
};

// RES_FILE.TXT, held under an exclusive lock from before it is cut until the sort
// that reads it ends: the sort inherits the open file, and the lock with it.
class RecordFile final : public LineSink {
  public:
    static constexpr std::chrono::milliseconds kLockWait{10000};
    static constexpr const char* kStillLocked = "still locked by an earlier run's sort";

    // Opens or creates `path` and waits at most `lock_wait` for the exclusive lock (an
    // earlier run's sort holds it until it ends); the wait ends early, failing, once
    // `give_up` says so. Then the old records go; the file is cut to the new ones
    // when the sort takes it and when it closes.
    bool open(const std::string& path, std::chrono::milliseconds lock_wait = kLockWait,
              const std::function<bool()>& give_up = {});
    bool write(const char* data, std::size_t size) override;
    std::string reason() const override { return reason_; }
    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    // Cuts the file to the records and rewinds for the sort, which reads it through
    // the same open description.
    bool rewind();
    // Cuts the file to the records written, then closes it.
    bool close();

  private:
    bool cut_to_written();

    FileDescriptor fd_;
    bool regular_ = false;
    std::int64_t written_ = 0;
    std::string path_;
    std::string reason_;
};

// Writes `data` to a descriptor whole; false with errno set.
bool write_all(int fd, const char* data, std::size_t size);

// Creates or cuts `path` and writes `text` into it; false with `reason` set.
bool write_text_file(const std::string& path, const std::string& text, std::string& reason);

}  // namespace veltrano
