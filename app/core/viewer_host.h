// What the listing viewer's file side asks of its host: a file read in place at offsets,
// what a path names, and the save that replaces a file. HostViewerFiles gives the
// system's; the tests fake them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_services.h"
#include "platform/system_file.h"

namespace veltrano {

// A file open for reading. A false result gives the system's error in `error`.
class ViewerFile {
  public:
    virtual ~ViewerFile() = default;
    virtual bool info(platform::FileInfo& info, platform::SystemError& error) const = 0;
    // Up to `count` bytes at `offset`; `got` is 0 at the end.
    virtual bool read_at(std::uint64_t offset, char* out, std::size_t count, std::size_t& got,
                         platform::SystemError& error) const = 0;
};

class ViewerFiles {
  public:
    virtual ~ViewerFiles() = default;
    // Null, with the error, when it cannot be opened; a pipe never blocks the open.
    virtual std::unique_ptr<ViewerFile> open_for_reading(const std::string& path,
                                                         platform::SystemError& error) = 0;
    // False when nothing can be told; a path that names nothing gives kind missing.
    virtual bool path_info(const std::string& path, platform::FileInfo& info) = 0;
    // Replaces the file at `path` (a symbolic link: its target) with `bytes`: they go to a
    // new file in the same folder, are flushed to disk and renamed over the old one, which
    // keeps its permissions. On failure the old file is left as it was and no new file
    // remains.
    virtual platform::FileStatus replace_file(const std::string& path, std::string_view bytes) = 0;
};

// The viewer's files on this system, through platform/.
class HostViewerFiles final : public ViewerFiles {
  public:
    std::unique_ptr<ViewerFile> open_for_reading(const std::string& path,
                                                 platform::SystemError& error) override;
    bool path_info(const std::string& path, platform::FileInfo& info) override;
    platform::FileStatus replace_file(const std::string& path, std::string_view bytes) override;
};

// The one the faces' viewers share.
ViewerFiles& host_viewer_files();

}  // namespace veltrano
