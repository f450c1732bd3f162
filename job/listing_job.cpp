#include "listing_job.h"

#include "event_listing.h"
#include "output_file.h"
#include "run_files.h"

namespace veltrano {
namespace {

// ##mdl.lst, created or cut to zero length.
class ListingFile final : public LineSink {
  public:
    bool open(const std::string& path) {
        return out_.open(path, platform::OutputFile::Mode::in_place);
    }
    bool write(const char* data, std::size_t size) override { return out_.write(data, size); }
    std::string reason() const override { return out_.reason(); }
    bool close() { return out_.commit(); }

  private:
    platform::OutputFile out_;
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
