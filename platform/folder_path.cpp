/*
 * Works out roots, parents and volumes from the characters of a path alone, without asking the
 * file system. parent_folder, split_path and folder_chain rest on root_of and use the length of
 * its answer as the point they must not cut above. In the Windows style that answer is closed with
 * a backslash, so C:/a and C:\a share the root C:\. For a share given without a closing separator
 * it is one character longer than the path.
 */
#include "platform/folder_path.h"

#include <cctype>

namespace veltrano::platform {
namespace {

bool is_separator(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::windows && c == '\\');
}

// Both strings must hold at least `count` characters; volume_of checks the lengths first.
bool same_letters(const std::string& a, const std::string& b, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The separator the style writes.
char separator(PathStyle style) {
    return style == PathStyle::windows ? '\\' : '/';
}

}  // namespace

std::string root_of(const std::string& path, PathStyle style) {
    if (style == PathStyle::posix) return !path.empty() && path[0] == '/' ? "/" : "";
    // C: alone and C:a have no root, as without the separator they are relative to the drive's
    // current folder.
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        is_separator(path[2], style))
        return path.substr(0, 2) + '\\';
    // \\server\share: the share is part of the root.
    if (path.size() > 2 && is_separator(path[0], style) && is_separator(path[1], style)) {
        std::size_t end = 2;
        for (int part = 0; part < 2; ++part) {
            while (end < path.size() && !is_separator(path[end], style))
                ++end;
            if (part == 0) {
                // A server without a share, as in \\server, is not a root.
                if (end == path.size() || end == 2) return "";
                ++end;
            }
        }
        return path.substr(0, end) + '\\';
    }
    return "";
}

bool is_absolute_path(const std::string& path, PathStyle style) {
    return !root_of(path, style).empty();
}

std::string parent_folder(const std::string& folder, PathStyle style) {
    const std::string root = root_of(folder, style);
    std::size_t end = folder.size();
    // Three cuts from the end: closing separators, the last name, the separators before it. /a/b/
    // becomes /a/b, /a/ and then /a.
    while (end > root.size() && is_separator(folder[end - 1], style))
        --end;
    while (end > root.size() && !is_separator(folder[end - 1], style))
        --end;
    while (end > root.size() && is_separator(folder[end - 1], style))
        --end;
    if (end <= root.size()) return root.empty() ? std::string() : root;
    return folder.substr(0, end);
}

PathParts split_path(const std::string& path, PathStyle style) {
    std::size_t cut = path.size();
    while (cut > 0 && !is_separator(path[cut - 1], style))
        --cut;
    PathParts parts{path.substr(0, cut), path.substr(cut)};
    // The separator goes with the folder only where it is the root's own.
    const std::string root = root_of(parts.folder, style);
    if (parts.folder.size() > root.size()) parts.folder.pop_back();
    if (parts.folder.size() == root.size() && !root.empty()) parts.folder = root;
    return parts;
}

std::vector<FolderStep> folder_chain(const std::string& folder, PathStyle style) {
    const std::string root = root_of(folder, style);
    std::vector<FolderStep> chain;
    if (root.empty()) return chain;
    chain.push_back({root, root});
    std::string path = root;
    std::size_t begin = root.size();
    while (begin < folder.size()) {
        std::size_t end = begin;
        while (end < folder.size() && !is_separator(folder[end], style))
            ++end;
        // Repeated or closing separators give empty pieces, which are skipped: /a//b/ gives /, /a
        // and /a/b.
        if (end > begin) {
            if (path.size() > root.size()) path += separator(style);
            path += folder.substr(begin, end - begin);
            chain.push_back({path, folder.substr(begin, end - begin)});
        }
        begin = end + 1;
    }
    return chain;
}

std::string volume_of(const std::string& path, const std::vector<std::string>& volumes,
                      PathStyle style) {
    std::string best;
    for (const std::string& volume : volumes) {
        std::size_t size = volume.size();
        // A volume named with its closing separator ("C:\") holds "C:" too.
        while (size > 1 && is_separator(volume[size - 1], style))
            --size;
        if (path.size() < size) continue;
        const bool same = style == PathStyle::windows ? same_letters(path, volume, size)
                                                      : path.compare(0, size, volume, 0, size) == 0;
        // /media/usb does not hold /media/usb2, because the next character is no separator. "/"
        // needs its own case, as the character after it is already the first of a name.
        const bool above = (style == PathStyle::posix && volume == "/") ||
                           (same && (path.size() == size || is_separator(path[size], style)));
        // With / and /media/usb both above a file, the longer one wins.
        if (above && volume.size() > best.size()) best = volume;
    }
    return best;
}

}  // namespace veltrano::platform
