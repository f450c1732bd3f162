#include "conversion.h"

#include <cstring>
#include <utility>

namespace veltrano {
namespace {

std::uint32_t big_endian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

}  // namespace

std::string location_tail(std::int64_t event_location) {
    static const char kHex[] = "0123456789ABCDEF";
    char digits[17];
    int n = 0;
    auto value = static_cast<std::uint64_t>(event_location);
    do {
        digits[n++] = kHex[value & 0xF];
        value >>= 4;
    } while (value != 0);
    std::string tail = "\r\n    Events processed until loc hex: ";
    while (n > 0)
        tail += digits[--n];
    return tail;
}

Conversion::Conversion(ByteSource& input, std::int64_t file_length, std::string input_path,
                       LineSink& records, std::string record_path, RunObserver& observer)
    : window_(input, file_length, observer),
      writer_(records),
      observer_(observer),
      file_length_(file_length),
      input_path_(std::move(input_path)),
      record_path_(std::move(record_path)) {}

Outcome Conversion::run() {
    notes_.make_idle();
    observer_.set_progress_maximum(static_cast<float>(file_length_ + 101));
    if (!writer_.write_track_line()) fail_output();
    if (outcome_.status == Status::ok) {
        window_.refill();
        if (window_.fault() == InputWindow::Fault::none && read_header()) {
            while (++track_number_ <= last_track_number_) {
                if (!read_track()) break;
            }
            if (outcome_.status == Status::ok && !writer_.write_closing_record()) fail_output();
        } else if (outcome_.status == Status::ok) {
            fail_input();
        }
    }
    if (!writer_.flush() && outcome_.status == Status::ok) fail_output();
    outcome_.time_wrapped = writer_.time_wrapped();
    return std::move(outcome_);
}

bool Conversion::read_header() {
    std::uint8_t field[14] = {};
    window_.take(1, 14, field);
    if (std::memcmp(field, "MThd", 4) != 0) return fail(Status::no_header, kMsgNoHeader);
    // Read unsigned: track counts up to 65535 work and a huge length only makes the
    // first chunk's read run into the end of the file.
    header_length_ = big_endian(field + 4, 4);
    const std::uint32_t format = big_endian(field + 8, 2);
    const std::uint32_t track_count = big_endian(field + 10, 2);
    const auto division = static_cast<std::uint16_t>(big_endian(field + 12, 2));
    if (!time_.set_division(division)) return fail(Status::division_invalid, kMsgDivisionInvalid);
    format1_ = format == 1;
    track_number_ = format1_ ? -1 : 0;
    last_track_number_ = format1_ ? std::int64_t{track_count} - 1 : track_count;
    time_.init_map(current_tempo_);
    window_.advance(header_length_ + 8);
    return true;
}

bool Conversion::read_track() {
    window_.read_next();
    std::uint8_t tag[4];
    if (window_.fault() != InputWindow::Fault::none) return fail_input();
    if (window_.take(window_.position(), 4, tag) != 4 || std::memcmp(tag, "MTrk", 4) != 0)
        return fail(Status::no_track_header, kMsgNoTrackHeader);
    // The chunk length is not used: a track ends at its End of Track event.
    window_.advance(7);
    notes_.make_idle();
    time_.reset_track(format1_ && track_number_ == 0);

    for (;;) {
        Event event;
        if (!fast_channel_event(event)) event = next_event();
        if (event == Event::done) continue;
        return event == Event::track_ended;
    }
}

// Most events are channel messages that lie wholly inside the loaded window. Those
// are decoded here from the window's bytes without a check per byte: no refill can
// fall inside them and no byte can be missing. Anything else (a meta or system event,
// a delta time of five bytes, a running status error, a message that reaches the
// window end) is left untouched, for next_event to read the careful way.
bool Conversion::fast_channel_event(Event& event) {
    // Four bytes of delta time, a status byte and two data bytes.
    constexpr int kLongestChannelEvent = 7;
    // The hints keep GCC's guessed profile from rating the note path as all but never
    // run (a chain of even guesses does that), which compiles it for size: the time
    // field's divisions by constants then become real divisions.
    if (__builtin_expect(window_.readable() < kLongestChannelEvent, 0)) return false;
    const std::uint8_t* bytes = window_.next_bytes();
    std::int64_t delta_ticks = bytes[0];
    int used = 1;
    if (delta_ticks >= 0x80) {
        delta_ticks &= 0x7F;
        for (;;) {
            if (used == 4) return false;
            const int byte = bytes[used++];
            delta_ticks = delta_ticks << 7 | (byte & 0x7F);
            if (byte < 0x80) break;
        }
    }
    const int delta_bytes = used;
    // A status byte or, under running status, the first data byte: which one comes is
    // as good as random in recorded files, so it is told apart without a branch.
    const int lead = bytes[used];
    const int has_status = lead >> 7;
    const int status = running_status_ ^ ((lead ^ running_status_) & -has_status);
    if (__builtin_expect(static_cast<unsigned>(status - 0x80) > 0xEF - 0x80, 0)) return false;
    used += has_status;

    time_.add_delta(delta_ticks);
    time_.advance(notes_);
    event_location_ = window_.file_position() + delta_bytes;
    running_status_ = status;
    const int first = bytes[used];
    switch (status >> 4) {
        case 0x8:
        case 0x9:
            window_.consume(used + 2);
            event = note_message(status, first, bytes[used + 1]);
            return true;
        case 0xC:
        case 0xD:
            window_.consume(used + 1);
            break;
        default:
            window_.consume(used + 2);
            break;
    }
    event = Event::done;
    return true;
}

// One event read byte by byte, each read able to refill the window or meet the end
// of the file.
Conversion::Event Conversion::next_event() {
    std::int64_t delta_ticks = 0;
    int delta_bytes = 1;
    int byte = window_.read_next();
    while (byte >= 0x80) {
        if (delta_bytes == 4) {
            fail_with_location(Status::delta_time_invalid, kMsgDeltaTime);
            return Event::failed;
        }
        delta_ticks = (delta_ticks + byte - 0x80) * 128;
        byte = window_.read_next();
        ++delta_bytes;
    }
    delta_ticks += byte;
    if (window_.fault() != InputWindow::Fault::none) return input_failed();
    time_.add_delta(delta_ticks);
    time_.advance(notes_);

    event_location_ = window_.file_position();
    byte = window_.read_next();
    if (byte >= 0x80) {
        running_status_ = byte;
    } else if (window_.fault() != InputWindow::Fault::none) {
        return input_failed();
    } else if (running_status_ >= 0x80 && running_status_ <= 0xEF) {
        window_.step_back();
    } else {
        fail_with_location(Status::running_status_error, kMsgRunningStatus);
        return Event::failed;
    }

    Event event = Event::done;
    switch (running_status_ >> 4) {
        case 0x8:
        case 0x9: {
            const int key = window_.read_next();
            const int velocity = window_.read_next();
            if (window_.fault() != InputWindow::Fault::none) return input_failed();
            event = note_message(running_status_, key, velocity);
            break;
        }
        case 0xA:
        case 0xB:
        case 0xE:
            window_.read_next();
            window_.read_next();
            break;
        case 0xC:
        case 0xD:
            window_.read_next();
            break;
        default:
            switch (running_status_) {
                case 0xF0:
                    // System exclusive runs to the first F7; its length is not decoded.
                    while (window_.read_next() != 0xF7 &&
                           window_.fault() == InputWindow::Fault::none) {
                    }
                    break;
                case 0xF2:
                    window_.read_next();
                    window_.read_next();
                    break;
                case 0xF1:
                case 0xF3:
                    window_.read_next();
                    break;
                case 0xFF:
                    event = meta_event();
                    break;
                default:
                    break;  // F4 to FE stand alone
            }
    }
    if (window_.fault() != InputWindow::Fault::none) return input_failed();
    return event;
}

Conversion::Event Conversion::input_failed() {
    fail_input();
    return Event::failed;
}

Conversion::Event Conversion::note_message(int status, int key, int velocity) {
    if (key >= NoteTable::kKeys) {
        fail_with_location(Status::key_out_of_range, kMsgKeyOutOfRange);
        return Event::failed;
    }
    const int channel = (status & 0x0F) + 1;
    const int index = NoteTable::index(channel, key);
    if ((status & 0xF0) == 0x90 && velocity != 0) {
        notes_.note_on(index, time_.track_ticks());
        return Event::done;
    }
    NoteSlot& slot = notes_.slot(index);
    if (!NoteTable::note_off_ends_note(slot)) return Event::done;
    const bool written = writer_.write_note(time_.note_start_ms(slot), key);
    notes_.release(index);
    if (written) return Event::done;
    fail_output();
    return Event::failed;
}

Conversion::Event Conversion::meta_event() {
    const int type = window_.read_next();
    int length = window_.read_next();
    // One or two length bytes; the second is taken whole, never a third.
    if (length > 127) length = (length - 128) * 128 + window_.read_next();
    if (window_.fault() != InputWindow::Fault::none) return Event::done;

    // These types are consumed by their standard sizes, whatever the length says.
    int fixed_size = -1;
    switch (type) {
        case 0x00:
            fixed_size = 2;
            break;
        case 0x2F:
            return Event::track_ended;
        case 0x51:
            return set_tempo();
        case 0x54:
            fixed_size = 5;
            break;
        case 0x58:
            fixed_size = 4;
            break;
        case 0x59:
            fixed_size = 2;
            break;
        default:
            break;
    }
    if (fixed_size < 0) {
        window_.advance(length);
        return Event::done;
    }
    for (int i = 0; i < fixed_size; ++i)
        window_.read_next();
    return Event::done;
}

Conversion::Event Conversion::set_tempo() {
    // Only the first track's tempo events count in a format-1 file.
    if (format1_ && track_number_ > 0) {
        window_.advance(3);
        return Event::done;
    }
    window_.read_next();
    if (window_.fault() != InputWindow::Fault::none) return Event::done;
    // Near the end of the file the missing bytes are blanks of the tail.
    std::uint8_t bytes[3] = {};
    window_.take(window_.position(), 3, bytes);
    window_.advance(2);
    current_tempo_ = static_cast<std::int32_t>(big_endian(bytes, 3));
    if (time_.record_tempo(current_tempo_, format1_)) return Event::done;
    fail(Status::tempo_map_full, kMsgTempoMapFull);
    return Event::failed;
}

bool Conversion::fail(Status status, std::string message) {
    if (outcome_.status == Status::ok) {
        outcome_.message = std::move(message);
        outcome_.status = status;
    }
    return false;
}

bool Conversion::fail_with_location(Status status, const char* message) {
    return fail(status, message + location_tail(event_location_));
}

bool Conversion::fail_input() {
    if (window_.fault() == InputWindow::Fault::read_error) {
        return fail(Status::cannot_read_input,
                    kMsgCannotRead + input_path_ + " (" + window_.read_error() + ")");
    }
    return fail_with_location(Status::unexpected_eof, kMsgUnexpectedEof);
}

bool Conversion::fail_output() {
    return fail(Status::cannot_write_file,
                kMsgCannotWrite + record_path_ + " (" + writer_.reason() + ")");
}

}  // namespace veltrano
