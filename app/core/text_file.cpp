#include "app/core/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace veltrano {

namespace {

constexpr std::size_t kReadBytes = 1 << 20;

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads `count` bytes at `offset`, fewer at the end of the file; -1 with the system's
// error in `error` on failure.
std::int64_t read_at(const ViewerFile& file, char* out, std::size_t count, std::uint64_t offset,
                     platform::SystemError& error) {
    std::size_t done = 0;
    while (done < count) {
        std::size_t got = 0;
        if (!file.read_at(offset + done, out + done, count - done, got, error)) return -1;
        if (got == 0) break;
        done += got;
    }
    return static_cast<std::int64_t>(done);
}

}  // namespace

bool FileStamp::operator==(const FileStamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode &&
           size_bytes == other.size_bytes && modified_ns == other.modified_ns;
}

FileStamp file_stamp(ViewerFiles& files, const std::string& path) {
    platform::FileInfo info;
    if (!files.path_info(path, info) || info.kind == platform::FileKind::missing) return {};
    return FileStamp{true, info.device, info.inode, info.size_bytes, info.modified_ns};
}

TextFile::~TextFile() = default;

FileStatus TextFile::open(const std::string& path) {
    path_ = path;
    // A pipe given by mistake does not hang the open; it is refused below.
    platform::SystemError error = 0;
    file_ = files_.open_for_reading(path, error);
    platform::FileInfo info;
    if (file_ == nullptr || !file_->info(info, error)) return status_ = file_error(path, error);
    if (info.kind == platform::FileKind::folder) return status_ = file_error(path, EISDIR);
    if (info.kind != platform::FileKind::regular)
        return status_ = FileStatus{EINVAL, path + ": not a regular file"};
    size_bytes_ = info.size_bytes;
    // A first read finds a file that opens but cannot be read (EIO, or a folder's EISDIR
    // on some file systems) before any window shows it as empty.
    char probe = 0;
    if (size_bytes_ > 0 && read_at(*file_, &probe, 1, 0, error) < 0)
        return status_ = file_error(path, error);
    return status_;
}

bool TextFile::index_some(std::uint64_t max_bytes) {
    if (indexed()) return true;
    std::string block(kReadBytes, '\0');
    std::uint64_t budget = max_bytes;
    while (budget > 0 && indexed_bytes_ < size_bytes_) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>({kReadBytes, budget, size_bytes_ - indexed_bytes_}));
        platform::SystemError error = 0;
        const std::int64_t got = read_at(*file_, block.data(), want, indexed_bytes_, error);
        if (got < 0) {
            status_ = file_error(path_, error);
            break;
        }
        if (got == 0) {
            // The file shrank since it was opened: what is there is all there is.
            size_bytes_ = indexed_bytes_;
            break;
        }
        const char* begin = block.data();
        const char* end = begin + got;
        for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p)));
             ++p) {
            const std::uint64_t eol = indexed_bytes_ + static_cast<std::uint64_t>(p - begin);
            const bool cr = (p > begin ? p[-1] : last_byte_) == '\r' && eol > starts_.back();
            longest_line_bytes_ = std::max(longest_line_bytes_, eol - starts_.back() - cr);
            starts_.push_back(eol + 1);
        }
        last_byte_ = end[-1];
        // From the first block's lines, room for the whole file's: growing by doubling
        // would for a moment hold half as much again. A first block of very short lines
        // must not make it reserve more than a quarter of the file's size.
        if (indexed_bytes_ == 0 && starts_.size() > 1 &&
            static_cast<std::uint64_t>(got) < size_bytes_) {
            const std::uint64_t per_line =
                std::max<std::uint64_t>(32, static_cast<std::uint64_t>(got) / (starts_.size() - 1));
            starts_.reserve(static_cast<std::size_t>(size_bytes_ / per_line * 11 / 10));
        }
        indexed_bytes_ += static_cast<std::uint64_t>(got);
        budget -= std::min<std::uint64_t>(budget, static_cast<std::uint64_t>(got));
    }
    if (indexed() && line_count() == starts_.size()) {
        longest_line_bytes_ = std::max(longest_line_bytes_, size_bytes_ - starts_.back());
    }
    return indexed();
}

std::size_t TextFile::line_count() const {
    if (!indexed()) return starts_.size() - 1;
    const bool ends_in_eol = starts_.back() == indexed_bytes_;
    return ends_in_eol ? starts_.size() - 1 : starts_.size();
}

std::uint64_t TextFile::line_start(std::size_t line) const {
    return line < starts_.size() ? starts_[line] : indexed_bytes_;
}

std::size_t TextFile::line_at(std::uint64_t offset) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

std::vector<std::string> TextFile::lines(std::size_t first, std::size_t count,
                                         std::size_t max_line_bytes) const {
    std::vector<std::string> out;
    const std::size_t last = std::min(line_count(), first + count);
    if (first >= last) return out;
    const std::uint64_t begin = line_start(first);
    const std::uint64_t end = line_start(last);
    // Short lines (the usual case) come in one read; very long ones one by one, cut.
    const bool one_read = end - begin <= std::uint64_t(last - first) * max_line_bytes;
    std::string block;
    if (one_read) block = bytes(begin, static_cast<std::size_t>(end - begin));
    for (std::size_t line = first; line < last; ++line) {
        const std::uint64_t start = line_start(line);
        const std::uint64_t stop = line_start(line + 1);
        std::string text;
        if (one_read) {
            const std::uint64_t from = std::min<std::uint64_t>(start - begin, block.size());
            const std::uint64_t to = std::min<std::uint64_t>(stop - begin, block.size());
            text = block.substr(from, to - from);
        } else {
            text = bytes(start, static_cast<std::size_t>(
                                    std::min<std::uint64_t>(stop - start, max_line_bytes + 2)));
        }
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
            if (!text.empty() && text.back() == '\r') text.pop_back();
        }
        if (text.size() > max_line_bytes) text.resize(max_line_bytes);
        out.push_back(std::move(text));
    }
    return out;
}

std::string TextFile::bytes(std::uint64_t offset, std::size_t count) const {
    std::string out(count, '\0');
    platform::SystemError error = 0;
    const std::int64_t got = file_ ? read_at(*file_, out.data(), count, offset, error) : -1;
    out.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return out;
}

std::int64_t TextFile::find(const std::string& needle, std::uint64_t from, std::uint64_t to,
                            std::uint64_t max_bytes, std::uint64_t* next, bool match_case) const {
    to = std::min(to, size_bytes_);
    *next = to;
    if (needle.empty() || from >= to) return -1;
    std::string lowered = needle;
    if (!match_case) std::transform(lowered.begin(), lowered.end(), lowered.begin(), ascii_lower);
    const std::uint64_t stop = std::min(to, from + std::max<std::uint64_t>(max_bytes, 1));
    std::string block;
    std::uint64_t pos = from;
    while (pos < stop) {
        const std::uint64_t chunk = std::min<std::uint64_t>(kReadBytes, stop - pos);
        // The overlap finds a match that crosses into the next chunk; a match found
        // here always starts inside this chunk.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk + needle.size() - 1, to - pos));
        block.resize(want);
        platform::SystemError error = 0;
        const std::int64_t got = read_at(*file_, block.data(), want, pos, error);
        if (got < 0) return -1;
        block.resize(static_cast<std::size_t>(got));
        if (!match_case) std::transform(block.begin(), block.end(), block.begin(), ascii_lower);
        // string::find, not memmem, which Windows lacks.
        const std::size_t hit = block.find(lowered);
        if (hit != std::string::npos) {
            *next = pos + static_cast<std::uint64_t>(hit);
            return static_cast<std::int64_t>(*next);
        }
        pos += chunk;
    }
    *next = pos;
    return -1;
}

std::int64_t TextFile::find_back(const std::string& needle, std::uint64_t from,
                                 std::uint64_t before, std::uint64_t max_bytes, std::uint64_t* next,
                                 bool match_case) const {
    before = std::min(before, size_bytes_);
    *next = from;
    if (needle.empty() || from >= before) return -1;
    std::string lowered = needle;
    if (!match_case) std::transform(lowered.begin(), lowered.end(), lowered.begin(), ascii_lower);
    const std::uint64_t stop =
        before - std::min(before - from, std::max<std::uint64_t>(max_bytes, 1));
    std::string block;
    std::uint64_t end = before;  // the starts below it are still to be looked at
    while (end > stop) {
        const std::uint64_t start = end - std::min<std::uint64_t>(kReadBytes, end - stop);
        // Read on past `end` as far as a match that starts below it may reach.
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(end - start + needle.size() - 1, size_bytes_ - start));
        block.resize(want);
        platform::SystemError error = 0;
        const std::int64_t got = read_at(*file_, block.data(), want, start, error);
        if (got < 0) return -1;
        block.resize(static_cast<std::size_t>(got));
        if (!match_case) std::transform(block.begin(), block.end(), block.begin(), ascii_lower);
        const std::size_t hit = block.rfind(lowered, static_cast<std::size_t>(end - start - 1));
        if (hit != std::string::npos) {
            *next = start + static_cast<std::uint64_t>(hit);
            return static_cast<std::int64_t>(*next);
        }
        end = start;
    }
    *next = end;
    return -1;
}

}  // namespace veltrano
