// What the parts of the table sort share: the first fault, which stops every later
// step; buffers that grow without zeroing; and the buffered writer of the table and of
// the runs on disk.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/system_file.h"

namespace veltrano::table_sort {

constexpr std::size_t kWriteBlock = std::size_t{1} << 20;
constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;

// Where the first failure came from; later steps stop on it. A cancel counts as one.
struct Fault {
    platform::SystemError error = 0;
    bool reading = false;
    bool cancelled = false;
    const std::function<bool()>* cancel_requested = nullptr;  // asked one call at a time
    bool set() const { return error != 0; }
    bool fail(platform::SystemError e, bool on_input = false) {
        if (error == 0) {
            error = e != 0 ? e : EIO;
            reading = on_input;
        }
        return false;
    }
    // True after a failure, or once a cancel was asked for, which then is the failure.
    bool stopped() {
        if (error == 0 && cancel_requested != nullptr && *cancel_requested &&
            (*cancel_requested)()) {
            fail(ECANCELED);
            cancelled = true;
        }
        return error != 0;
    }
};

// Bytes that are not zeroed first: a window of a small file then touches only the
// pages that the file fills.
class Buffer {
  public:
    explicit Buffer(std::size_t size) : bytes_(new char[size]), size_(size) {}
    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    void grow() {
        std::unique_ptr<char[]> bigger(new char[size_ * 2]);
        std::memcpy(bigger.get(), bytes_.get(), size_);
        bytes_ = std::move(bigger);
        size_ *= 2;
    }

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

class Writer {
  public:
    Writer(const platform::File& file, Fault& fault)
        : file_(file), fault_(fault), buffer_(kWriteBlock) {}

    // Room for `n` bytes (at most kWriteBlock), or nullptr after a failure.
    char* room(std::size_t n) {
        if (buffer_.size() - used_ < n && !flush()) return nullptr;
        return buffer_.data() + used_;
    }
    void commit(std::size_t n) {
        used_ += n;
        written_ += n;
    }
    std::size_t space() const { return buffer_.size() - used_; }

    bool write(const char* data, std::size_t n) {
        if (n > buffer_.size()) {
            if (!flush()) return false;
            written_ += n;
            return write_all(data, n);
        }
        char* at = room(n);
        if (at == nullptr) return false;
        std::memcpy(at, data, n);
        commit(n);
        return true;
    }
    bool write_line(std::string_view line) {
        return write(line.data(), line.size()) && write("\n", 1);
    }

    bool flush() {
        if (fault_.stopped()) return false;
        const bool ok = write_all(buffer_.data(), used_);
        used_ = 0;
        if (ok && early_writeback_ && written_ - synced_ >= kWritebackStep) {
            // The disk starts on what is written while the rest is sorted, so the
            // final fsync waits for little more than the last step.
            file_.start_writeback(synced_, written_ - synced_);
            synced_ = written_;
        }
        return ok;
    }
    void start_writeback_early() { early_writeback_ = true; }
    std::uint64_t written() const { return written_; }

  private:
    bool write_all(const char* data, std::size_t n) {
        return file_.write_all(data, n) || fault_.fail(platform::last_error());
    }

    const platform::File& file_;
    Fault& fault_;
    Buffer buffer_;
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;
    bool early_writeback_ = false;
    std::uint64_t synced_ = 0;
};

}  // namespace veltrano::table_sort
