#include "app/core/text_edits.h"

#include <algorithm>

namespace veltrano {

std::vector<FileLine> split_lines(std::string_view bytes) {
    std::vector<FileLine> lines;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r') continue;
        const std::size_t eol_bytes =
            c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
        lines.push_back(
            {std::string(bytes.substr(begin, i - begin)), std::string(bytes.substr(i, eol_bytes))});
        i += eol_bytes - 1;
        begin = i + 1;
    }
    lines.push_back({std::string(bytes.substr(begin)), ""});
    return lines;
}

std::string usual_eol(const std::vector<FileLine>& lines) {
    std::size_t crlf = 0, lf = 0, cr = 0;
    for (const FileLine& line : lines) {
        if (line.eol == "\r\n") ++crlf;
        if (line.eol == "\n") ++lf;
        if (line.eol == "\r") ++cr;
    }
    if (crlf == 0 && lf == 0 && cr == 0) return "\n";
    if (crlf >= lf && crlf >= cr) return "\r\n";
    return lf >= cr ? "\n" : "\r";
}

std::string merge_edits(const std::vector<FileLine>& original,
                        const std::vector<std::string>& edited) {
    const std::size_t n = original.size();
    const std::size_t m = edited.size();
    // Unchanged lines at the start and at the end keep their line ends; changed lines in
    // between take those of the lines they replace, one for one, when the edit kept the
    // number of lines, else the usual line end.
    std::size_t head = 0;
    while (head < n && head < m && original[head].text == edited[head])
        ++head;
    std::size_t tail = 0;
    while (tail < n - head && tail < m - head &&
           original[n - 1 - tail].text == edited[m - 1 - tail])
        ++tail;
    const std::string usual = usual_eol(original);
    const bool one_for_one = n == m;
    std::string out;
    for (std::size_t i = 0; i < m; ++i) {
        std::string eol;
        if (i < head || one_for_one) {
            eol = original[i].eol;
        } else if (i >= m - tail) {
            eol = original[n - m + i].eol;
        } else {
            eol = usual;
        }
        // The last line ends the file; a line that was last and now has one after it
        // needs a line end.
        if (i + 1 == m) {
            eol.clear();
        } else if (eol.empty()) {
            eol = usual;
        }
        out += edited[i];
        out += eol;
    }
    return out;
}

bool valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t follow = 0;
        unsigned min = 0;
        unsigned code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            follow = 1, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            follow = 3, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        if (i + follow >= bytes.size()) return false;
        for (std::size_t k = 1; k <= follow; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            code = (code << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF do not round-trip.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += follow + 1;
    }
    return true;
}

}  // namespace veltrano
