// The one reader of a MIDI file's bytes: header, track chunks, delta times, running
// status and the consumption rule of every event; it keeps the time base, pairs notes
// and hands what it reads to a consumer chosen at compile time. The conversion's
// record writer and the event listing are such consumers.
//
// A consumer derives from DecoderConsumer (decoder_consumer.h), which states what it
// provides.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "converter/byte_source.h"
#include "converter/decoder_consumer.h"
#include "converter/input_window.h"
#include "converter/midi_event.h"
#include "converter/note_filter.h"
#include "converter/note_table.h"
#include "converter/record_writer.h"
#include "converter/run_observer.h"
#include "converter/run_result.h"
#include "converter/status.h"
#include "converter/time_base.h"

namespace veltrano {

inline std::uint32_t big_endian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Whether a consumer of events is told at which event a run failed.
template <typename Consumer, typename = void>
struct WantsFailurePoint : std::false_type {};
template <typename Consumer>
struct WantsFailurePoint<Consumer, std::void_t<decltype(std::declval<Consumer&>().failed_at(
                                       std::int64_t{}, std::string{}))>>
    : std::bool_constant<Consumer::kWantsEvents> {};

// With kChoosing, every finished note passes `filter` first; without, the decoder is
// the one of a run without a choice, spending nothing on it.
template <typename Consumer, bool kChoosing = false>
class EventDecoder {
  public:
    // Holds the note table; made on the heap by decode() so that no run needs a big stack.
    EventDecoder(ByteSource& input, std::int64_t file_length, std::string input_path,
                 Consumer& consumer, RunObserver& observer, DecodeOptions options,
                 NoteFilter* filter = nullptr)
        : window_(input, file_length, observer),
          consumer_(consumer),
          observer_(observer),
          input_path_(std::move(input_path)),
          options_(options),
          filter_(filter) {
        result_.file_length = file_length;
    }

    RunResult run();

  private:
    enum class Event { done, track_ended, failed };
    static constexpr std::size_t kSysexBytesKept = 32;

    bool read_header();
    // The fast path is chosen once per run, not tested at every event.
    template <bool kFastPath>
    bool read_track();
    [[gnu::always_inline]] inline bool fast_channel_event(Event& event);
    Event next_event();
    // The parts of an event, in the order next_event() reads them. False, or
    // Event::failed, ends the run with the status set.
    [[gnu::always_inline]] inline bool read_delta_time();
    [[gnu::always_inline]] inline bool read_status();
    [[gnu::always_inline]] inline Event read_data(std::int64_t data_start, int& first, int& second);
    void read_sysex();
    [[gnu::always_inline]] inline Event hand_over(Event event, int first, int second);
    Event input_failed() {
        fail_input();
        return Event::failed;
    }
    // As input_failed(); a consumer of events learns at which event the file ended.
    template <typename Describe>
    Event input_failed(Describe describe) {
        if constexpr (WantsFailurePoint<Consumer>::value) {
            if (window_.fault() == InputWindow::Fault::end_of_file)
                consumer_.failed_at(event_location_, describe());
        }
        return input_failed();
    }
    // The event at the location, or "no event yet", then `what` happened.
    std::string after_event(const char* what) const {
        if (event_location_ == 0) return std::string("no event yet, ") + what;
        return event_label(event_.status, event_.meta_type) + ", " + what;
    }
    std::string ended_after(const std::string& label, std::int64_t there, std::int64_t due) const {
        return label + ", the file ends after " +
               std::to_string(std::clamp<std::int64_t>(there, 0, due)) + " of its " +
               std::to_string(due) + " data bytes";
    }
    std::string ended_in_event(int status, std::int64_t data_start) const;
    Event meta_event();
    [[gnu::always_inline]] inline Event note_message(int status, int key, int velocity);
    Event set_tempo();
    Event read_meta_bytes(int count);

    // Filled field by field: building and copying a fresh MidiEvent costs more than
    // writing the listing's line of it.
    void begin_event(EventKind kind, int status) {
        event_.data[0] = event_.data[1] = 0;
        event_.data_count = 0;
        event_.bytes = {};
        event_.byte_count = 0;
        event_.meta_type = -1;
        event_.meta_declared_length = 0;
        event_.meta_standard_size = false;
        event_.tempo_ignored = false;
        event_.offset = event_location_;
        event_.chunk = chunk_index_;
        event_.track_ticks = time_.track_ticks();
        event_.time_ms = time_.now_ms();
        event_.kind = kind;
        event_.status = static_cast<std::uint8_t>(status);
    }
    bool hand_over_channel_event(int status, int first, int second);

    bool fail(Status status, std::string message) {
        return result_.fail(status, std::move(message));
    }
    bool fail_with_location(Status status, const char* message) {
        return fail(status, message + location_tail(event_location_));
    }
    template <typename Describe>
    bool fail_with_location(Status status, const char* message, Describe describe) {
        if constexpr (WantsFailurePoint<Consumer>::value)
            consumer_.failed_at(event_location_, describe());
        return fail_with_location(status, message);
    }
    bool fail_input();
    bool fail_consumer() { return fail(Status::cannot_write_file, consumer_.failure()); }
    Event consumer_failed() {
        fail_consumer();
        return Event::failed;
    }

    InputWindow window_;
    TimeBase time_;
    NoteTable notes_;  // some 50 KiB: the decoder lives on the heap (decode())
    Consumer& consumer_;
    RunObserver& observer_;
    std::string input_path_;
    DecodeOptions options_;
    NoteFilter* filter_;

    RunResult result_;
    bool format1_ = false;
    std::int64_t track_number_ = 0;
    std::int64_t last_track_number_ = 0;
    int chunk_index_ = -1;
    int running_status_ = 0;
    std::int64_t event_location_ = 0;
    std::int32_t current_tempo_ = TimeBase::kDefaultTempo;
    float previous_start_ms_ = 0;
    bool time_wrapped_ = false;

    MidiEvent event_;
    std::string event_bytes_;  // what event_.bytes shows
    // Of the meta event being read, for the note on a failure: its type, and where its
    // data bytes begin and how many it takes (-1 before its length is read).
    int meta_type_ = -1;
    std::int64_t meta_data_start_ = 0;
    std::int64_t meta_data_count_ = -1;
};

template <typename Consumer, bool kChoosing>
RunResult EventDecoder<Consumer, kChoosing>::run() {
    notes_.make_idle();
    observer_.set_progress_maximum(static_cast<float>(result_.file_length + 101));
    if (!consumer_.start()) fail_consumer();
    if (result_.ok()) {
        window_.refill();
        if (window_.fault() == InputWindow::Fault::none && read_header()) {
            while (++track_number_ <= last_track_number_) {
                const bool read = options_.fast_path ? read_track<true>() : read_track<false>();
                if (!read) break;
            }
            if (result_.ok() && !consumer_.succeeded()) fail_consumer();
        } else if (result_.ok()) {
            fail_input();
        }
    }
    if (!consumer_.finish() && result_.ok()) fail_consumer();
    if (result_.ok() && time_wrapped_) result_.warning = kWarnTimeWrap;
    if constexpr (kChoosing) {
        if (result_.ok() && filter_->out_of_range() > 0) {
            if (!result_.warning.empty()) result_.warning += "\r\n";
            result_.warning += out_of_range_warning(filter_->out_of_range());
        }
    }
    return std::move(result_);
}

template <typename Consumer, bool kChoosing>
bool EventDecoder<Consumer, kChoosing>::read_header() {
    std::uint8_t field[14] = {};
    window_.take(1, 14, field);
    if (std::memcmp(field, "MThd", 4) != 0) return fail(Status::no_header, kMsgNoHeader);
    // Read unsigned: track counts up to 65535 work and a huge length only makes the
    // first chunk's read run into the end of the file.
    MidiHeader header;
    header.declared_length = big_endian(field + 4, 4);
    header.format = big_endian(field + 8, 2);
    header.track_count = big_endian(field + 10, 2);
    header.division = static_cast<std::uint16_t>(big_endian(field + 12, 2));
    consumer_.header(header);
    if (!time_.set_division(header.division))
        return fail(Status::division_invalid, kMsgDivisionInvalid);
    format1_ = header.format == 1;
    track_number_ = format1_ ? -1 : 0;
    last_track_number_ = format1_ ? std::int64_t{header.track_count} - 1 : header.track_count;
    time_.init_map(current_tempo_);
    window_.advance(std::int64_t{header.declared_length} + 8);
    return true;
}

template <typename Consumer, bool kChoosing>
template <bool kFastPath>
bool EventDecoder<Consumer, kChoosing>::read_track() {
    window_.read_next();
    std::uint8_t tag[8] = {};
    if (window_.fault() != InputWindow::Fault::none) {
        input_failed([this] {
            return after_event(
                ("the file ends before chunk " + std::to_string(chunk_index_ + 1)).c_str());
        });
        return false;
    }
    if (window_.take(window_.position(), 4, tag) != 4 || std::memcmp(tag, "MTrk", 4) != 0)
        return fail(Status::no_track_header, kMsgNoTrackHeader);
    ++chunk_index_;
    if constexpr (Consumer::kWantsEvents) {
        // The length may lie in the blank tail of a cut file; it is only shown.
        window_.take(window_.position(), 8, tag);
        consumer_.chunk(chunk_index_, window_.file_position() - 1, big_endian(tag + 4, 4));
    }
    // The chunk length is not used: a track ends at its End of Track event.
    window_.advance(7);
    notes_.make_idle();
    time_.reset_track(format1_ && track_number_ == 0);

    for (;;) {
        Event event;
        if (!kFastPath || !fast_channel_event(event)) event = next_event();
        if (event == Event::done) continue;
        return event == Event::track_ended;
    }
}

// Most events are channel messages that lie wholly inside the loaded window. Those
// are decoded here from the window's bytes without a check per byte: no refill can
// fall inside them and no byte can be missing. Anything else (a meta or system event,
// a delta time of five bytes, a running status error, a message that reaches the
// window end) is left untouched, for next_event to read the careful way.
template <typename Consumer, bool kChoosing>
bool EventDecoder<Consumer, kChoosing>::fast_channel_event(Event& event) {
    // Four bytes of delta time, a status byte and two data bytes.
    constexpr int kLongestChannelEvent = 7;
    // Without these hints GCC guesses that the note path hardly runs and compiles it
    // for size, which turns the time field's divisions by constants into real divisions.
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
    const int second = bytes[used + 1];
    switch (status >> 4) {
        case 0x8:
        case 0x9:
            window_.consume(used + 2);
            event = note_message(status, first, second);
            if constexpr (Consumer::kWantsEvents) {
                if (event == Event::done && !hand_over_channel_event(status, first, second))
                    event = consumer_failed();
            }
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
    if constexpr (Consumer::kWantsEvents) {
        if (!hand_over_channel_event(status, first, second)) event = consumer_failed();
    }
    return true;
}

template <typename Consumer, bool kChoosing>
bool EventDecoder<Consumer, kChoosing>::hand_over_channel_event(int status, int first, int second) {
    static constexpr EventKind kKinds[] = {
        EventKind::note_off,   EventKind::note_on, EventKind::key_pressure,
        EventKind::control,    EventKind::program, EventKind::channel_pressure,
        EventKind::pitch_bend,
    };
    begin_event(kKinds[(status >> 4) - 8], status);
    event_.data[0] = static_cast<std::uint8_t>(first);
    event_.data[1] = static_cast<std::uint8_t>(second);
    const int high = status >> 4;
    event_.data_count = high == 0xC || high == 0xD ? 1 : 2;
    if (event_.data_count == 1) event_.data[1] = 0;
    return consumer_.event(event_);
}

// One event read byte by byte, each read able to refill the window or meet the end
// of the file.
template <typename Consumer, bool kChoosing>
typename EventDecoder<Consumer, kChoosing>::Event EventDecoder<Consumer, kChoosing>::next_event() {
    if (!read_delta_time() || !read_status()) return Event::failed;
    const std::int64_t data_start = window_.file_position();
    int first = 0;
    int second = 0;
    const Event event = read_data(data_start, first, second);
    if (window_.fault() != InputWindow::Fault::none) return event;
    return hand_over(event, first, second);
}

// At most four bytes, added to the track's time.
template <typename Consumer, bool kChoosing>
bool EventDecoder<Consumer, kChoosing>::read_delta_time() {
    std::int64_t delta_ticks = 0;
    int delta_bytes = 1;
    int byte = window_.read_next();
    while (byte >= 0x80) {
        if (delta_bytes == 4) {
            fail_with_location(Status::delta_time_invalid, kMsgDeltaTime, [this] {
                return event_location_ == 0
                           ? std::string("no event yet, a delta time has more than 4 bytes")
                           : after_event("the delta time after it has more than 4 bytes");
            });
            return false;
        }
        delta_ticks = (delta_ticks + byte - 0x80) * 128;
        byte = window_.read_next();
        ++delta_bytes;
    }
    delta_ticks += byte;
    if (window_.fault() != InputWindow::Fault::none) {
        input_failed([this, delta_bytes] {
            // A set-tempo passes over its last bytes unread: the end shows only here.
            const std::int64_t overrun = window_.file_position() - result_.file_length;
            if (overrun > 0 && event_location_ != 0)
                return ended_after(event_label(event_.status, event_.meta_type),
                                   event_.byte_count - overrun, event_.byte_count);
            if (delta_bytes == 1)
                return after_event("the file ends before the track's End of Track");
            return event_location_ == 0
                       ? std::string("no event yet, the file ends inside a delta time")
                       : after_event("the file ends inside the delta time after it");
        });
        return false;
    }
    time_.add_delta(delta_ticks);
    time_.advance(notes_);
    return true;
}

// The status byte, or the running status where a data byte stands.
template <typename Consumer, bool kChoosing>
bool EventDecoder<Consumer, kChoosing>::read_status() {
    event_location_ = window_.file_position();
    const int byte = window_.read_next();
    if (byte >= 0x80) {
        running_status_ = byte;
    } else if (window_.fault() != InputWindow::Fault::none) {
        input_failed(
            [] { return std::string("the file ends after a delta time, where an event is due"); });
        return false;
    } else if (running_status_ >= 0x80 && running_status_ <= 0xEF) {
        window_.step_back();
    } else {
        fail_with_location(Status::running_status_error, kMsgRunningStatus, [this, byte] {
            const std::string what =
                "data byte " + hex_byte(byte) + " where a status byte is due, ";
            if (running_status_ == 0) return what + "with no status before it";
            return what + "and the status before it, " + hex_byte(running_status_) +
                   ", sets no running status";
        });
        return false;
    }
    return true;
}

// The data bytes by the status; a note message and a meta event are taken in here.
template <typename Consumer, bool kChoosing>
typename EventDecoder<Consumer, kChoosing>::Event EventDecoder<Consumer, kChoosing>::read_data(
    std::int64_t data_start, int& first, int& second) {
    Event event = Event::done;
    switch (running_status_ >> 4) {
        case 0x8:
        case 0x9: {
            first = window_.read_next();
            second = window_.read_next();
            if (window_.fault() != InputWindow::Fault::none)
                return input_failed([&] { return ended_in_event(running_status_, data_start); });
            event = note_message(running_status_, first, second);
            break;
        }
        case 0xA:
        case 0xB:
        case 0xE:
            first = window_.read_next();
            second = window_.read_next();
            break;
        case 0xC:
        case 0xD:
            first = window_.read_next();
            break;
        default:
            switch (running_status_) {
                case 0xF0:
                    read_sysex();
                    break;
                case 0xF2:
                    first = window_.read_next();
                    second = window_.read_next();
                    break;
                case 0xF1:
                case 0xF3:
                    first = window_.read_next();
                    break;
                case 0xFF:
                    event = meta_event();
                    break;
                default:
                    break;  // F4 to FE stand alone
            }
    }
    if (window_.fault() != InputWindow::Fault::none)
        return input_failed([&] { return ended_in_event(running_status_, data_start); });
    return event;
}

// System exclusive runs to the first F7; its length is not decoded.
template <typename Consumer, bool kChoosing>
void EventDecoder<Consumer, kChoosing>::read_sysex() {
    if constexpr (Consumer::kWantsEvents) {
        begin_event(EventKind::sysex, running_status_);
        event_bytes_.clear();
    }
    for (;;) {
        const int sysex_byte = window_.read_next();
        if (window_.fault() != InputWindow::Fault::none) break;
        if constexpr (Consumer::kWantsEvents) {
            if (event_bytes_.size() < kSysexBytesKept)
                event_bytes_ += static_cast<char>(sysex_byte);
            ++event_.byte_count;
        }
        if (sysex_byte == 0xF7) break;
    }
}

// The event as a consumer of events sees it.
template <typename Consumer, bool kChoosing>
typename EventDecoder<Consumer, kChoosing>::Event EventDecoder<Consumer, kChoosing>::hand_over(
    Event event, int first, int second) {
    if constexpr (Consumer::kWantsEvents) {
        if (event == Event::failed) return event;
        bool handed = true;
        if (running_status_ <= 0xEF) {
            handed = hand_over_channel_event(running_status_, first, second);
        } else if (running_status_ == 0xF0 || running_status_ == 0xFF) {
            event_.bytes = event_bytes_;
            handed = consumer_.event(event_);
        } else {
            begin_event(EventKind::system, running_status_);
            event_.data[0] = static_cast<std::uint8_t>(first);
            event_.data[1] = static_cast<std::uint8_t>(second);
            event_.data_count = running_status_ == 0xF2                              ? 2
                                : running_status_ == 0xF1 || running_status_ == 0xF3 ? 1
                                                                                     : 0;
            handed = consumer_.event(event_);
        }
        if (!handed) return consumer_failed();
    }
    return event;
}

template <typename Consumer, bool kChoosing>
typename EventDecoder<Consumer, kChoosing>::Event EventDecoder<Consumer, kChoosing>::note_message(
    int status, int key, int velocity) {
    if (key >= NoteTable::kKeys) {
        fail_with_location(Status::key_out_of_range, kMsgKeyOutOfRange, [status, key] {
            return event_label(status) + ", key " + std::to_string(key) + " is beyond 127";
        });
        return Event::failed;
    }
    const int channel = (status & 0x0F) + 1;
    const int index = NoteTable::index(channel, key);
    if ((status & 0xF0) == 0x90 && velocity != 0) {
        notes_.template note_on<Consumer::kWantsNoteDetails>(index, time_.track_ticks(), velocity);
        return Event::done;
    }
    NoteSlot& slot = notes_.slot(index);
    if (!NoteTable::note_off_ends_note(slot)) return Event::done;

    double start_ms = time_.note_start_ms(slot);
    // A negative start can only be rounding noise around 0.
    if (!(start_ms > 0)) start_ms = 0;
    // With a choice, the mark and the counts see the chosen notes only, so the table is
    // the one of a file that held nothing else.
    int key_written = key;
    LeftOut left_out = LeftOut::no;
    if constexpr (kChoosing) left_out = filter_->choose(chunk_index_, channel, key_written);
    const auto whole_note = [&](int shown_key, bool commented) {
        FinishedNote note;
        note.start_ms = start_ms;
        note.end_ms = time_.now_ms();
        note.key = shown_key;
        note.channel = channel;
        note.velocity = slot.velocity;
        note.chunk = chunk_index_;
        note.commented = commented;
        note.left_out = left_out;
        return note;
    };
    if constexpr (kChoosing) {
        if (left_out != LeftOut::no) {
            ++result_.notes_left_out;
            if constexpr (Consumer::kWantsNoteDetails || Consumer::kWantsEvents)
                consumer_.left_out(whole_note(key, false));
            notes_.release(index);
            return Event::done;
        }
    }
    bool commented;
    TopVoiceTable* top_voice = nullptr;
    if constexpr (kChoosing) top_voice = filter_->top_voice();
    if (top_voice != nullptr) {
        commented = !top_voice->plain(top_voice->field(start_ms), result_.notes_written);
    } else {
        commented = (previous_start_ms_ > 0) & (start_ms <= previous_start_ms_);
        previous_start_ms_ = static_cast<float>(start_ms);
    }
    time_wrapped_ |= start_ms >= static_cast<double>(kTimeFieldWrapMs);
    // Branch-free: in chords the later start comes first as often as not.
    result_.last_start_ms = std::max(result_.last_start_ms, start_ms);
    ++result_.notes_written;
    result_.commented_records += commented;
    // The record writer needs nothing else, and at 70 ns a note every step shows.
    if constexpr (Consumer::kWantsNoteDetails)
        consumer_.observe(whole_note(key_written, commented));
    notes_.release(index);
    if (consumer_.note(start_ms, key_written, commented)) return Event::done;
    fail_consumer();
    return Event::failed;
}

template <typename Consumer, bool kChoosing>
typename EventDecoder<Consumer, kChoosing>::Event EventDecoder<Consumer, kChoosing>::meta_event() {
    const int type = window_.read_next();
    int length = window_.read_next();
    // One or two length bytes; the second is taken whole, never a third.
    if (length > 127) length = (length - 128) * 128 + window_.read_next();
    if constexpr (Consumer::kWantsEvents) {
        meta_type_ = type;
        meta_data_count_ = -1;
    }
    if (window_.fault() != InputWindow::Fault::none) return Event::done;
    if constexpr (Consumer::kWantsEvents) {
        begin_event(EventKind::meta, 0xFF);
        event_.meta_type = type;
        event_.meta_declared_length = length;
        event_bytes_.clear();
    }

    if (type == 0x2F) {
        if constexpr (Consumer::kWantsEvents)
            event_.meta_standard_size = length != meta_standard_size(0x2F);
        return Event::track_ended;
    }
    if (type == 0x51) return set_tempo();
    // Some types are consumed by their standard sizes, whatever the length says.
    const int fixed_size = meta_standard_size(type);
    if (fixed_size < 0) {
        // Reading the bytes one by one meets the end of the file at the same event
        // location as passing over them does.
        if constexpr (Consumer::kWantsEvents) return read_meta_bytes(length);
        window_.advance(length);
        return Event::done;
    }
    if constexpr (Consumer::kWantsEvents) event_.meta_standard_size = length != fixed_size;
    return read_meta_bytes(fixed_size);
}

template <typename Consumer, bool kChoosing>
typename EventDecoder<Consumer, kChoosing>::Event
EventDecoder<Consumer, kChoosing>::read_meta_bytes(int count) {
    if constexpr (Consumer::kWantsEvents) {
        meta_data_start_ = window_.file_position();
        meta_data_count_ = count;
    }
    for (int i = 0; i < count; ++i) {
        const int byte = window_.read_next();
        if constexpr (Consumer::kWantsEvents) event_bytes_ += static_cast<char>(byte);
    }
    if constexpr (Consumer::kWantsEvents) event_.byte_count = count;
    return Event::done;
}

template <typename Consumer, bool kChoosing>
typename EventDecoder<Consumer, kChoosing>::Event EventDecoder<Consumer, kChoosing>::set_tempo() {
    constexpr int kSize = meta_standard_size(0x51);
    if constexpr (Consumer::kWantsEvents)
        event_.meta_standard_size = event_.meta_declared_length != kSize;
    // Only the first track's tempo events count in a format-1 file.
    if (format1_ && track_number_ > 0) {
        if constexpr (Consumer::kWantsEvents) {
            event_.tempo_ignored = true;
            return read_meta_bytes(kSize);
        }
        window_.advance(kSize);
        return Event::done;
    }
    if constexpr (Consumer::kWantsEvents) {
        meta_data_start_ = window_.file_position();
        meta_data_count_ = kSize;
    }
    window_.read_next();
    if (window_.fault() != InputWindow::Fault::none) return Event::done;
    // Near the end of the file the missing bytes are blanks of the tail.
    std::uint8_t bytes[kSize] = {};
    window_.take(window_.position(), kSize, bytes);
    window_.advance(kSize - 1);
    current_tempo_ = static_cast<std::int32_t>(big_endian(bytes, kSize));
    if constexpr (Consumer::kWantsEvents) {
        event_bytes_.assign(reinterpret_cast<const char*>(bytes), kSize);
        event_.byte_count = kSize;
    }
    if (time_.record_tempo(current_tempo_, format1_)) return Event::done;
    fail(Status::tempo_map_full, kMsgTempoMapFull);
    return Event::failed;
}

// What was missing of the event with `status` whose bytes after the status byte begin
// at `data_start`, when the file ended inside it.
template <typename Consumer, bool kChoosing>
std::string EventDecoder<Consumer, kChoosing>::ended_in_event(int status,
                                                              std::int64_t data_start) const {
    const std::int64_t there = result_.file_length - data_start;
    if (status == 0xF0)
        return event_label(status) + ", the file ends after " + std::to_string(there) +
               " bytes with no F7";
    if (status == 0xFF) {
        if (there <= 0) return event_label(status) + ", the file ends before its type byte";
        if (meta_data_count_ < 0)
            return event_label(status, meta_type_) + ", the file ends inside its length";
        return ended_after(event_label(status, meta_type_), result_.file_length - meta_data_start_,
                           meta_data_count_);
    }
    const int high = status >> 4;
    const int due = high == 0xC || high == 0xD || status == 0xF1 || status == 0xF3 ? 1 : 2;
    return ended_after(event_label(status), there, due);
}

template <typename Consumer, bool kChoosing>
bool EventDecoder<Consumer, kChoosing>::fail_input() {
    if (window_.fault() == InputWindow::Fault::cancelled)
        return fail(Status::cancelled, kMsgCancelled);
    if (window_.fault() == InputWindow::Fault::read_error)
        return fail(Status::cannot_read_input,
                    cannot_read_message(input_path_, window_.read_error()));
    return fail_with_location(Status::unexpected_eof, kMsgUnexpectedEof);
}

// Runs one decoder over `input`, made on the heap.
template <typename Consumer>
RunResult decode(ByteSource& input, std::int64_t file_length, std::string input_path,
                 Consumer& consumer, RunObserver& observer, DecodeOptions options) {
    auto decoder = std::make_unique<EventDecoder<Consumer>>(
        input, file_length, std::move(input_path), consumer, observer, options);
    return decoder->run();
}

// The same through `filter`.
template <typename Consumer>
RunResult decode_chosen(ByteSource& input, std::int64_t file_length, std::string input_path,
                        Consumer& consumer, RunObserver& observer, DecodeOptions options,
                        NoteFilter& filter) {
    auto decoder = std::make_unique<EventDecoder<Consumer, true>>(
        input, file_length, std::move(input_path), consumer, observer, options, &filter);
    return decoder->run();
}

}  // namespace veltrano
