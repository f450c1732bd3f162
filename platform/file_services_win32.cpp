/*
 * Matches names with a loop of its own, lists the drives as volumes and copies a file to a
 * temporary name in plain ASCII.
 */
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/file_services.h"
#include "platform/system_process.h"
#include "platform/win32_text.h"

namespace veltrano::platform {

// '*' and '?' as Windows has them, letters compared ignoring case.
bool glob_match(const std::string& pattern, const std::string& name) {
    // `star` is the last * met and `resume` the place in the name where its match ends. On a
    // mismatch that * takes one character more: *.mid on a.b.mid tries the dot at 1, fails at b,
    // and matches from the dot at 3. Earlier stars need no retry.
    std::size_t p = 0, n = 0, star = std::string::npos, resume = 0;
    const auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::vector<std::string> mounted_volumes() {
    return drive_roots();
}

std::string plain_temporary_copy(const std::string& source, const char* stem) {
    std::vector<wchar_t> folder(MAX_PATH + 1);
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder.data());
    if (length == 0 || length > MAX_PATH) return {};
    std::vector<wchar_t> shorter(MAX_PATH + 1);
    // Without a short form the long one is kept, and the check below decides on it.
    if (GetShortPathNameW(folder.data(), shorter.data(), MAX_PATH + 1) != 0) folder = shorter;
    for (const wchar_t* c = folder.data(); *c != 0; ++c) {
        if (*c > 127) return {};
    }
    const std::wstring copy = std::wstring(folder.data()) + widen(stem) +
                              std::to_wstring(GetCurrentProcessId()) + L".mid";
    // FALSE lets the copy replace an earlier one, so a second call with the same stem in this
    // process overwrites the first.
    if (!CopyFileW(widen(source).c_str(), copy.c_str(), FALSE)) return {};
    return narrow(copy);
}

}  // namespace veltrano::platform
