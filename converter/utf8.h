// UTF-8 read one code point at a time, strictly: overlong forms, surrogates and cut
// sequences are not UTF-8, so that callers can keep such bytes apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veltrano {

inline constexpr std::int32_t kNotUtf8 = -1;

// The code point whose sequence starts at text[at], with the sequence's length in
// `size`; kNotUtf8 with `size` 1 for a byte that starts no valid sequence.
inline std::int32_t decode_utf8(std::string_view text, std::size_t at, std::size_t& size) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    size = 1;
    const unsigned lead = byte(at);
    if (lead < 0x80) return static_cast<std::int32_t>(lead);
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return kNotUtf8;
    }
    if (at + length > text.size()) return kNotUtf8;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return kNotUtf8;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return kNotUtf8;
    size = length;
    return static_cast<std::int32_t>(code);
}

}  // namespace veltrano
