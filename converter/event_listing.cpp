/*
 * Turns a decoding run into a text listing. list_events hands decode_with_choice a
 * ListingConsumer, whose callbacks format lines straight into a ListingBuffer, and that passes
 * them on to the LineSink in large pieces. A finished note takes two steps: note() or left_out()
 * only stores it, and the next event's line prints it and clears it, so the order of these calls
 * matters. A failed write is remembered, makes the callbacks that return bool answer false, and
 * ends as the failure status list_events gives. write_end comes last whatever the run's result,
 * for it adds the counts and the status and does the final flush.
 */
#include "converter/event_listing.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "converter/chosen_decode.h"
#include "converter/memory_run.h"
#include "converter/midi_names.h"
#include "converter/note_filter.h"
#include "converter/number_text.h"
#include "converter/record_writer.h"
#include "converter/status.h"

namespace veltrano {
namespace {

using namespace number_text;

// Column widths of the five fields; a wider value pushes the rest of its line right.
constexpr int kOffsetWidth = 8;
constexpr int kChunkWidth = 5;
constexpr int kTicksWidth = 10;
constexpr int kMsWidth = 9;
// The longest kind name fills this width exactly, so the blank behind it has to be stored and
// copied on top of it.
constexpr int kKindWidth = 16;  // "channel_pressure"

// `head` in a field of `width`: right-aligned, or left-aligned with `left`.
char* put_head(char* out, int width, const char* head, bool left = false) {
    const std::size_t size = std::strlen(head);
    // The head must not be longer than the field: the difference is unsigned and would wrap to a
    // huge pad.
    const std::size_t pad = static_cast<std::size_t>(width) - size;
    if (left) {
        out = put(out, head, size);
        std::memset(out, ' ', pad);
        return out + pad;
    }
    std::memset(out, ' ', pad);
    return put(out + pad, head, size);
}

// Enough for any line but those that carry a meta's or a path's bytes, four
// characters per byte at most.
constexpr std::size_t kLongestPlainLine = 512;

// Frames per second of an SMPTE code (the high byte of a division, or two bits of an
// SMPTE offset's hour byte); null for none of the four.
const char* smpte_rate(int frames_code) {
    // Takes the code as a positive number, so header() negates the division's high byte first. 29
    // stands for the 29.97 rate.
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

// Buffers whole lines for the sink. After a failed write the rest is dropped.
class ListingBuffer {
  public:
    explicit ListingBuffer(LineSink& sink) : sink_(sink), buffer_(new char[kSize]) {}

    // Room for `size` more characters at the returned place; commit() takes them.
    char* reserve(std::size_t size) {
        // The returned place holds only until the next reserve(), which may empty or replace the
        // buffer. A line is therefore reserved at its greatest length, written, and committed
        // before anything else reserves.
        if (__builtin_expect(used_ + size > capacity_, 0)) make_room(size);
        return buffer_.get() + used_;
    }
    // `end` is one past the last character written, inside the latest reservation. What was
    // reserved beyond it is free again.
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    // Hands the buffered text to the sink and empties the buffer either way. After one failure the
    // sink is not called again, so callers may go on formatting without a check at each line, and
    // the reason kept is that of the first failure.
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

    // The flush comes first because the old characters are not carried into a new array. The array
    // grows only when one request is larger than the whole capacity, and it keeps the larger size
    // from then on.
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
    // Once set, it stays set for the life of the buffer.
    bool failed_ = false;
    std::string reason_;
};

// Holds the state of one run: counters, at most one stored note outcome of each sort, and the
// failure place. An object serves one listing, since the counters are not reset.
class ListingConsumer : public DecoderConsumer {
  public:
    static constexpr bool kWantsEvents = true;

    ListingConsumer(LineSink& sink, std::string input_path, std::int64_t file_length,
                    std::string listing_path, const NoteChoice& choice = {})
        : buffer_(sink),
          input_path_(std::move(input_path)),
          file_length_(file_length),
          listing_path_(std::move(listing_path)),
          choice_(choice) {
        // Builds the text of the kind column once for each kind, so that an event line only copies
        // it. This relies on EventKind counting up from 0 with meta as its last value; a kind
        // added behind meta would have no column.
        for (int kind = 0; kind <= static_cast<int>(EventKind::meta); ++kind) {
            char* column = kind_columns_[kind];
            // The blanks cover the padding and the separator behind the column. There is no
            // terminating zero, so the column is copied by its fixed size.
            std::memset(column, ' ', kKindWidth + 1);
            const char* name = event_kind_name(static_cast<EventKind>(kind));
            std::memcpy(column, name, std::strlen(name));
        }
    }

    // Writes the lines that stand before the header. The text usually still sits in the buffer on
    // return, so true means only that no write has failed so far.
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

    // The record is all the listing shows of a note: no note details.
    // The note-off that finished it is the next event: its line carries the record.
    bool note(double start_ms, int key, bool commented) {
        // Stored rather than written because the line it belongs to does not exist yet. end_line
        // takes it up with the event that follows.
        pending_.start_ms = start_ms;
        pending_.key = key;
        pending_.commented = commented;
        has_pending_ = true;
        return !buffer_.failed();
    }
    // The counterpart of note() for a finished note the choice does not take: the next event line
    // then ends with the reason instead of a record.
    void left_out(const FinishedNote& note) {
        left_out_ = note;
        has_left_out_ = true;
    }

    [[gnu::always_inline]] bool event(const MidiEvent& event) {
        ++events_;
        // Depends on the order of EventKind: the kinds up to pitch_bend are the channel messages,
        // and a kind moved across that border would be formatted by the wrong branch.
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
        // Kept until write_end, which prints it only for a run that did not succeed.
        failed_at_ = "# failed at hex " + hex_location(offset) + ": " + what;
    }
    // Useful only after a write has failed, as the buffer's reason is empty before.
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
        out = put_escaped_utf8(out, path);
        buffer_.commit(put(out, "\r\n"));
    }

    // Writes the part that event lines share, up to where the event text starts. With values that
    // fit, that is 53 characters: 8, 5, 10 and 9 for the numbers, a blank after each, then 17 for
    // the kind with its blank. The column heads in header() count on the same sum.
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
        // The flag is cleared as the record is printed, so a record appears on one line only.
        // Nothing is added behind format_note_line's text, so that text has to bring the line end
        // itself.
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
    // One padded name per kind, indexed by the kind's number and filled by the constructor.
    char kind_columns_[static_cast<int>(EventKind::meta) + 1][kKindWidth + 1];

    NoteChoice choice_;
    FinishedNote pending_;
    bool has_pending_ = false;
    FinishedNote left_out_;
    bool has_left_out_ = false;
    std::int64_t chunks_ = 0;
    std::int64_t events_ = 0;
    // Counted from the note-ons in the event lines, unlike the finished notes, which write_end
    // takes from the run's result.
    std::int64_t notes_struck_ = 0;
    std::string failed_at_;
};

// Closes an event line with the reason a note was left out. Only a track or channel reason is
// followed by a number, printed as it is stored.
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
    // The top bit chooses between the two forms of the division. 0x01E0 has it clear and prints as
    // 480 ticks per quarter note.
    if ((header.division & 0x8000) == 0) {
        out = put_decimal(out, header.division);
        out = put(out, header.division == 0 ? " (no time base)" : " ticks per quarter note");
    } else {
        // The high byte is minus the frame rate, the low byte the ticks per frame.
        out = put_hex(out, header.division);
        out = put(out, " hex: SMPTE ");
        // The cast to eight signed bits brings the minus back: 0xE728 has the high byte 0xE7,
        // which is -25, so the code is 25, and the low byte 0x28 gives 40 ticks per frame. With
        // the top bit set the code lies between 1 and 128, so printing it as unsigned in the
        // unknown case is sound.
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
    // The column heads, over the columns; the comment mark takes the offset's first.
    out = put(out, "#");
    out = put_head(out, kOffsetWidth - 1, "offset");
    // One more than the column's width, for the blank that columns() puts in front of the value.
    // Each of these heads ends where its values end: chunk at character 14, ticks at 25, ms at 35.
    out = put_head(out, kChunkWidth + 1, "chunk");
    out = put_head(out, kTicksWidth + 1, "ticks");
    out = put_head(out, kMsWidth + 1, "ms");
    *out++ = ' ';
    // Left-aligned like the kind names under it, while the heads of the number columns are
    // right-aligned.
    out = put_head(out, kKindWidth, "kind", true);
    out = put(out, " event\r\n");
    buffer_.commit(out);
}

void ListingConsumer::chunk(int index, std::int64_t offset, std::uint32_t declared_length) {
    // The summary's chunk count is the number of these calls, not derived from the index or the
    // header's track count.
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

// Formats the event text by kind behind the shared columns; end_line then adds any stored note
// outcome and the line is committed as a whole.
void ListingConsumer::channel_event(const MidiEvent& event) {
    char* out = columns(buffer_.reserve(kLongestPlainLine), event);
    out = put(out, "ch ");
    // The low four bits hold the channel from 0, shown from 1: status 0x93 gives ch 4.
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
            // By the MIDI convention a note-on with velocity 0 is a note-off, so it is listed
            // under its own kind but not counted as struck.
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
            // The two data bytes make a 14-bit number. 0 and 64 give 0 + 8192 - 8192 = 0, 127 and
            // 127 give 8191, and 0 and 0 give -8192.
            out = put_signed(out, first + second * 128 - 8192);
            break;
    }
    buffer_.commit(end_line(out));
}

// Formats sysex, system and meta events. Their bytes vary in number, so the reservation grows with
// them: a sysex byte takes three characters, a blank and two hex digits, and an escaped meta byte
// at most four.
void ListingConsumer::other_event(const MidiEvent& event) {
    char* out = columns(buffer_.reserve(kLongestPlainLine + 4 * event.bytes.size()), event);
    out = put_byte_hex(out, event.status);
    if (event.kind == EventKind::sysex) {
        out = put(out, " length ");
        out = put_decimal(out, static_cast<std::uint64_t>(event.byte_count));
        *out++ = ':';
        for (const char byte : event.bytes) {
            *out++ = ' ';
            // The cast matters where char is signed: without it a byte from 0x80 up would turn
            // into a negative number.
            out = put_byte_hex(out, static_cast<unsigned char>(byte));
        }
        // The event may hold fewer bytes than the message has. The length printed is the full one,
        // and the dots tell that the bytes shown stop early.
        if (static_cast<std::int64_t>(event.bytes.size()) < event.byte_count)
            out = put(out, " ...");
    } else if (event.kind == EventKind::system) {
        *out++ = ' ';
        out = put(out, system_message_name(event.status));
        for (int i = 0; i < event.data_count; ++i) {
            *out++ = ' ';
            out = put_byte_hex(out, event.data[i]);
        }
    } else {
        *out++ = ' ';
        out = put_byte_hex(out, event.meta_type);
        *out++ = ' ';
        out = put(out, meta_type_name(event.meta_type));
        out = put(out, " length ");
        // This is the length the file declares. When the event was read by its standard size
        // instead, the note behind the value gives the size used, so both numbers stay visible.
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

// The values of the metas the listing reads, from their bytes (whole: as many as the
// standard size).
char* put_tempo(char* out, std::string_view bytes) {
    // Three bytes, the highest first: 07 A1 20 is 500000 microseconds per quarter note, which
    // prints as 120.00 bpm.
    const std::uint32_t tempo = big_endian(reinterpret_cast<const std::uint8_t*>(bytes.data()), 3);
    out = put(out, ": ");
    out = put_decimal(out, tempo);
    out = put(out, " us per quarter");
    // A tempo of zero is shown without a bpm figure, as the division below has no result for it.
    if (tempo == 0) return out;
    // The longest text comes from a tempo of 1, ", 60000000.00 bpm" with 17 characters, so the
    // buffer never cuts it and snprintf's result is the true length.
    char bpm[32];
    const int size = std::snprintf(bpm, sizeof bpm, ", %.2f bpm", 60000000.0 / tempo);
    return put(out, bpm, static_cast<std::size_t>(size));
}

// Needs all five bytes. For example 61 00 00 00 00 has 1 in the low five bits and 3 in the rate
// bits, and prints as 01:00:00:00.00, 30 fps.
char* put_smpte_offset(char* out, std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The hour byte carries the frame rate in bits 5 and 6.
    static constexpr int kRates[4] = {24, 25, 29, 30};
    out = put(out, ": ");
    out = put_two_digits(out, byte(0) & 0x1F);
    for (std::size_t i = 1; i < 5; ++i) {
        *out++ = i == 4 ? '.' : ':';
        out = put_two_digits(out, byte(i));
    }
    out = put(out, ", ");
    // The mask keeps the index within 0 to 3, and smpte_rate knows each code in the table, so no
    // null reaches put().
    out = put(out, smpte_rate(kRates[byte(0) >> 5 & 3]));
    return put(out, " fps");
}

// Needs all four bytes. 06 03 24 08 prints as 6/8, 36 clocks per click, 8 32nds per quarter, the 8
// below the stroke being 2 to the power 3.
char* put_time_signature(char* out, std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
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
}

char* put_key_signature(char* out, std::string_view bytes) {
    // The count is signed, negative for flats: the byte FD is -3 and prints as 3 flats.
    const int sharps = static_cast<std::int8_t>(bytes[0]);
    const int mode = static_cast<unsigned char>(bytes[1]);
    out = put(out, ": ");
    if (sharps == 0) {
        out = put(out, "no sharps or flats");
    } else {
        out = put_decimal(out, static_cast<std::uint64_t>(sharps < 0 ? -sharps : sharps));
        out = put(out, sharps > 0 ? " sharp" : " flat");
        if (sharps != 1 && sharps != -1) *out++ = 's';
    }
    // Only 0 and 1 are major and minor. Another mode is shown as its number, and no key name is
    // looked up for it.
    if (mode > 1) {
        out = put(out, ", mode ");
        return put_decimal(out, static_cast<std::uint64_t>(mode));
    }
    out = put(out, mode == 0 ? ", major" : ", minor");
    const char* key = key_signature_name(sharps, mode == 1);
    // Without a name for this count and mode the line ends after major or minor.
    if (key == nullptr) return out;
    out = put(out, " (");
    out = put(out, key);
    return put(out, mode == 0 ? " major)" : " minor)");
}

// Appends a meta event's value behind its length, readable for the types handled here and as
// quoted, escaped text otherwise.
char* ListingConsumer::meta_value(char* out, const MidiEvent& event) {
    const std::string_view bytes = event.bytes;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The types the run consumes by a standard size show their value when they hold it;
    // anything else shows as bytes.
    const int standard_size = meta_standard_size(event.meta_type);
    // A type without a positive standard size passes whatever its length; the others must hold
    // exactly that many bytes. The readers below index their bytes without a check of their own
    // and rely on this.
    const bool whole =
        standard_size <= 0 || bytes.size() == static_cast<std::size_t>(standard_size);
    // -1 matches no case, so an event of the wrong size goes to the quoted form at the end.
    switch (whole ? event.meta_type : -1) {
        case 0x00:
            out = put(out, ": ");
            // The high byte comes first: 01 02 gives 256 + 2 = 258.
            return put_decimal(out, byte(0) * 256u + byte(1));
        case 0x20:
            // The size is tested here so that byte(0) is read only when it exists, whatever the
            // test above lets through.
            if (bytes.size() != 1) break;
            // 0 to 15 are channels and are shown from 1, as in the channel events. A higher value
            // names no channel and is printed as it stands.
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
        case 0x51:
            return put_tempo(out, bytes);
        case 0x54:
            return put_smpte_offset(out, bytes);
        case 0x58:
            return put_time_signature(out, bytes);
        case 0x59:
            return put_key_signature(out, bytes);
        default:
            break;
    }
    // Reached by types without a reader, by events of the wrong size and by the cases that break.
    // An event without bytes shows an empty pair of quotes.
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
    // Both tests are needed: a run can fail without a place in the file having been reported.
    if (!result.ok() && !failed_at_.empty()) {
        out = put_escaped(out, failed_at_);
        out = put(out, "\r\n");
    }
    // Committed before write_status_line, which makes its own reservation and would otherwise
    // start at the same place and overwrite the summary.
    buffer_.commit(out);
    write_status_line(result);
    // The last lines reach the sink only here, so a write failure may first show in this result.
    return buffer_.flush();
}

// Ends both kinds of listing, that of a run and that of an unread file. A successful run gives the
// number alone, any other the number and its message.
void ListingConsumer::write_status_line(const RunResult& result) {
    char* out = buffer_.reserve(kLongestPlainLine + 4 * result.message.size());
    out = put(out, "# status ");
    out = put_signed(out, result.status_code());
    if (!result.ok()) {
        out = put(out, ": ");
        // The message's line break becomes one blank, so the status stays one line.
        std::string_view message = result.message;
        // Each CR LF found is replaced and the search goes on behind it, so "A\r\nB" becomes "A B"
        // and several breaks are handled too. What is left after the last break is written below
        // the loop.
        for (std::size_t at; (at = message.find("\r\n")) != std::string_view::npos;) {
            out = put_escaped_utf8(out, message.substr(0, at));
            *out++ = ' ';
            message.remove_prefix(at + 2);
        }
        out = put_escaped_utf8(out, message);
    }
    buffer_.commit(put(out, "\r\n"));
}

}  // namespace

// Joins the run and its listing: the consumer writes while the decoder reads, and the end part
// follows once the decoder has returned.
RunResult list_events(ByteSource& input, std::int64_t file_length, const std::string& input_path,
                      LineSink& listing, const std::string& listing_path, RunObserver& observer,
                      DecodeOptions options, const NoteChoice& choice) {
    auto consumer =
        std::make_unique<ListingConsumer>(listing, input_path, file_length, listing_path, choice);
    RunResult result =
        decode_with_choice(input, file_length, input_path, *consumer, observer, options, choice);
    // Called for failed runs as well, so that their listing also ends with a status line. That
    // line is already formatted when the last flush fails, so a write failure reaches the caller
    // through the result and not through the listing.
    if (!consumer->write_end(result)) result.fail(Status::cannot_write_file, consumer->failure());
    return result;
}

// Nothing is decoded here. The length 0 and the empty listing path are placeholders that
// write_unread does not use. False means the sink refused the text; `result` stays as it was.
bool list_unread_file(const std::string& input_path, const RunResult& result, LineSink& listing) {
    ListingConsumer consumer(listing, input_path, 0, {});
    return consumer.write_unread(result);
}

MemoryListing list_events_in_memory(std::string_view midi_bytes, RunObserver* observer,
                                    DecodeOptions options, const NoteChoice& choice) {
    // run_in_memory supplies the source, the sink and an observer reference to the lambda, which
    // runs the same list_events as a listing on disk would, so both follow the same rules.
    auto [result, listing] = run_in_memory(
        midi_bytes, observer,
        [&](ByteSource& input, std::int64_t length, LineSink& sink, RunObserver& shown) {
            return list_events(input, length, "(memory)", sink, "(memory)", shown, options, choice);
        });
    // The two names are parts of a local pair and would be copied if returned plainly; the moves
    // hand over the listing text without a copy.
    return {std::move(result), std::move(listing)};
}

}  // namespace veltrano
