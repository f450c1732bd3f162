// The one writer of Standard MIDI Files: the header, then one track chunk at a time, its
// events given at absolute ticks. The bytes go to a MidiOutput, so that a file of any size
// can stream out through a small buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <queue>
#include <string>
#include <string_view>
#include <vector>

namespace veltrano {

// Variable-length quantity: seven bits a byte, most significant first.
void append_vlq(std::string& out, std::uint64_t value);
// The `bytes` lowest bytes of `value`, most significant first.
void append_big_endian(std::string& out, std::uint64_t value, int bytes);

// Where the file goes. A track's length is known only at its end and is patched in then.
class MidiOutput {
  public:
    virtual ~MidiOutput() = default;
    virtual bool write(const void* data, std::size_t size) = 0;
    virtual std::uint64_t offset() const = 0;
    virtual bool patch(std::uint64_t offset, const void* data, std::size_t size) = 0;
};

class StringOutput final : public MidiOutput {
  public:
    bool write(const void* data, std::size_t size) override;
    std::uint64_t offset() const override { return text.size(); }
    bool patch(std::uint64_t offset, const void* data, std::size_t size) override;
    std::string text;
};

class MidiWriter {
  public:
    explicit MidiWriter(MidiOutput& out) : out_(out) {}
    MidiWriter(const MidiWriter&) = delete;
    MidiWriter& operator=(const MidiWriter&) = delete;

    bool header(int format, int tracks, int division);

    // With running status a channel message leaves out a status byte that repeats the one
    // before it, and a note ends with a note-on of velocity 0 instead of a note-off.
    bool begin_track(bool running_status = false);

    // Every event first writes the note-offs due before its tick; a note-on also those due
    // at its own tick, so that a key can end and strike again at one tick.
    // `data2` < 0: a message of one data byte (program change, channel pressure).
    void channel(std::int64_t tick, int status, int data1, int data2 = -1);
    // A note-on now; its note-off follows `length_ticks` later.
    void note(std::int64_t tick, std::int64_t length_ticks, int key, int velocity, int channel = 0);
    void meta(std::int64_t tick, int type, std::string_view data);
    void tempo(std::int64_t tick, std::uint32_t us_per_quarter);
    // F0, the length, `data`, F7.
    void sysex(std::int64_t tick, std::string_view data);

    // Writes the note-offs due at or before `tick`.
    void release_until(std::int64_t tick);
    // Notes of this channel and key whose note-off is not written yet.
    int sounding(int channel, int key) const { return sounding_[channel][key]; }
    std::int64_t now() const { return now_; }

    // The note-offs still due, End of Track at `end_tick` or the last event's tick if
    // later, and the chunk's length. False when the output failed or the chunk reached
    // 4 GiB.
    bool end_track(std::int64_t end_tick = 0);

  private:
    struct PendingOff {
        std::int64_t tick;
        std::uint64_t order;  // offs of one tick go out in the order their notes began
        int channel;
        int key;
        bool operator>(const PendingOff& other) const {
            return tick != other.tick ? tick > other.tick : order > other.order;
        }
    };

    void release_before(std::int64_t tick);
    void write_next_off();
    void put_channel(std::int64_t tick, int status, int data1, int data2);
    void delta(std::int64_t tick);
    void put(int byte) { buffer_.push_back(static_cast<char>(byte)); }
    void put(std::string_view bytes) { buffer_.append(bytes.data(), bytes.size()); }
    void flush_if_full();
    bool flush();

    MidiOutput& out_;
    bool running_status_ = false;
    int last_status_ = -1;  // none: a meta or system exclusive event cancels running status
    std::int64_t now_ = 0;
    std::uint64_t length_offset_ = 0;
    std::string buffer_;
    bool ok_ = true;
    std::priority_queue<PendingOff, std::vector<PendingOff>, std::greater<PendingOff>> offs_;
    std::uint64_t next_order_ = 0;
    std::array<std::array<int, 128>, 16> sounding_{};
};

}  // namespace veltrano
