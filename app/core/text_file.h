// A text file read in place for the listing viewer: the file stays on disk and is read
// at offsets, while an index of line starts grows in steps the caller runs, so a table of
// millions of lines shows its first lines at once and never has to fit in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/viewer_host.h"
#include "platform/file_services.h"

namespace veltrano {

using platform::file_error;
using platform::FileStatus;

// Which file a path names and when it last changed, to tell that it was replaced or
// written since it was read.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size_bytes = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FileStamp& other) const;
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

FileStamp file_stamp(ViewerFiles& files, const std::string& path);

// The largest file the viewer opens whole in an editor; a larger one is read in place,
// read-only.
inline constexpr std::uint64_t kViewerEditLimitBytes = 4 << 20;

class TextFile {
  public:
    explicit TextFile(ViewerFiles& files) : files_(files) {}
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile();

    // Opens a regular file for reading; anything else (a folder, a pipe) is refused.
    FileStatus open(const std::string& path);
    const std::string& path() const { return path_; }
    std::uint64_t size_bytes() const { return size_bytes_; }

    // Indexes up to `max_bytes` more of the file; true once the whole file is indexed.
    // A read failure ends the index where it failed and is kept in status().
    bool index_some(std::uint64_t max_bytes);
    bool indexed() const { return indexed_bytes_ == size_bytes_ || !status_.ok(); }
    std::uint64_t indexed_bytes() const { return indexed_bytes_; }
    const FileStatus& status() const { return status_; }

    // Lines known so far. A last line without a line end counts once the index is done;
    // an empty file has no lines.
    std::size_t line_count() const;
    // Byte offset where line `line` starts; line_count() gives the end of the last line.
    std::uint64_t line_start(std::size_t line) const;
    // The line that holds byte `offset` (offset within the indexed part).
    std::size_t line_at(std::uint64_t offset) const;
    // Longest line seen so far, in bytes without its line end.
    std::uint64_t longest_line_bytes() const { return longest_line_bytes_; }

    // Lines [first, first + count) without their line ends, each cut at `max_line_bytes`.
    std::vector<std::string> lines(std::size_t first, std::size_t count,
                                   std::size_t max_line_bytes) const;
    // Up to `count` bytes at `offset`.
    std::string bytes(std::uint64_t offset, std::size_t count) const;

    // Looks for `needle` (with `match_case` false, ASCII letters matched in either case)
    // in the bytes from `from`,
    // reading at most `max_bytes`: the match's offset, or -1 when none starts before
    // `*next`, where the caller carries on (`*next` == `to` when the range is done).
    std::int64_t find(const std::string& needle, std::uint64_t from, std::uint64_t to,
                      std::uint64_t max_bytes, std::uint64_t* next, bool match_case = false) const;
    // The same upward: the last match that starts in [from, before), which may run on
    // past `before`, looking through at most `max_bytes` of starts; -1 when none starts
    // at or after `*next`, below which the caller carries on (`*next` == `from` when the
    // range is done).
    std::int64_t find_back(const std::string& needle, std::uint64_t from, std::uint64_t before,
                           std::uint64_t max_bytes, std::uint64_t* next,
                           bool match_case = false) const;

  private:
    ViewerFiles& files_;
    std::unique_ptr<ViewerFile> file_;
    std::string path_;
    std::uint64_t size_bytes_ = 0;
    std::uint64_t indexed_bytes_ = 0;
    std::uint64_t longest_line_bytes_ = 0;
    char last_byte_ = 0;
    // Start of every line after the first that the index has reached.
    std::vector<std::uint64_t> starts_{0};
    FileStatus status_;
};

}  // namespace veltrano
