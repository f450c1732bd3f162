/*
 * Encodes events given at absolute ticks as delta times and bytes, collected in a buffer that goes
 * to the output when full. note() queues its note-off, and later events first drain what is due,
 * so the ticks written keep rising or stay equal. The order of calls is header, then begin_track,
 * events and end_track for each track. A failed write stays recorded in ok_, which the calls
 * returning bool report.
 */
#include "converter/midi_writer.h"

#include <cstring>

namespace veltrano {
namespace {

constexpr std::size_t kFlushBytes = 16 * 1024;
constexpr int kMetaEndOfTrack = 0x2F;
constexpr int kMetaTempo = 0x51;

}  // namespace

void append_vlq(std::string& out, std::uint64_t value) {
    // Ten groups of seven bits are enough for 64 bits.
    char groups[10];
    int count = 0;
    // Runs at least once, so 0 still gives one byte. 200 splits into 0x48 and 0x01, and goes out
    // as 81 48.
    do {
        groups[count++] = static_cast<char>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.push_back(static_cast<char>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

void append_big_endian(std::string& out, std::uint64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(value >> shift & 0xFF));
}

bool StringOutput::write(const void* data, std::size_t size) {
    text.append(static_cast<const char*>(data), size);
    return true;
}

bool StringOutput::patch(std::uint64_t offset, const void* data, std::size_t size) {
    // Only bytes already written can be replaced; a patch never lengthens the text.
    if (offset + size > text.size()) return false;
    std::memcpy(&text[static_cast<std::size_t>(offset)], data, size);
    return true;
}

bool MidiWriter::header(int format, int tracks, int division) {
    std::string chunk = "MThd";
    append_big_endian(chunk, 6, 4);
    append_big_endian(chunk, static_cast<std::uint64_t>(format), 2);
    append_big_endian(chunk, static_cast<std::uint64_t>(tracks), 2);
    append_big_endian(chunk, static_cast<std::uint64_t>(division), 2);
    // Goes straight to the output, past buffer_, so it has to come before any track's events.
    return ok_ = out_.write(chunk.data(), chunk.size()) && ok_;
}

bool MidiWriter::begin_track(bool running_status) {
    running_status_ = running_status;
    last_status_ = -1;
    now_ = 0;
    // Note-offs left from an unfinished track are dropped, and the counts are cleared with them so
    // that the two agree.
    offs_ = {};
    sounding_ = {};
    // Pending bytes must be out before offset() is read, or length_offset_ would point too early.
    if (!flush()) return false;
    length_offset_ = out_.offset() + 4;
    // The size is explicit because the literal holds zero bytes: the length, filled in by
    // end_track.
    return ok_ = out_.write("MTrk\0\0\0\0", 8) && ok_;
}

void MidiWriter::channel(std::int64_t tick, int status, int data1, int data2) {
    release_before(tick);
    put_channel(tick, status, data1, data2);
}

// Releases nothing itself, so write_next_off can use it while the queue is being drained.
void MidiWriter::put_channel(std::int64_t tick, int status, int data1, int data2) {
    delta(tick);
    if (!running_status_ || status != last_status_) put(status);
    last_status_ = status;
    put(data1);
    if (data2 >= 0) put(data2);
    flush_if_full();
}

void MidiWriter::note(std::int64_t tick, std::int64_t length_ticks, int key, int velocity,
                      int channel_index) {
    // channel() releases only earlier ticks. Without this, the off of an old note due now would
    // follow the new note-on and cut it short.
    release_until(tick);
    channel(tick, 0x90 | channel_index, key, velocity);
    ++sounding_[channel_index][key];
    offs_.push(PendingOff{tick + length_ticks, next_order_++, channel_index, key});
}

void MidiWriter::meta(std::int64_t tick, int type, std::string_view data) {
    release_before(tick);
    delta(tick);
    put(0xFF);
    put(type);
    append_vlq(buffer_, data.size());
    put(data);
    // The next channel message has to write its status in full.
    last_status_ = -1;
    flush_if_full();
}

void MidiWriter::tempo(std::int64_t tick, std::uint32_t us_per_quarter) {
    std::string data;
    // Three bytes, so only the low 24 bits are kept: 500000 becomes 07 A1 20.
    append_big_endian(data, us_per_quarter, 3);
    meta(tick, kMetaTempo, data);
}

void MidiWriter::sysex(std::int64_t tick, std::string_view data) {
    release_before(tick);
    delta(tick);
    put(0xF0);
    // The length counts the closing F7 too; `data` comes without F0 and F7.
    append_vlq(buffer_, data.size() + 1);
    put(data);
    put(0xF7);
    last_status_ = -1;
    flush_if_full();
}

void MidiWriter::release_until(std::int64_t tick) {
    while (!offs_.empty() && offs_.top().tick <= tick)
        write_next_off();
}

void MidiWriter::release_before(std::int64_t tick) {
    while (!offs_.empty() && offs_.top().tick < tick)
        write_next_off();
}

void MidiWriter::write_next_off() {
    // A copy, since pop() destroys the element top() refers to.
    const PendingOff off = offs_.top();
    offs_.pop();
    --sounding_[off.channel][off.key];
    // Velocity 0 under 0x90 keeps the status of the note-ons, so the byte can often be left out.
    if (running_status_)
        put_channel(off.tick, 0x90 | off.channel, off.key, 0);
    else
        put_channel(off.tick, 0x80 | off.channel, off.key, 64);
}

bool MidiWriter::end_track(std::int64_t end_tick) {
    while (!offs_.empty())
        write_next_off();
    // The offs just written may have moved now_ past `end_tick`: with an off at 500 and an end at
    // 480, the track ends at 500.
    meta(end_tick > now_ ? end_tick : now_, kMetaEndOfTrack, {});
    if (!flush()) return false;
    const std::uint64_t length = out_.offset() - (length_offset_ + 4);
    // A longer chunk would lose its upper bits in the four-byte field.
    if (length > 0xFFFFFFFFULL) return ok_ = false;
    std::string field;
    append_big_endian(field, length, 4);
    return ok_ = out_.patch(length_offset_, field.data(), field.size()) && ok_;
}

void MidiWriter::delta(std::int64_t tick) {
    // `tick` must not lie before now_: a negative difference would turn into a huge unsigned
    // delta.
    append_vlq(buffer_, static_cast<std::uint64_t>(tick - now_));
    now_ = tick;
}

void MidiWriter::flush_if_full() {
    // The result is dropped here; ok_ carries a failure on to end_track.
    if (buffer_.size() >= kFlushBytes) flush();
}

bool MidiWriter::flush() {
    if (!buffer_.empty()) {
        ok_ = out_.write(buffer_.data(), buffer_.size()) && ok_;
        // Cleared after a failed write as well, so the buffer does not grow without end.
        buffer_.clear();
    }
    return ok_;
}

}  // namespace veltrano
