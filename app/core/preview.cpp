#include "app/core/preview.h"

#include <algorithm>
#include <cstdio>

#include "job/preview_job.h"

namespace veltrano {
namespace {

// One pass of a preview fills its share of the whole preview's progress.
class PassShare final : public RunObserver {
  public:
    PassShare(RunObserver& whole, double from, double share)
        : whole_(whole), from_(from), share_(share) {}
    void set_progress_maximum(float maximum) override { maximum_ = maximum; }
    // A run's bar ends at the file length + 101, its last load at the length + 1: the
    // rest is the work after the reading, which a preview does not do.
    void set_progress_value(float value) override {
        const double read_end = static_cast<double>(maximum_) - 100;
        if (!(read_end > 0)) return;
        const double done = std::min(1.0, static_cast<double>(value) / read_end);
        whole_.set_progress_value(
            static_cast<float>(kPreviewProgressMaximum * (from_ + share_ * done)));
    }
    bool cancel_requested() override { return whole_.cancel_requested(); }

  private:
    RunObserver& whole_;
    double from_;
    double share_;
    float maximum_ = 0;
};

}  // namespace

PreviewOutcome run_preview_request(const PreviewRequest& request, RunObserver& observer) {
    PreviewOutcome outcome;
    outcome.serial = request.serial;
    observer.set_progress_maximum(kPreviewProgressMaximum);
    // Both passes read the whole file: each has half of the bar.
    const double info_share = request.read_info && request.read_notes ? 0.5 : 1;
    if (request.read_info) {
        PassShare pass(observer, 0, info_share);
        outcome.info = read_file_info(request.input_path, &pass);
        outcome.has_info = true;
    }
    if (!request.read_notes) return outcome;
    const double notes_from = request.read_info ? info_share : 0;
    PassShare pass(observer, notes_from, 1 - notes_from);
    outcome.result = run_preview(request.input_path, pass, outcome.notes, request.choice);
    // A broken file shows the notes read before the break.
    if (outcome.result.status != Status::cancelled) {
        outcome.notes.finish();
    } else {
        outcome.notes.clear();
    }
    return outcome;
}

std::string preview_done_note(double seconds) {
    // Under a second the roll itself is sign enough.
    if (!(seconds >= 1)) return {};
    char text[32];
    std::snprintf(text, sizeof text, "Read in %.1f s", seconds);
    return text;
}

}  // namespace veltrano
