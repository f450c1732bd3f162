#include "event_listing.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "memory_run.h"
#include "note_filter.h"
#include "record_writer.h"
#include "status.h"

namespace veltrano {
namespace {

// Column widths of the five fields; a wider value pushes the rest of its line right.
constexpr int kOffsetWidth = 8;
constexpr int kChunkWidth = 5;
constexpr int kTicksWidth = 10;
constexpr int kMsWidth = 9;
constexpr int kKindWidth = 16;  // "channel_pressure"

// Enough for any line but those that carry a meta's or a path's bytes, four
// characters per byte at most.
constexpr std::size_t kLongestPlainLine = 512;

// Millions of lines: every number is written by hand into the buffer, no snprintf
// and no string per line; the helpers of the event lines are inlined.
#define VELTRANO_HOT [[gnu::always_inline]] inline

VELTRANO_HOT char* digits_before(char* end, std::uint64_t value) {
    while (value >= 100) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (value >= 10) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * value, 2);
    } else {
        *--end = static_cast<char>('0' + value);
    }
    return end;
}

char* put_spaced(char* out, const char* begin, const char* end, int width) {
    const auto size = static_cast<int>(end - begin);
    if (size < width) {
        std::memset(out, ' ', static_cast<std::size_t>(width - size));
        out += width - size;
    }
    std::memcpy(out, begin, static_cast<std::size_t>(size));
    return out + size;
}

// Right-aligned in `width` columns (0: no padding).
char* put_decimal(char* out, std::uint64_t value, int width = 0) {
    char text[20];
    return put_spaced(out, digits_before(text + sizeof text, value), text + sizeof text, width);
}

char* put_signed(char* out, std::int64_t value) {
    if (value < 0) {
        *out++ = '-';
        // Negated one short of the value, so that the least 64-bit number fits too.
        return put_decimal(out, static_cast<std::uint64_t>(-(value + 1)) + 1);
    }
    return put_decimal(out, static_cast<std::uint64_t>(value));
}

// Upper-case, no leading zeros, no prefix: as the status messages give a location.
char* put_hex(char* out, std::uint64_t value, int width = 0) {
    char text[16];
    char* begin = text + sizeof text;
    do {
        *--begin = kHexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    return put_spaced(out, begin, text + sizeof text, width);
}

// A column of `kWidth` characters with the number at its right end; a wider number
// takes the room it needs.
template <int kWidth>
VELTRANO_HOT char* put_decimal_column(char* out, std::uint64_t value) {
    static_assert(kWidth > 0 && kWidth < 20, "a column holds a 64-bit number");
    std::uint64_t limit = 1;
    for (int i = 0; i < kWidth; ++i)
        limit *= 10;
    if (__builtin_expect(value >= limit, 0)) return put_decimal(out, value);
    std::memset(out, ' ', kWidth);
    digits_before(out + kWidth, value);
    return out + kWidth;
}

template <int kWidth>
VELTRANO_HOT char* put_hex_column(char* out, std::uint64_t value) {
    static_assert(kWidth > 0 && kWidth < 16, "a column holds a 64-bit number");
    if (__builtin_expect(value >> (4 * kWidth) != 0, 0)) return put_hex(out, value);
    std::memset(out, ' ', kWidth);
    char* digit = out + kWidth;
    do {
        *--digit = kHexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    return out + kWidth;
}

VELTRANO_HOT char* put_byte_hex(char* out, int byte) {
    out[0] = kHexDigits[byte >> 4 & 0xF];
    out[1] = kHexDigits[byte & 0xF];
    return out + 2;
}

VELTRANO_HOT char* put(char* out, const char* text, std::size_t size) {
    std::memcpy(out, text, size);
    return out + size;
}

template <std::size_t N>
VELTRANO_HOT char* put(char* out, const char (&text)[N]) {
    return put(out, text, N - 1);
}

char* put(char* out, const char* text) {
    return put(out, text, std::strlen(text));
}

// The whole ms of the time base; beyond 64 bits only a pathological tempo map goes.
char* put_ms(char* out, double ms, int width) {
    if (ms >= 0 && ms < 1e19) return put_decimal(out, static_cast<std::uint64_t>(ms), width);
    char text[400];
    const int size = std::snprintf(text, sizeof text, "%.0f", ms);
    return put_spaced(out, text, text + (size > 0 ? size : 0), width);
}

template <int kWidth>
VELTRANO_HOT char* put_ms_column(char* out, double ms) {
    if (__builtin_expect(ms >= 0 && ms < 1e9, 1))
        return put_decimal_column<kWidth>(out, static_cast<std::uint64_t>(ms));
    return put_ms(out, ms, kWidth);
}

// Printable ASCII as it is, every other byte as \xNN.
char* put_escaped(char* out, std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7E) {
            *out++ = c;
        } else {
            out = put(out, "\\x");
            out = put_byte_hex(out, byte);
        }
    }
    return out;
}

// The text of each value of a data byte, padded so that it is copied whole; its last
// character holds how many of the others count.
using ByteTexts = std::array<std::array<char, 9>, 256>;

constexpr int decimal_into(std::array<char, 9>& text, int at, int value) {
    const int digits = value >= 100 ? 3 : value >= 10 ? 2 : 1;
    for (int i = digits - 1; i >= 0; --i) {
        text[static_cast<std::size_t>(at + i)] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return at + digits;
}

constexpr ByteTexts make_number_texts() {
    ByteTexts texts{};
    for (int value = 0; value < 256; ++value) {
        auto& text = texts[static_cast<std::size_t>(value)];
        text[8] = static_cast<char>(decimal_into(text, 0, value));
    }
    return texts;
}

// "60 C4": the key number and its name, 60 being C4, sharps for the black keys.
constexpr ByteTexts make_key_texts() {
    constexpr char kNames[] = "C C#D D#E F F#G G#A A#B ";
    ByteTexts texts{};
    for (int key = 0; key < 256; ++key) {
        auto& text = texts[static_cast<std::size_t>(key)];
        int at = decimal_into(text, 0, key);
        text[static_cast<std::size_t>(at++)] = ' ';
        const int name = key % 12 * 2;
        text[static_cast<std::size_t>(at++)] = kNames[name];
        if (kNames[name + 1] != ' ') text[static_cast<std::size_t>(at++)] = kNames[name + 1];
        const int octave = key / 12 - 1;
        if (octave < 0) {
            text[static_cast<std::size_t>(at++)] = '-';
            text[static_cast<std::size_t>(at++)] = '1';
        } else {
            at = decimal_into(text, at, octave);
        }
        text[8] = static_cast<char>(at);
    }
    return texts;
}

constexpr ByteTexts kNumberTexts = make_number_texts();
constexpr ByteTexts kKeyTexts = make_key_texts();

VELTRANO_HOT char* put_byte_text(char* out, const ByteTexts& texts, int byte) {
    const auto& text = texts[static_cast<std::size_t>(byte)];
    std::memcpy(out, text.data(), 8);
    return out + text[8];
}

VELTRANO_HOT char* put_byte(char* out, int byte) {
    return put_byte_text(out, kNumberTexts, byte);
}

VELTRANO_HOT char* put_key(char* out, int key) {
    return put_byte_text(out, kKeyTexts, key);
}

// The controller names of MIDI 1.0 and General MIDI.
const char* controller_name(int number) {
    static const char* const kNames[128] = {
        "bank select",
        "modulation wheel",
        "breath controller",
        "undefined",
        "foot controller",
        "portamento time",
        "data entry",
        "channel volume",
        "balance",
        "undefined",
        "pan",
        "expression",
        "effect control 1",
        "effect control 2",
        "undefined",
        "undefined",
        "general purpose 1",
        "general purpose 2",
        "general purpose 3",
        "general purpose 4",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "bank select LSB",
        "modulation wheel LSB",
        "breath controller LSB",
        "undefined LSB",
        "foot controller LSB",
        "portamento time LSB",
        "data entry LSB",
        "channel volume LSB",
        "balance LSB",
        "undefined LSB",
        "pan LSB",
        "expression LSB",
        "effect control 1 LSB",
        "effect control 2 LSB",
        "undefined LSB",
        "undefined LSB",
        "general purpose 1 LSB",
        "general purpose 2 LSB",
        "general purpose 3 LSB",
        "general purpose 4 LSB",
        "undefined LSB",
        "undefined LSB",
        "undefined LSB",
        "undefined LSB",
        "undefined LSB",
        "undefined LSB",
        "undefined LSB",
        "undefined LSB",
        "undefined LSB",
        "undefined LSB",
        "undefined LSB",
        "undefined LSB",
        "sustain pedal",
        "portamento on/off",
        "sostenuto",
        "soft pedal",
        "legato footswitch",
        "hold 2",
        "sound variation",
        "timbre/harmonic intensity",
        "release time",
        "attack time",
        "brightness",
        "decay time",
        "vibrato rate",
        "vibrato depth",
        "vibrato delay",
        "sound controller 10",
        "general purpose 5",
        "general purpose 6",
        "general purpose 7",
        "general purpose 8",
        "portamento control",
        "undefined",
        "undefined",
        "undefined",
        "high resolution velocity prefix",
        "undefined",
        "undefined",
        "reverb depth",
        "tremolo depth",
        "chorus depth",
        "detune depth",
        "phaser depth",
        "data increment",
        "data decrement",
        "NRPN LSB",
        "NRPN MSB",
        "RPN LSB",
        "RPN MSB",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "undefined",
        "all sound off",
        "reset all controllers",
        "local control",
        "all notes off",
        "omni mode off",
        "omni mode on",
        "mono mode on",
        "poly mode on",
    };
    // Data bytes are not checked, so a "controller" of 128 or more can come.
    return number < 128 ? kNames[number] : "not a controller";
}

const char* meta_name(int type) {
    switch (type) {
        case 0x00:
            return "sequence number";
        case 0x01:
            return "text";
        case 0x02:
            return "copyright";
        case 0x03:
            return "track name";
        case 0x04:
            return "instrument name";
        case 0x05:
            return "lyric";
        case 0x06:
            return "marker";
        case 0x07:
            return "cue point";
        case 0x08:
            return "program name";
        case 0x09:
            return "device name";
        case 0x20:
            return "channel prefix";
        case 0x21:
            return "MIDI port";
        case 0x2F:
            return "end of track";
        case 0x51:
            return "set tempo";
        case 0x54:
            return "SMPTE offset";
        case 0x58:
            return "time signature";
        case 0x59:
            return "key signature";
        case 0x7F:
            return "sequencer specific";
        default:
            return "unknown";
    }
}

const char* system_name(int status) {
    switch (status) {
        case 0xF1:
            return "time code quarter frame";
        case 0xF2:
            return "song position pointer";
        case 0xF3:
            return "song select";
        case 0xF6:
            return "tune request";
        case 0xF7:
            return "end of exclusive";
        case 0xF8:
            return "timing clock";
        case 0xFA:
            return "start";
        case 0xFB:
            return "continue";
        case 0xFC:
            return "stop";
        case 0xFE:
            return "active sensing";
        default:
            return "undefined";
    }
}

// Frames per second of an SMPTE code (the high byte of a division, or two bits of an
// SMPTE offset's hour byte); null for none of the four.
const char* smpte_rate(int frames_code) {
    switch (frames_code) {
        case 24:
            return "24";
        case 25:
            return "25";
        case 29:
            return "29.97";
        case 30:
            return "30";
        default:
            return nullptr;
    }
}

char* put_two_digits(char* out, int value) {
    if (value < 10) *out++ = '0';
    return put_decimal(out, static_cast<std::uint64_t>(value));
}

// Buffers whole lines for the sink. After a failed write the rest is dropped.
class ListingBuffer {
  public:
    explicit ListingBuffer(LineSink& sink) : sink_(sink), buffer_(new char[kSize]) {}

    // Room for `size` more characters at the returned place; commit() takes them.
    char* reserve(std::size_t size) {
        if (__builtin_expect(used_ + size > capacity_, 0)) make_room(size);
        return buffer_.get() + used_;
    }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    bool flush() {
        if (used_ != 0 && !failed_ && !sink_.write(buffer_.get(), used_)) {
            failed_ = true;
            reason_ = sink_.reason();
        }
        used_ = 0;
        return !failed_;
    }
    bool failed() const { return failed_; }
    const std::string& reason() const { return reason_; }

  private:
    static constexpr std::size_t kSize = 64 * 1024;  // as the record writer's

    void make_room(std::size_t size) {
        flush();
        if (size > capacity_) {
            buffer_.reset(new char[size]);
            capacity_ = size;
        }
    }

    LineSink& sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = kSize;
    std::size_t used_ = 0;
    bool failed_ = false;
    std::string reason_;
};

class ListingConsumer {
  public:
    static constexpr bool kWantsEvents = true;

    ListingConsumer(LineSink& sink, std::string input_path, std::int64_t file_length,
                    std::string listing_path, const NoteChoice& choice = {})
        : buffer_(sink),
          input_path_(std::move(input_path)),
          file_length_(file_length),
          listing_path_(std::move(listing_path)),
          choice_(choice) {
        for (int kind = 0; kind <= static_cast<int>(EventKind::meta); ++kind) {
            char* column = kind_columns_[kind];
            std::memset(column, ' ', kKindWidth + 1);
            const char* name = event_kind_name(static_cast<EventKind>(kind));
            std::memcpy(column, name, std::strlen(name));
        }
    }

    bool start() {
        write_path_line(input_path_);
        char* out = buffer_.reserve(kLongestPlainLine);
        out = put(out, "# length: ");
        out = put_decimal(out, static_cast<std::uint64_t>(file_length_));
        out = put(out, " bytes\r\n");
        buffer_.commit(out);
        if (choice_.chooses()) {
            const std::string text = describe_choice(choice_);
            out = buffer_.reserve(kLongestPlainLine + 4 * text.size());
            out = put(out, "# choice: ");
            out = put_escaped(out, text);
            buffer_.commit(put(out, "\r\n"));
        }
        return !buffer_.failed();
    }

    void header(const MidiHeader& header);
    void chunk(int index, std::int64_t offset, std::uint32_t declared_length);

    // The record is all the listing shows of a note.
    static constexpr bool wants_note_details() { return false; }
    void observe(const FinishedNote&) {}
    // The note-off that finished it is the next event: its line carries the record.
    bool note(double start_ms, int key, bool commented) {
        pending_.start_ms = start_ms;
        pending_.key = key;
        pending_.commented = commented;
        has_pending_ = true;
        return !buffer_.failed();
    }
    void left_out(const FinishedNote& note) {
        left_out_ = note;
        has_left_out_ = true;
    }

    [[gnu::always_inline]] bool event(const MidiEvent& event) {
        ++events_;
        if (event.kind <= EventKind::pitch_bend) {
            channel_event(event);
        } else {
            other_event(event);
        }
        return !buffer_.failed();
    }

    bool succeeded() { return !buffer_.failed(); }
    bool finish() { return !buffer_.failed(); }
    // Written before the status line, so that a find for the message's hex lands on it.
    void failed_at(std::int64_t offset, const std::string& what) {
        failed_at_ = "# failed at hex " + hex_location(offset) + ": " + what;
    }
    std::string failure() const { return cannot_write_message(listing_path_, buffer_.reason()); }

    // The summary and the status line, last; false when the listing could not be written.
    bool write_end(const RunResult& result);
    // All there is to say of a file that could not be opened.
    bool write_unread(const RunResult& result) {
        write_path_line(input_path_);
        write_status_line(result);
        return buffer_.flush();
    }

  private:
    void write_path_line(const std::string& path) {
        char* out = buffer_.reserve(kLongestPlainLine + 4 * path.size());
        out = put(out, "# file: ");
        out = put_escaped(out, path);
        buffer_.commit(put(out, "\r\n"));
    }

    VELTRANO_HOT char* columns(char* out, const MidiEvent& event) {
        out = put_hex_column<kOffsetWidth>(out, static_cast<std::uint64_t>(event.offset));
        *out++ = ' ';
        out = put_decimal_column<kChunkWidth>(out, static_cast<std::uint64_t>(event.chunk));
        *out++ = ' ';
        out = put_decimal_column<kTicksWidth>(out, static_cast<std::uint64_t>(event.track_ticks));
        *out++ = ' ';
        out = put_ms_column<kMsWidth>(out, event.time_ms);
        *out++ = ' ';
        return put(out, kind_columns_[static_cast<int>(event.kind)], kKindWidth + 1);
    }

    VELTRANO_HOT char* end_line(char* out) {
        if (has_pending_) {
            has_pending_ = false;
            out = put(out, " -> ");
            return out + format_note_line(pending_.start_ms, pending_.key, pending_.commented, out);
        }
        if (__builtin_expect(has_left_out_, 0)) return end_left_out(out);
        return put(out, "\r\n");
    }
    char* end_left_out(char* out);

    VELTRANO_HOT void channel_event(const MidiEvent& event);
    void other_event(const MidiEvent& event);
    char* meta_value(char* out, const MidiEvent& event);
    void write_status_line(const RunResult& result);

    ListingBuffer buffer_;
    std::string input_path_;
    std::int64_t file_length_;
    std::string listing_path_;
    char kind_columns_[static_cast<int>(EventKind::meta) + 1][kKindWidth + 1];

    NoteChoice choice_;
    FinishedNote pending_;
    bool has_pending_ = false;
    FinishedNote left_out_;
    bool has_left_out_ = false;
    std::int64_t chunks_ = 0;
    std::int64_t events_ = 0;
    std::int64_t notes_struck_ = 0;
    std::string failed_at_;
};

char* ListingConsumer::end_left_out(char* out) {
    has_left_out_ = false;
    out = put(out, " -> (left out: ");
    out = put(out, left_out_name(left_out_.left_out));
    if (left_out_.left_out == LeftOut::track) {
        *out++ = ' ';
        out = put_decimal(out, static_cast<std::uint64_t>(left_out_.chunk));
    } else if (left_out_.left_out == LeftOut::channel) {
        *out++ = ' ';
        out = put_decimal(out, static_cast<std::uint64_t>(left_out_.channel));
    }
    return put(out, ")\r\n");
}

void ListingConsumer::header(const MidiHeader& header) {
    char* out = buffer_.reserve(kLongestPlainLine);
    out = put(out, "# header: length ");
    out = put_decimal(out, header.declared_length);
    out = put(out, ", format ");
    out = put_decimal(out, header.format);
    out = put(out, ", tracks ");
    out = put_decimal(out, header.track_count);
    out = put(out, ", division ");
    if ((header.division & 0x8000) == 0) {
        out = put_decimal(out, header.division);
        out = put(out, header.division == 0 ? " (no time base)" : " ticks per quarter note");
    } else {
        // The high byte is minus the frame rate, the low byte the ticks per frame.
        out = put_hex(out, header.division);
        out = put(out, " hex: SMPTE ");
        const int frames_code = -static_cast<std::int8_t>(header.division >> 8);
        if (const char* rate = smpte_rate(frames_code)) {
            out = put(out, rate);
            out = put(out, " frames per second");
        } else {
            out = put(out, "frame rate code -");
            out = put_decimal(out, static_cast<std::uint64_t>(frames_code));
            out = put(out, " (unknown)");
        }
        out = put(out, " x ");
        out = put_decimal(out, header.division & 0xFFu);
        out = put(out, " ticks per frame");
    }
    out = put(out, "\r\n");
    // The column heads, over the columns.
    out = put(out, "#");
    std::memset(out, ' ', kOffsetWidth - 7);
    out = put(out + kOffsetWidth - 7, "offset");
    out = put(out, " ");
    std::memset(out, ' ', kChunkWidth - 5);
    out = put(out + kChunkWidth - 5, "chunk");
    out = put(out, " ");
    std::memset(out, ' ', kTicksWidth - 5);
    out = put(out + kTicksWidth - 5, "ticks");
    out = put(out, " ");
    std::memset(out, ' ', kMsWidth - 2);
    out = put(out + kMsWidth - 2, "ms");
    out = put(out, " kind");
    std::memset(out, ' ', kKindWidth - 4);
    out = put(out + kKindWidth - 4, " event\r\n");
    buffer_.commit(out);
}

void ListingConsumer::chunk(int index, std::int64_t offset, std::uint32_t declared_length) {
    ++chunks_;
    char* out = buffer_.reserve(kLongestPlainLine);
    out = put(out, "# chunk ");
    out = put_decimal(out, static_cast<std::uint64_t>(index));
    out = put(out, " at hex ");
    out = put_hex(out, static_cast<std::uint64_t>(offset));
    out = put(out, ", declared length ");
    out = put_decimal(out, declared_length);
    buffer_.commit(put(out, "\r\n"));
}

void ListingConsumer::channel_event(const MidiEvent& event) {
    char* out = columns(buffer_.reserve(kLongestPlainLine), event);
    out = put(out, "ch ");
    out = put_byte(out, (event.status & 0x0F) + 1);
    const int first = event.data[0];
    const int second = event.data[1];
    switch (event.kind) {
        case EventKind::note_off:
        case EventKind::note_on:
            out = put(out, " key ");
            out = put_key(out, first);
            out = put(out, " vel ");
            out = put_byte(out, second);
            if (event.kind == EventKind::note_on && second != 0) ++notes_struck_;
            break;
        case EventKind::key_pressure:
            out = put(out, " key ");
            out = put_key(out, first);
            out = put(out, " pressure ");
            out = put_byte(out, second);
            break;
        case EventKind::control:
            out = put(out, " controller ");
            out = put_byte(out, first);
            *out++ = ' ';
            out = put(out, controller_name(first));
            out = put(out, " value ");
            out = put_byte(out, second);
            break;
        case EventKind::program:
            out = put(out, " program ");
            out = put_byte(out, first);
            break;
        case EventKind::channel_pressure:
            out = put(out, " pressure ");
            out = put_byte(out, first);
            break;
        default:
            // Least significant seven bits first; the centre 0x2000 is no bend.
            out = put(out, " bend ");
            out = put_signed(out, first + second * 128 - 8192);
            break;
    }
    buffer_.commit(end_line(out));
}

void ListingConsumer::other_event(const MidiEvent& event) {
    char* out = columns(buffer_.reserve(kLongestPlainLine + 4 * event.bytes.size()), event);
    out = put_byte_hex(out, event.status);
    if (event.kind == EventKind::sysex) {
        out = put(out, " length ");
        out = put_decimal(out, static_cast<std::uint64_t>(event.byte_count));
        *out++ = ':';
        for (const char byte : event.bytes) {
            *out++ = ' ';
            out = put_byte_hex(out, static_cast<unsigned char>(byte));
        }
        if (static_cast<std::int64_t>(event.bytes.size()) < event.byte_count)
            out = put(out, " ...");
    } else if (event.kind == EventKind::system) {
        *out++ = ' ';
        out = put(out, system_name(event.status));
        for (int i = 0; i < event.data_count; ++i) {
            *out++ = ' ';
            out = put_byte_hex(out, event.data[i]);
        }
    } else {
        *out++ = ' ';
        out = put_byte_hex(out, event.meta_type);
        *out++ = ' ';
        out = put(out, meta_name(event.meta_type));
        out = put(out, " length ");
        out = put_decimal(out, static_cast<std::uint64_t>(event.meta_declared_length));
        out = meta_value(out, event);
        if (event.meta_standard_size) {
            out = put(out, " [read by its standard size ");
            out = put_decimal(out, static_cast<std::uint64_t>(event.byte_count));
            out = put(out, ", not by its length]");
        }
        if (event.tempo_ignored) out = put(out, " [ignored: only the first track's tempo counts]");
    }
    buffer_.commit(end_line(out));
}

char* ListingConsumer::meta_value(char* out, const MidiEvent& event) {
    const std::string_view bytes = event.bytes;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The run consumes these by their standard sizes; anything else shows as bytes.
    std::size_t standard_size = 0;
    switch (event.meta_type) {
        case 0x00:
        case 0x59:
            standard_size = 2;
            break;
        case 0x51:
            standard_size = 3;
            break;
        case 0x54:
            standard_size = 5;
            break;
        case 0x58:
            standard_size = 4;
            break;
        default:
            break;
    }
    switch (bytes.size() == standard_size || standard_size == 0 ? event.meta_type : -1) {
        case 0x00:
            out = put(out, ": ");
            return put_decimal(out, byte(0) * 256u + byte(1));
        case 0x20:
            if (bytes.size() != 1) break;
            if (byte(0) < 16) {
                out = put(out, ": ch ");
                return put_decimal(out, byte(0) + 1u);
            }
            out = put(out, ": value ");
            return put_decimal(out, byte(0));
        case 0x21:
            if (bytes.size() != 1) break;
            out = put(out, ": port ");
            return put_decimal(out, byte(0));
        case 0x2F:
            return out;
        case 0x51: {
            const std::uint32_t tempo =
                big_endian(reinterpret_cast<const std::uint8_t*>(bytes.data()), 3);
            out = put(out, ": ");
            out = put_decimal(out, tempo);
            out = put(out, " us per quarter");
            if (tempo == 0) return out;
            char bpm[32];
            const int size = std::snprintf(bpm, sizeof bpm, ", %.2f bpm", 60000000.0 / tempo);
            return put(out, bpm, static_cast<std::size_t>(size));
        }
        case 0x54: {
            // The hour byte carries the frame rate in bits 5 and 6.
            static constexpr int kRates[4] = {24, 25, 29, 30};
            out = put(out, ": ");
            out = put_two_digits(out, byte(0) & 0x1F);
            for (std::size_t i = 1; i < 5; ++i) {
                *out++ = i == 4 ? '.' : ':';
                out = put_two_digits(out, byte(i));
            }
            out = put(out, ", ");
            out = put(out, smpte_rate(kRates[byte(0) >> 5 & 3]));
            return put(out, " fps");
        }
        case 0x58:
            out = put(out, ": ");
            out = put_decimal(out, byte(0));
            *out++ = '/';
            // The denominator is a power of two.
            if (byte(1) < 64) {
                out = put_decimal(out, std::uint64_t{1} << byte(1));
            } else {
                out = put(out, "2^");
                out = put_decimal(out, byte(1));
            }
            out = put(out, ", ");
            out = put_decimal(out, byte(2));
            out = put(out, " clocks per click, ");
            out = put_decimal(out, byte(3));
            return put(out, " 32nds per quarter");
        case 0x59: {
            static constexpr char kMajor[15][3] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",
                                                   "G",  "D",  "A",  "E",  "B",  "F#", "C#"};
            static constexpr char kMinor[15][3] = {"Ab", "Eb", "Bb", "F",  "C",  "G",  "D", "A",
                                                   "E",  "B",  "F#", "C#", "G#", "D#", "A#"};
            const int sharps = static_cast<std::int8_t>(byte(0));
            const int mode = byte(1);
            out = put(out, ": ");
            if (sharps == 0) {
                out = put(out, "no sharps or flats");
            } else {
                out = put_decimal(out, static_cast<std::uint64_t>(sharps < 0 ? -sharps : sharps));
                out = put(out, sharps > 0 ? " sharp" : " flat");
                if (sharps != 1 && sharps != -1) *out++ = 's';
            }
            if (mode > 1) {
                out = put(out, ", mode ");
                return put_decimal(out, static_cast<std::uint64_t>(mode));
            }
            out = put(out, mode == 0 ? ", major" : ", minor");
            if (sharps < -7 || sharps > 7) return out;
            out = put(out, " (");
            out = put(out, (mode == 0 ? kMajor : kMinor)[sharps + 7]);
            return put(out, mode == 0 ? " major)" : " minor)");
        }
        default:
            break;
    }
    out = put(out, ": \"");
    out = put_escaped(out, bytes);
    return put(out, "\"");
}

bool ListingConsumer::write_end(const RunResult& result) {
    char* out =
        buffer_.reserve(kLongestPlainLine + 4 * (result.warning.size() + failed_at_.size()));
    out = put(out, "# chunks: ");
    out = put_decimal(out, static_cast<std::uint64_t>(chunks_));
    out = put(out, "\r\n# events: ");
    out = put_decimal(out, static_cast<std::uint64_t>(events_));
    out = put(out, "\r\n# notes: ");
    out = put_decimal(out, static_cast<std::uint64_t>(notes_struck_));
    out = put(out, " struck, ");
    // Every finished note gets its record, but those a choice leaves out.
    out =
        put_decimal(out, static_cast<std::uint64_t>(result.notes_written + result.notes_left_out));
    out = put(out, " finished\r\n");
    if (choice_.chooses()) {
        out = put(out, "# notes left out: ");
        out = put_decimal(out, static_cast<std::uint64_t>(result.notes_left_out));
        out = put(out, "\r\n");
    }
    out = put(out, "# records written: ");
    out = put_decimal(out, static_cast<std::uint64_t>(result.notes_written));
    out = put(out, ", of them commented: ");
    out = put_decimal(out, static_cast<std::uint64_t>(result.commented_records));
    out = put(out, "\r\n# last note start: ");
    out = put_ms(out, result.last_start_ms, 0);
    out = put(out, " ms\r\n");
    if (!result.warning.empty()) {
        out = put(out, "# warning: ");
        out = put_escaped(out, result.warning);
        out = put(out, "\r\n");
    }
    if (!result.ok() && !failed_at_.empty()) {
        out = put_escaped(out, failed_at_);
        out = put(out, "\r\n");
    }
    buffer_.commit(out);
    write_status_line(result);
    return buffer_.flush();
}

void ListingConsumer::write_status_line(const RunResult& result) {
    char* out = buffer_.reserve(kLongestPlainLine + 4 * result.message.size());
    out = put(out, "# status ");
    out = put_signed(out, result.status_code());
    if (!result.ok()) {
        out = put(out, ": ");
        // The message's line break becomes one blank, so the status stays one line.
        std::string_view message = result.message;
        for (std::size_t at; (at = message.find("\r\n")) != std::string_view::npos;) {
            out = put_escaped(out, message.substr(0, at));
            *out++ = ' ';
            message.remove_prefix(at + 2);
        }
        out = put_escaped(out, message);
    }
    buffer_.commit(put(out, "\r\n"));
}

}  // namespace

RunResult list_events(ByteSource& input, std::int64_t file_length, const std::string& input_path,
                      LineSink& listing, const std::string& listing_path, RunObserver& observer,
                      DecodeOptions options, const NoteChoice& choice) {
    auto consumer =
        std::make_unique<ListingConsumer>(listing, input_path, file_length, listing_path, choice);
    RunResult result =
        decode_with_choice(input, file_length, input_path, *consumer, observer, options, choice);
    if (!consumer->write_end(result)) result.fail(Status::cannot_write_file, consumer->failure());
    return result;
}

bool list_unread_file(const std::string& input_path, const RunResult& result, LineSink& listing) {
    ListingConsumer consumer(listing, input_path, 0, {});
    return consumer.write_unread(result);
}

MemoryListing list_events_in_memory(std::string_view midi_bytes, RunObserver* observer,
                                    DecodeOptions options, const NoteChoice& choice) {
    auto [result, listing] = run_in_memory(
        midi_bytes, observer,
        [&](ByteSource& input, std::int64_t length, LineSink& sink, RunObserver& shown) {
            return list_events(input, length, "(memory)", sink, "(memory)", shown, options, choice);
        });
    return {std::move(result), std::move(listing)};
}

}  // namespace veltrano
