#include "job/listing_job.h"

#include <cerrno>
#include <chrono>

#include "converter/event_listing.h"
#include "job/run_files.h"
#include "platform/output_file.h"

namespace veltrano {
namespace {

// ##mdl.lst, written beside itself and renamed over it whole, so that a reader sees
// the old listing or the new one. Listings into one folder take turns: the folder's
// lock is held from the open until the new listing is in place.
class ListingFile final : public LineSink {
  public:
    bool open(const std::string& path) {
        const std::string target = platform::replacement_target(path);
        if (!target.empty()) {
            switch (
                platform::lock_folder(platform::folder_of(target), platform::kLockWait, lock_)) {
                case platform::File::Lock::taken:
                    break;
                case platform::File::Lock::busy:
                    busy_ = true;
                    return false;
                case platform::File::Lock::failed:
                    // A folder that may be written but not read cannot be locked; the
                    // rename alone still keeps every reader's listing whole.
                    if (platform::last_error() != EACCES) return out_.fail(platform::last_error());
                    break;
            }
        }
        return out_.open(path, platform::OutputFile::Mode::replace);
    }
    bool write(const char* data, std::size_t size) override { return out_.write(data, size); }
    std::string reason() const override {
        return busy_ ? "still locked by another listing" : out_.reason();
    }
    bool close() {
        const bool committed = out_.commit();
        lock_.close();
        return committed;
    }

  private:
    platform::File lock_;
    platform::OutputFile out_;
    bool busy_ = false;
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
    if (!listing.open(context.path(Output::listing))) {
        result.fail(Status::cannot_write_file,
                    cannot_write_message(context.path(Output::listing), listing.reason()));
    } else if (!input_open) {
        list_unread_file(context.input_path, result, listing);
    } else {
        input.read_ahead(InputFile::kReadAheadBlock);
        result = list_events(input, input.length(), context.input_path, listing,
                             context.path(Output::listing), observer, DecodeOptions{}, choice);
        input.close();
    }
    if (!listing.close() && result.ok())
        result.fail(Status::cannot_write_file,
                    cannot_write_message(context.path(Output::listing), listing.reason()));
    observer.run_finished();
    return result;
}

}  // namespace veltrano
