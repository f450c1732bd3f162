// Writes the bundled example MIDI files, so that they can be remade at any time:
//   veltrano-make-examples DIR
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;

Bytes vlq(std::uint32_t v) {
    Bytes out(1, static_cast<char>(v & 0x7F));
    while ((v >>= 7) != 0)
        out.insert(out.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    return out;
}

Bytes be(std::uint32_t v, int size) {
    Bytes out;
    for (int i = size - 1; i >= 0; --i)
        out += static_cast<char>(v >> (8 * i) & 0xFF);
    return out;
}

// Events in absolute ticks, turned into delta times when the track is closed.
class Track {
  public:
    explicit Track(bool running_status = false) : running_status_(running_status) {}

    // Note-offs due by `tick` go first, so that a note may end where the next begins.
    void add(std::uint32_t tick, Bytes message) {
        flush_note_offs(tick);
        add_now(tick, std::move(message));
    }
    void note(std::uint32_t tick, std::uint32_t length, int key, int velocity, int channel = 0) {
        add(tick, Bytes{char(0x90 | channel), char(key), char(velocity)});
        off_.push_back({tick + length, key, channel});
    }
    void meta(std::uint32_t tick, int type, const Bytes& data) {
        add(tick,
            Bytes{char(0xFF), char(type)} + vlq(static_cast<std::uint32_t>(data.size())) + data);
    }
    void tempo(std::uint32_t tick, std::uint32_t us_per_quarter) {
        meta(tick, 0x51, be(us_per_quarter, 3));
    }
    Bytes chunk(std::uint32_t end_tick) {
        meta(end_tick, 0x2F, "");
        return "MTrk" + be(static_cast<std::uint32_t>(body_.size()), 4) + body_;
    }

  private:
    struct Off {
        std::uint32_t tick;
        int key;
        int channel;
    };

    void add_now(std::uint32_t tick, Bytes message) {
        const unsigned char status = static_cast<unsigned char>(message[0]);
        Bytes out = vlq(tick - last_tick_);
        if (running_status_ && status < 0xF0 && status == last_status_) {
            out += message.substr(1);
        } else {
            out += message;
        }
        last_status_ = status < 0xF0 ? status : 0;
        last_tick_ = tick;
        body_ += out;
    }
    // Note-offs wait in a queue so that the notes of a chord may end in any order.
    void flush_note_offs(std::uint32_t until_tick) {
        for (;;) {
            std::size_t next = off_.size();
            for (std::size_t i = 0; i < off_.size(); ++i)
                if (off_[i].tick <= until_tick &&
                    (next == off_.size() || off_[i].tick < off_[next].tick))
                    next = i;
            if (next == off_.size()) return;
            const Off off = off_[next];
            off_.erase(off_.begin() + static_cast<long>(next));
            // With running status the off is a note-on of velocity 0.
            if (running_status_) {
                add_now(off.tick, Bytes{char(0x90 | off.channel), char(off.key), 0});
            } else {
                add_now(off.tick, Bytes{char(0x80 | off.channel), char(off.key), 0x40});
            }
        }
    }

    bool running_status_;
    unsigned char last_status_ = 0;
    std::uint32_t last_tick_ = 0;
    Bytes body_;
    std::vector<Off> off_;
};

Bytes header(int format, int tracks, int division) {
    return "MThd" + be(6, 4) + be(format, 2) + be(tracks, 2) + be(division, 2);
}

// Format 1, 480 ticks per quarter: a tempo track with three tempos, a melody and a
// track of three-note chords.
Bytes tune_format1() {
    Track tempo_track;
    tempo_track.meta(0, 0x03, "Veltrano example");
    tempo_track.meta(0, 0x58, Bytes{4, 2, 24, 8});
    tempo_track.tempo(0, 500000);     // 120 bpm
    tempo_track.tempo(1920, 400000);  // 150 bpm from bar 2
    tempo_track.tempo(3840, 600000);  // 100 bpm from bar 3

    Track melody;
    melody.add(0, Bytes{char(0xC0), 73});  // flute
    const int tune[] = {72, 74, 76, 77, 79, 77, 76, 74, 72, 71, 72, 74};
    for (int i = 0; i < 12; ++i)
        melody.note(static_cast<std::uint32_t>(i) * 480, 360, tune[i], 90);

    Track chords;
    chords.add(0, Bytes{char(0xC1), 0});
    const int roots[] = {48, 53, 55};
    for (int bar = 0; bar < 3; ++bar) {
        const std::uint32_t at = static_cast<std::uint32_t>(bar) * 1920;
        for (int step : {0, 4, 7})
            chords.note(at, 1800, roots[bar] + step, 70, 1);
    }
    return header(1, 3, 480) + tempo_track.chunk(5760) + melody.chunk(5760) + chords.chunk(5760);
}

// Format 0, 96 ticks per quarter, running status throughout and a tempo change.
Bytes running_status_format0() {
    Track track(true);
    track.tempo(0, 600000);
    track.add(0, Bytes{char(0xB0), 7, 100});
    const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int i = 0; i < 8; ++i)
        track.note(static_cast<std::uint32_t>(i) * 96, 80, scale[i], 80);
    track.tempo(768, 300000);
    for (int i = 0; i < 8; ++i)
        track.note(768 + static_cast<std::uint32_t>(i) * 48, 40, scale[7 - i], 80);
    return header(0, 1, 96) + track.chunk(1152);
}

bool write_file(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: veltrano-make-examples DIR\n", stderr);
        return 64;
    }
    const std::string dir = argv[1];
    if (!write_file(dir + "/tune_format1.mid", tune_format1()) ||
        !write_file(dir + "/running_status_format0.mid", running_status_format0())) {
        std::perror("veltrano-make-examples");
        return 1;
    }
    return 0;
}
