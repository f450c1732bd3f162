// The files of one run on disk: the MIDI file read at offsets, and the record file,
// locked so that no other run cuts it while a sort may still be reading it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "converter/byte_source.h"
#include "converter/line_sink.h"
#include "converter/note_spill.h"
#include "platform/output_file.h"
#include "platform/system_file.h"

namespace veltrano {

class InputFile final : public ByteSource {
  public:
    // Opens `path`; on failure returns false with reason() set.
    bool open(const std::string& path);
    std::int64_t length() const { return length_; }
    // From then on each read that the block read before does not hold reads a block
    // of this size ahead, one system call for some sixty window loads. What the
    // window sees stays as it was: a block that comes short or fails is dropped and
    // the request is read exactly as without read-ahead, with the same outcome.
    // Without the memory for the block, the reads go as without read-ahead.
    void read_ahead(std::size_t block_size);
    bool read(std::int64_t offset, std::uint8_t* out, std::size_t count) override;
    std::string reason() const override { return reason_; }
    void close() { file_.close(); }

    static constexpr std::size_t kReadAheadBlock = 64 * 1024;

  private:
    bool read_exactly(std::int64_t offset, std::uint8_t* out, std::size_t count);
    void load_ahead(std::int64_t offset);

    platform::File file_;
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
    static constexpr const char* kStillLocked = "still locked by an earlier run's sort";

    // Opens or creates `path` and waits at most `lock_wait` for the exclusive lock (an
    // earlier run's sort holds it until it ends); the wait ends early, failing, once
    // `give_up` says so. Then the old records go; the file is cut to the new ones when
    // the sort takes it and when it closes.
    bool open(const std::string& path, std::chrono::milliseconds lock_wait = platform::kLockWait,
              const std::function<bool()>& give_up = {});
    bool write(const char* data, std::size_t size) override;
    std::string reason() const override { return reason_; }
    const platform::File& file() const { return out_.file(); }
    const std::string& path() const { return out_.path(); }
    // Cuts the file to the records and rewinds for the sort, which reads it through
    // the same open description.
    bool rewind();
    // Cuts the file to the records written, then closes it.
    bool close();
    // The lock, for the sort to keep until it ends; the file may close before.
    platform::FileLock take_lock() { return std::move(lock_); }

  private:
    bool cut_to_written();

    platform::OutputFile out_;
    platform::FileLock lock_;
    bool regular_ = false;
    std::uint64_t written_ = 0;
    std::string reason_;
};

// Top voice's kept notes, in a file beside the record file that no name reaches: it
// goes when the run ends, however it ends.
class ScratchSpill final : public NoteSpill {
  public:
    // False when no such file can be made: the run then reads its input twice.
    bool open(const std::string& beside);
    bool write(const void* bytes, std::size_t size) override;
    bool rewind() override;
    bool read(void* bytes, std::size_t size) override;
    void close() { file_.close(); }

  private:
    platform::File file_;
};

}  // namespace veltrano
