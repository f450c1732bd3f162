#include "converter/track_info.h"

#include <algorithm>
#include <cstdio>

#include "converter/event_decoder.h"
#include "converter/midi_names.h"

namespace veltrano {
namespace {

std::string count(std::int64_t notes) {
    return std::to_string(notes) + (notes == 1 ? " note" : " notes");
}

std::string escaped(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\') {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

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

FileInfo read_track_info(ByteSource& input, std::int64_t length, const std::string& path,
                         RunObserver* observer) {
    FileInfo info;
    TrackInfoConsumer consumer(info.tracks);
    SilentObserver silent;
    info.result = decode(input, length, path, consumer, observer != nullptr ? *observer : silent,
                         DecodeOptions{});
    return info;
}

std::string track_line(const TrackInfo& track) {
    std::string out = "track " + std::to_string(track.index);
    if (!track.name.empty()) out += " \"" + escaped(track.name) + "\"";
    if (track.notes == 0) return out + ": no notes";
    out += ": " + count(track.notes) + ", keys " + std::to_string(track.lowest_key) + "-" +
           std::to_string(track.highest_key) + ";";
    const char* separator = " ";
    for (const ChannelUse& use : track.channels) {
        out += separator;
        separator = ", ";
        out += "ch " + std::to_string(use.channel) + " ";
        out += use.program < 0 ? "no program" : gm_program_name(use.program);
        out += " (" + count(use.notes) + ")";
    }
    if (track.drums) out += " [drums]";
    return out;
}

}  // namespace veltrano
