#include "run_files.h"

#include <cerrno>
#include <cstring>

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
    length_ = static_cast<std::int64_t>(info.size_bytes);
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

bool RecordFile::open(const std::string& path, std::chrono::milliseconds lock_wait) {
    if (!out_.open(path, platform::OutputFile::Mode::kept, true)) {
        reason_ = out_.reason();
        return false;
    }
    switch (lock_.take(out_.file(), path, lock_wait)) {
        case platform::File::Lock::taken:
            break;
        case platform::File::Lock::busy:
            reason_ = kStillLocked;
            out_.discard();
            return false;
        case platform::File::Lock::failed:
            reason_ = error_text(last_error());
            return false;
    }
    platform::FileInfo info;
    if (!out_.file().info(info) ||
        (info.kind == platform::FileKind::regular && !out_.file().cut())) {
        reason_ = error_text(last_error());
        return false;
    }
    return true;
}

bool RecordFile::write(const char* data, std::size_t size) {
    if (out_.write(data, size)) return true;
    reason_ = out_.reason();
    return false;
}

bool RecordFile::rewind() {
    if (out_.file().seek(0)) return true;
    reason_ = error_text(last_error());
    return false;
}

bool RecordFile::close() {
    if (out_.commit()) return true;
    reason_ = out_.reason();
    return false;
}

}  // namespace veltrano
