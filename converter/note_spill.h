// Where a top-voice run that reads its file once keeps the notes it has read, until
// the whole table gives their comment marks: blocks of bytes, written in order and
// read back from the start. A run on disk keeps them in a file that no name reaches
// (job/); a run in memory keeps them in memory.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace veltrano {

class NoteSpill {
  public:
    // 4 bytes a note: a block of 64 KiB.
    static constexpr std::size_t kBlockNotes = 16384;

    explicit NoteSpill(std::size_t block_notes = kBlockNotes)
        : block_notes_(block_notes > 0 ? block_notes : 1) {}
    virtual ~NoteSpill() = default;

    // How many notes the run holds before it hands them on as a block.
    std::size_t block_notes() const { return block_notes_; }

    // False when the bytes cannot be kept: the run then reads the file again for the
    // notes from that block on.
    virtual bool write(const void* bytes, std::size_t size) = 0;
    // To the first byte written, for read().
    virtual bool rewind() = 0;
    // Exactly `size` bytes, on from the last read.
    virtual bool read(void* bytes, std::size_t size) = 0;

  private:
    std::size_t block_notes_;
};

class MemorySpill final : public NoteSpill {
  public:
    using NoteSpill::NoteSpill;
    bool write(const void* bytes, std::size_t size) override {
        bytes_.append(static_cast<const char*>(bytes), size);
        return true;
    }
    bool rewind() override {
        read_at_ = 0;
        return true;
    }
    bool read(void* bytes, std::size_t size) override {
        if (size > bytes_.size() - read_at_) return false;
        std::memcpy(bytes, bytes_.data() + read_at_, size);
        read_at_ += size;
        return true;
    }

  private:
    std::string bytes_;
    std::size_t read_at_ = 0;
};

}  // namespace veltrano
