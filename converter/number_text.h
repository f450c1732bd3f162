// The listing's number kit: decimal, hex, ms and byte texts written by hand into a char
// buffer. A listing has millions of lines, so there is no snprintf and no string per line,
// and the helpers of the event lines are inlined.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "converter/midi_names.h"
#include "converter/record_writer.h"
#include "converter/status.h"
#include "converter/utf8.h"

#define VELTRANO_HOT [[gnu::always_inline]] inline

namespace veltrano::number_text {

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

inline char* put_spaced(char* out, const char* begin, const char* end, int width) {
    const auto size = static_cast<std::size_t>(end - begin);
    const auto columns = static_cast<std::size_t>(width > 0 ? width : 0);
    if (size < columns) {
        std::memset(out, ' ', columns - size);
        out += columns - size;
    }
    std::memcpy(out, begin, size);
    return out + size;
}

// Right-aligned in `width` columns (0: no padding).
inline char* put_decimal(char* out, std::uint64_t value, int width = 0) {
    char text[20];
    return put_spaced(out, digits_before(text + sizeof text, value), text + sizeof text, width);
}

inline char* put_signed(char* out, std::int64_t value) {
    if (value < 0) {
        *out++ = '-';
        // Negated one short of the value, so that the least 64-bit number fits too.
        return put_decimal(out, static_cast<std::uint64_t>(-(value + 1)) + 1);
    }
    return put_decimal(out, static_cast<std::uint64_t>(value));
}

// Upper-case, no leading zeros, no prefix: as the status messages give a location.
inline char* put_hex(char* out, std::uint64_t value, int width = 0) {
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

// Forced inline so that a literal's length is known when it is compiled (a literal
// takes this overload, not the array one).
VELTRANO_HOT char* put(char* out, const char* text) {
    return put(out, text, std::strlen(text));
}

// Whole ms; only a pathological tempo map goes beyond 64 bits.
inline char* put_ms(char* out, double ms, int width) {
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
inline char* put_escaped(char* out, std::string_view bytes) {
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

// Text in UTF-8 as it is, but for control characters; every byte that is not part of
// a valid UTF-8 sequence, and each byte of a control character, as \xNN.
inline char* put_escaped_utf8(char* out, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t size = 0;
        const std::int32_t code = decode_utf8(text, at, size);
        if (code >= 0x20 && code != 0x7F && (code < 0x80 || code >= 0xA0)) {
            for (std::size_t i = 0; i < size; ++i)
                *out++ = text[at + i];
        } else {
            for (std::size_t i = 0; i < size; ++i) {
                out = put(out, "\\x");
                out = put_byte_hex(out, static_cast<unsigned char>(text[at + i]));
            }
        }
        at += size;
    }
    return out;
}

// The text of each byte value, padded to eight characters so that it is copied whole;
// the ninth holds its length.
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
    ByteTexts texts{};
    for (int key = 0; key < 256; ++key) {
        auto& text = texts[static_cast<std::size_t>(key)];
        int at = decimal_into(text, 0, key);
        text[static_cast<std::size_t>(at++)] = ' ';
        for (const char* name = kPitchNames[static_cast<std::size_t>(key % 12)]; *name != 0; ++name)
            text[static_cast<std::size_t>(at++)] = *name;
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

inline constexpr ByteTexts kNumberTexts = make_number_texts();
inline constexpr ByteTexts kKeyTexts = make_key_texts();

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

// At least two digits.
inline char* put_two_digits(char* out, int value) {
    if (value < 10) *out++ = '0';
    return put_decimal(out, static_cast<std::uint64_t>(value));
}

}  // namespace veltrano::number_text
