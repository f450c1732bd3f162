/*
 * Turns a file name into the name of its output folder and decides which names may serve.
 * folder_name strips the file name and steps round device names, and folder_name_problem judges
 * what is left; walk_skip_reason runs both ahead of time, so a walk already leaves out a file
 * whose folder would be refused. folded_name stands apart: it makes a key for comparing names, not
 * a name to create. All of it works on strings alone and asks nothing of the disk.
 */
#include "job/folder_names.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>

#include "converter/utf8.h"
#include "job/case_folding_table.h"

namespace veltrano {
namespace {

// Appends `code` as one to four bytes of UTF-8. U+00E9 takes the second branch: 0xC0 | 3 and 0x80
// | 0x29 give the bytes C3 A9.
void encode(std::uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Needs kCaseFolding sorted by `first`, with runs that do not overlap: upper_bound finds the first
// run that starts after `code`, so the one before it is the only run that can hold it.
std::uint32_t fold(std::uint32_t code) {
    const auto after =
        std::upper_bound(std::begin(kCaseFolding), std::end(kCaseFolding), code,
                         [](std::uint32_t c, const CaseFoldingRun& run) { return c < run.first; });
    if (after == std::begin(kCaseFolding)) return code;
    const CaseFoldingRun& run = *std::prev(after);
    // A run may cover only every step-th code. With first 0x100 and step 2, 0x102 is shifted while
    // 0x101 stays as it is.
    if (code > run.last || (code - run.first) % run.step != 0) return code;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(code) + run.delta);
}

// Changes ASCII letters for the device names compared below. The cast to unsigned char is needed
// because std::tolower is undefined for the negative values that bytes from 0x80 up have where
// char is signed.
std::string ascii_lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Where the stem of a device name ends: before its first dot, without the blanks
// that Windows drops before it.
std::size_t stem_end(const std::string& name) {
    // Without a dot, find gives npos, which min turns into the whole length. For "com1 .mid" the
    // end starts at 5 and the loop moves it to 4.
    std::size_t end = std::min(name.find('.'), name.size());
    while (end > 0 && name[end - 1] == ' ')
        --end;
    return end;
}

}  // namespace

std::string folded_name(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        std::size_t size = 0;
        const std::int32_t code = decode_utf8(name, at, size);
        if (code == kNotUtf8) {
            // One byte is copied, so decode_utf8 has to give a size of 1 here: 0 would never end
            // the loop, and more would drop bytes from the key.
            out += name[at];
        } else {
            encode(fold(static_cast<std::uint32_t>(code)), out);
        }
        at += size;
    }
    return out;
}

bool is_device_name(const std::string& name) {
    const std::string stem = ascii_lower(name.substr(0, stem_end(name)));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul" || stem == "conin$" ||
        stem == "conout$")
        return true;
    // A stem shorter than three characters compares unequal and leaves here, so substr(3) never
    // starts past the end. "com" alone leaves an empty number and "com10" two digits; neither is a
    // device.
    if (stem.compare(0, 3, "com") != 0 && stem.compare(0, 3, "lpt") != 0) return false;
    const std::string number = stem.substr(3);
    // The digits, and superscript one, two and three, which Windows takes as digits here.
    return (number.size() == 1 && std::isdigit(static_cast<unsigned char>(number[0]))) ||
           number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

// The order matters: the extension goes first, since it can hide blanks and dots, and the device
// test comes last, since trimming can uncover a device. "con .mid" becomes "con ", then "con",
// then "con_".
std::string folder_name(const std::string& file_name) {
    std::string name = file_name;
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    // The "_" goes after the stem, not at the end, because only the part before the first dot
    // makes a device name: "nul.tar" becomes "nul_.tar".
    if (is_device_name(name)) name.insert(stem_end(name), "_");
    return name;
}

std::string folder_name_problem(const std::string& folder) {
    if (folder.empty())
        return "no folder name is left once the extension and the final dots and blanks are "
               "dropped";
    if (folder.find_first_of("\"\r\n") != std::string::npos)
        return "its name holds \", CR or LF, which mdl.bat cannot name safely";
    return {};
}

// The empty test must come first, as it guards name[0]. The cast in the lambda keeps UTF-8 bytes
// from 0x80 up from counting as control characters where char is signed.
std::string walk_skip_reason(const std::string& name, bool is_folder, platform::PathStyle system) {
    if (name.empty() || name[0] == '.') return "a hidden name";
    if (system == platform::PathStyle::windows) {
        if (is_device_name(name)) return "a name that Windows keeps for a device";
        const bool forbidden = std::any_of(name.begin(), name.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 ||
                   std::string("<>:\"/\\|?*").find(c) != std::string::npos;
        });
        if (forbidden) return "a character that Windows does not allow in a name";
    }
    // Output folders are named after files only, so a folder's own name need not pass
    // folder_name_problem.
    if (is_folder) return {};
    return folder_name_problem(folder_name(name));
}

// Backslashes already in `text` are not doubled, so the result cannot be turned back into the text
// with certainty.
std::string on_one_line(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace veltrano
