/*
 * Gives the viewer its files on the real system, turning the platform layer's plain success flags
 * into results that carry an error. An opened file is moved into the object handed to the caller,
 * which then owns it. Replacing a file is separate from that and goes through an output file
 * committed as a whole.
 */
#include "app/core/viewer_host.h"

#include "platform/output_file.h"

namespace veltrano {
namespace {

class HostViewerFile final : public ViewerFile {
  public:
    explicit HostViewerFile(platform::File file) : file_(std::move(file)) {}
    bool info(platform::FileInfo& info, platform::SystemError& error) const override {
        if (file_.info(info)) return true;
        // Fetched straight after the failed call, before another system call can overwrite it.
        error = platform::last_error();
        return false;
    }
    bool read_at(std::uint64_t offset, char* out, std::size_t count, std::size_t& got,
                 platform::SystemError& error) const override {
        if (file_.read_at(offset, out, count, got)) return true;
        error = platform::last_error();
        return false;
    }

  private:
    platform::File file_;
};

}  // namespace

std::unique_ptr<ViewerFile> HostViewerFiles::open_for_reading(const std::string& path,
                                                              platform::SystemError& error) {
    // O_NONBLOCK: a pipe given by mistake must not hang the open; the viewer refuses it.
    platform::File file = platform::open_for_reading(path);
    if (!file.valid()) {
        error = platform::last_error();
        return nullptr;
    }
    return std::make_unique<HostViewerFile>(std::move(file));
}

bool HostViewerFiles::path_info(const std::string& path, platform::FileInfo& info) {
    return platform::path_info(path, info);
}

platform::FileStatus HostViewerFiles::replace_file(const std::string& path,
                                                   std::string_view bytes) {
    // The steps below stop at the first failure, so nothing is committed unless every byte was
    // accepted; the error then comes from the output file itself.
    platform::OutputFile out;
    // A full disk may only show when the data goes to the disk, before the rename.
    if (out.open(path, platform::OutputFile::Mode::replace) &&
        out.write(bytes.data(), bytes.size()) && out.commit(true))
        return platform::FileStatus{};
    return platform::file_error(path, out.error());
}

ViewerFiles& host_viewer_files() {
    // Built on the first call, once even if threads race for it, and shared by all callers.
    static HostViewerFiles files;
    return files;
}

}  // namespace veltrano
