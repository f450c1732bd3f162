#include "listing_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "event_listing.h"
#include "run_files.h"

namespace veltrano {
namespace {

// ##mdl.lst, created or cut to zero length.
class ListingFile final : public LineSink {
  public:
    bool open(const std::string& path) {
        // Not blocking: a FIFO without a reader would hold the run at the open.
        fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
        if (!fd_.valid()) return failed(errno);
        struct stat info {};
        if (fstat(fd_.get(), &info) != 0) return failed(errno);
        if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return failed(ESPIPE);
        const int flags = fcntl(fd_.get(), F_GETFL);
        if (flags < 0 || fcntl(fd_.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return failed(errno);
        if (S_ISREG(info.st_mode) && ftruncate(fd_.get(), 0) != 0) return failed(errno);
        return true;
    }
    bool write(const char* data, std::size_t size) override {
        return write_all(fd_.get(), data, size) || failed(errno);
    }
    std::string reason() const override { return reason_; }
    bool close() {
        const int error = fd_.close();
        return error == 0 || failed(error);
    }

  private:
    bool failed(int error) {
        reason_ = std::strerror(error);
        return false;
    }

    FileDescriptor fd_;
    std::string reason_;
};

}  // namespace

RunResult run_listing(const RunContext& context, RunObserver& observer, const NoteChoice& choice) {
    observer.run_started();
    RunResult result;
    InputFile input;
    ListingFile listing;
    // The input first, as a conversion does: a listing asked of ##mdl.lst itself then
    // fails on reading, not on an empty file.
    const bool input_open = input.open(context.input_path);
    if (!input_open)
        result.fail(Status::cannot_read_input,
                    cannot_read_message(context.input_path, input.reason()));
    if (!listing.open(context.listing_path)) {
        result.fail(Status::cannot_write_file,
                    cannot_write_message(context.listing_path, listing.reason()));
    } else if (!input_open) {
        list_unread_file(context.input_path, result, listing);
    } else {
        input.read_ahead(InputFile::kReadAheadBlock);
        result = list_events(input, input.length(), context.input_path, listing,
                             context.listing_path, observer, DecodeOptions{}, choice);
        input.close();
    }
    if (!listing.close() && result.ok())
        result.fail(Status::cannot_write_file,
                    cannot_write_message(context.listing_path, listing.reason()));
    observer.run_finished();
    return result;
}

}  // namespace veltrano
