#include "track_info.h"

#include <algorithm>

#include "event_decoder.h"

namespace veltrano {
namespace {

class TrackInfoConsumer {
  public:
    static constexpr bool kWantsEvents = true;

    explicit TrackInfoConsumer(std::vector<TrackInfo>& tracks) : tracks_(tracks) {}

    bool start() { return true; }
    void header(const MidiHeader&) {}
    void chunk(int index, std::int64_t, std::uint32_t) {
        TrackInfo track;
        track.index = index;
        tracks_.push_back(std::move(track));
        named_ = false;
    }
    bool event(const MidiEvent& event) {
        if (tracks_.empty()) return true;
        TrackInfo& track = tracks_.back();
        if (event.kind == EventKind::meta && event.meta_type == 0x03 && !named_) {
            track.name.assign(event.bytes.data(), event.bytes.size());
            named_ = true;
        } else if (event.kind == EventKind::program) {
            const int channel = (event.status & 0x0F) + 1;
            programs_[channel] = event.data[0];
            for (ChannelUse& use : track.channels) {
                if (use.channel == channel && use.program < 0) use.program = event.data[0];
            }
        }
        return true;
    }
    static constexpr bool wants_note_details() { return true; }
    void observe(const FinishedNote& note) {
        TrackInfo& track = tracks_.back();
        ++track.notes;
        if (track.lowest_key < 0 || note.key < track.lowest_key) track.lowest_key = note.key;
        track.highest_key = std::max(track.highest_key, note.key);
        track.drums |= note.channel == kDrumChannel;
        auto use = std::find_if(track.channels.begin(), track.channels.end(),
                                [&note](const ChannelUse& u) { return u.channel == note.channel; });
        if (use == track.channels.end()) {
            ChannelUse fresh;
            fresh.channel = note.channel;
            fresh.program = programs_[note.channel];
            use = track.channels.insert(
                std::upper_bound(
                    track.channels.begin(), track.channels.end(), fresh,
                    [](const ChannelUse& a, const ChannelUse& b) { return a.channel < b.channel; }),
                fresh);
        }
        ++use->notes;
    }
    void left_out(const FinishedNote&) {}
    bool note(double, int, bool) { return true; }
    bool succeeded() { return true; }
    bool finish() { return true; }
    std::string failure() const { return {}; }

  private:
    std::vector<TrackInfo>& tracks_;
    int programs_[17] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool named_ = false;
};

}  // namespace

FileInfo read_track_info(ByteSource& input, std::int64_t length, const std::string& path) {
    FileInfo info;
    TrackInfoConsumer consumer(info.tracks);
    SilentObserver silent;
    info.result = decode(input, length, path, consumer, silent, DecodeOptions{});
    return info;
}

}  // namespace veltrano
