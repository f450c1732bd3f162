/*
 * Does the file work of a run: reading the input at given offsets through a read-ahead block,
 * writing the records under a lock, and spilling to a scratch file that is read back. Each call
 * returns false on failure, and the input and the records also keep the cause in reason_ for the
 * caller's message. The records follow a fixed order: open takes the lock before it cuts old
 * content, writes are counted in written_, and close cuts the file to that count before it
 * commits.
 */
#include "job/run_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace veltrano {

using platform::error_text;
using platform::last_error;

bool InputFile::open(const std::string& path) {
    file_ = platform::open_for_reading(path);
    platform::FileInfo info;
    if (!file_.valid() || !file_.info(info)) {
        reason_ = error_text(last_error());
        return false;
    }
    if (info.kind == platform::FileKind::folder) {
        reason_ = error_text(EISDIR);
        return false;
    }
    if (info.kind != platform::FileKind::regular) {
        reason_ = "not a regular file";
        return false;
    }
    // The length is taken once, here; a file that shrinks later is noticed by read_exactly.
    length_ = static_cast<std::int64_t>(info.size_bytes);
    return true;
}

// A request that fits the block is served from it, loading a new block at `offset` if needed; a
// larger one goes straight to the file.
bool InputFile::read(std::int64_t offset, std::uint8_t* out, std::size_t count) {
    if (count <= ahead_.size()) {
        const auto held = [&] {
            // The first test keeps the difference from being negative before the cast. With 50
            // bytes held from offset 100, 10 bytes at 140 are held (40 + 10), but 10 at 141 are
            // not.
            return offset >= ahead_offset_ &&
                   static_cast<std::uint64_t>(offset - ahead_offset_) + count <= ahead_size_;
        };
        if (!held()) load_ahead(offset);
        // Asked again because the load may have failed or come up short, as near the end of the
        // file; read_exactly then settles it.
        if (held()) {
            std::memcpy(out, ahead_.data() + (offset - ahead_offset_), count);
            return true;
        }
    }
    return read_exactly(offset, out, count);
}

void InputFile::read_ahead(std::size_t block_size) {
    try {
        ahead_.resize(block_size);
    } catch (const std::bad_alloc&) {
        // Lack of memory costs only speed: with an empty block, every read of at least one byte
        // goes to read_exactly.
        std::vector<std::uint8_t>().swap(ahead_);
    }
}

// One try only: errors and short reads are left for read_exactly to meet and report.
void InputFile::load_ahead(std::int64_t offset) {
    // Cleared before the read, which may overwrite the block even if it then fails; the old range
    // must not match the new bytes.
    ahead_size_ = 0;
    std::size_t got = 0;
    if (!file_.read_at(static_cast<std::uint64_t>(offset), ahead_.data(), ahead_.size(), got) ||
        got == 0)
        return;
    ahead_offset_ = offset;
    ahead_size_ = got;
}

bool InputFile::read_exactly(std::int64_t offset, std::uint8_t* out, std::size_t count) {
    while (count > 0) {
        std::size_t got = 0;
        if (!file_.read_at(static_cast<std::uint64_t>(offset), out, count, got)) {
            reason_ = error_text(last_error());
            return false;
        }
        // No error and no bytes means the end of the file, and without this test the loop would
        // never finish.
        if (got == 0) {
            reason_ = "the file became shorter while it was read";
            return false;
        }
        out += got;
        offset += static_cast<std::int64_t>(got);
        count -= got;
    }
    return true;
}

bool RecordFile::open(const std::string& path, std::chrono::milliseconds lock_wait,
                      const std::function<bool()>& give_up) {
    if (!out_.open(path, platform::OutputFile::Mode::kept, true)) {
        reason_ = out_.reason();
        return false;
    }
    // In short waits, so that a run that is given up stops waiting at once.
    constexpr std::chrono::milliseconds kSlice{20};
    const auto deadline = std::chrono::steady_clock::now() + lock_wait;
    for (bool taken = false; !taken;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A wait of 50 ms is taken as about 20, 20 and 10. max turns a deadline already passed
        // into a wait of 0, so the lock is tried at least once even when `lock_wait` is 0.
        switch (lock_.take(out_.file(), path,
                           std::max(std::chrono::milliseconds{0}, std::min(left, kSlice)))) {
            case platform::File::Lock::taken:
                taken = true;
                break;
            case platform::File::Lock::busy:
                // `left` was measured before this wait, so a value within one slice means that the
                // time is now used up.
                if (left > kSlice && !(give_up && give_up())) break;
                reason_ = kStillLocked;
                out_.discard();
                return false;
            case platform::File::Lock::failed:
                reason_ = error_text(last_error());
                return false;
        }
    }
    platform::FileInfo info;
    if (!out_.file().info(info)) {
        reason_ = error_text(last_error());
        return false;
    }
    // Remembered for cut_to_written, which leaves anything but a regular file uncut.
    regular_ = info.kind == platform::FileKind::regular;
    written_ = 0;
    // The old records go now, all but one byte that the first record overwrites: a
    // file cut to zero is written back to the disk when it closes (ext4), which would
    // hold a cancelled run's end for as long as that takes.
    if (regular_ && info.size_bytes > 1 && !out_.file().cut(1)) {
        reason_ = error_text(last_error());
        return false;
    }
    return true;
}

bool RecordFile::write(const char* data, std::size_t size) {
    if (out_.write(data, size)) {
        written_ += size;
        return true;
    }
    reason_ = out_.reason();
    return false;
}

// Removes what remains of older content past the new records, such as the one byte that open keeps
// when no record is written at all.
bool RecordFile::cut_to_written() {
    if (!regular_ || out_.file().cut(written_)) return true;
    reason_ = error_text(last_error());
    return false;
}

// written_ is not reset, so a later close still cuts at the full length written so far.
bool RecordFile::rewind() {
    if (!cut_to_written()) return false;
    if (out_.file().seek(0)) return true;
    reason_ = error_text(last_error());
    return false;
}

bool RecordFile::close() {
    // The cut has to come before the commit, while the file is still open; if it fails, the output
    // is discarded instead of committed.
    if (out_.file().valid() && !cut_to_written()) {
        out_.discard();
        return false;
    }
    if (out_.commit()) return true;
    reason_ = out_.reason();
    return false;
}

bool ScratchSpill::open(const std::string& beside) {
    file_ = platform::create_scratch_beside(beside);
    return file_.valid();
}

bool ScratchSpill::write(const void* bytes, std::size_t size) {
    return file_.write_all(bytes, size);
}

// Writing and reading share the file's one position, so this call has to come between the last
// write and the first read.
bool ScratchSpill::rewind() {
    return file_.seek(0);
}

// Gives all `size` bytes or fails: short reads are continued, and the end of the file before the
// last byte counts as a failure.
bool ScratchSpill::read(void* bytes, std::size_t size) {
    auto* out = static_cast<char*>(bytes);
    while (size > 0) {
        std::size_t got = 0;
        if (!file_.read(out, size, got) || got == 0) return false;
        out += got;
        size -= got;
    }
    return true;
}

}  // namespace veltrano
