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
#include "table_order/memory_sort.h"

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

// The table order's block writer over a file: a failure or a cancel is the fault.
class Writer {
  public:
    Writer(const platform::File& file, Fault& fault) : sink_{file, fault}, out_(sink_) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Room for `n` bytes (at most kWriteBlock), or nullptr after a failure.
    char* room(std::size_t n) { return out_.room(n); }
    void commit(std::size_t n) { out_.commit(n); }
    std::size_t space() const { return out_.space(); }
    bool write(const char* data, std::size_t n) { return out_.write(data, n); }
    bool write_line(std::string_view line) { return out_.write_line(line); }

    // An empty block still answers a cancel.
    bool flush() {
        if (out_.space() == kWriteBlock && sink_.fault.stopped()) return false;
        return out_.flush();
    }
    void start_writeback_early() { sink_.early_writeback = true; }
    std::uint64_t written() const { return sink_.written + (kWriteBlock - out_.space()); }

  private:
    struct FileSink {
        const platform::File& file;
        Fault& fault;
        std::uint64_t written = 0;
        bool early_writeback = false;
        std::uint64_t synced = 0;

        bool operator()(const char* data, std::size_t n) {
            if (fault.stopped()) return false;
            written += n;
            if (!file.write_all(data, n)) return fault.fail(platform::last_error());
            if (early_writeback && written - synced >= kWritebackStep) {
                // The disk starts on what is written while the rest is sorted, so the
                // final fsync waits for little more than the last step.
                file.start_writeback(synced, written - synced);
                synced = written;
            }
            return true;
        }
    };

    FileSink sink_;
    table_order::BlockWriter<FileSink, kWriteBlock> out_;
};

}  // namespace veltrano::table_sort
