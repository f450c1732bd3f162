/*
 * Answers questions about files, folders and volumes on top of the platform's own calls. Tests for
 * a kind of file go through path_info, and calls that can fail hand back the system's error as
 * text or as a FileStatus. The error number comes from last_error, so it has to be fetched before
 * another system call is made. Reading a file or a folder collects into a local that is moved to
 * the caller's variable at the end, so a failure leaves that variable untouched.
 */
#include "platform/file_services.h"

#include "platform/folder_path.h"

#include "platform/system_process.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace veltrano::platform {
namespace {

// File systems with nothing of the user's on them.
const char* const kVirtualFileSystems[] = {
    "autofs", "binfmt_misc", "bpf",      "cgroup",          "cgroup2",     "configfs",  "debugfs",
    "devpts", "devtmpfs",    "efivarfs", "fusectl",         "hugetlbfs",   "mqueue",    "nsfs",
    "proc",   "pstore",      "ramfs",    "rpc_pipefs",      "securityfs",  "selinuxfs", "squashfs",
    "sysfs",  "tmpfs",       "tracefs",  "fuse.gvfsd-fuse", "fuse.portal",
};

// The whole type name has to match, so a fuse type outside the list, such as fuse.sshfs, counts as
// real.
bool is_virtual(const std::string& type) {
    return std::find(std::begin(kVirtualFileSystems), std::end(kVirtualFileSystems), type) !=
           std::end(kVirtualFileSystems);
}

// The mounts file writes blanks, tabs and backslashes in paths as \ooo.
std::string decode_octal(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // \040 gives 0 * 64 + 4 * 8 + 0 = 32, a blank; a backslash without three digits after it
        // is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 2])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

}  // namespace

bool is_folder(const std::string& path) {
    FileInfo info;
    return path_info(path, info) && info.kind == FileKind::folder;
}

bool make_folder(const std::string& path, std::string& reason) {
    if (create_folder(path)) return true;
    const SystemError error = last_error();
    // The folder may have stood there already or been made by another process meanwhile; both
    // count as success.
    if (error == EEXIST && is_folder(path)) return true;
    // Something other than a folder under that name is reported as "not a directory".
    reason = error_text(error == EEXIST ? ENOTDIR : error);
    return false;
}

bool make_folders(const std::string& path, std::string& reason) {
    if (is_folder(path)) return true;
    const char* separators = kPathSeparator == '/' ? "/" : "/\\";
    // Each folder from the top down, below the root ("/", "C:\\", a share), which is
    // never made.
    const std::size_t root = std::max<std::size_t>(root_of(path).size(), 1);
    // For /a/b the pieces are /a and then /a/b, the last one when no separator is left. Starting
    // at 1 or later keeps the first piece from being empty. Folders made before a failure stay.
    for (std::size_t end = path.find_first_of(separators, root);;
         end = path.find_first_of(separators, end + 1)) {
        const std::string above = path.substr(0, end);
        if (!is_folder(above) && !make_folder(above, reason)) return false;
        if (end == std::string::npos) return true;
    }
}

bool file_exists(const std::string& path) {
    // Only the last name decides: /.cache/a.mid passes the dot test, and a path ending in a
    // separator has no name and fails.
    const std::size_t slash = path.find_last_of(kPathSeparator == '/' ? "/" : "/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name[0] == '.') return false;
    return is_regular_file(path);
}

bool is_regular_file(const std::string& path) {
    FileInfo info;
    return path_info(path, info) && info.kind == FileKind::regular;
}

std::string input_problem(const std::string& path, InputChoice choice) {
    if (path.empty()) return kMsgSpecifyInput;
    // A hidden file named on the command line passes, while the same file counts as missing when
    // chosen from the list.
    const bool present = choice == InputChoice::listed ? file_exists(path) : is_regular_file(path);
    return present ? std::string() : kMsgInputMissing;
}

FileStatus file_error(const std::string& path, int error) {
    return FileStatus{error, path + ": " + error_text(error)};
}

FileStatus read_whole_file(const std::string& path, std::string& bytes) {
    // A pipe given by mistake does not hang the open; it is refused by its kind.
    const File file = open_for_reading(path);
    FileInfo info;
    if (!file.valid() || !file.info(info)) return file_error(path, last_error());
    if (info.kind == FileKind::folder) return file_error(path, EISDIR);
    if (info.kind != FileKind::regular) return FileStatus{EINVAL, path + ": not a regular file"};
    std::string read_bytes;
    std::string chunk(1 << 20, '\0');
    // Reads up to 1 MiB at a time until a read gives nothing, so the size known beforehand plays
    // no part.
    for (;;) {
        std::size_t got = 0;
        if (!file.read(chunk.data(), chunk.size(), got)) return file_error(path, last_error());
        if (got == 0) break;
        read_bytes.append(chunk.data(), got);
    }
    bytes = std::move(read_bytes);
    return FileStatus{};
}

std::string program_folder() {
    const std::string path = program_path();
    if (path.empty()) return std::string(".") + kPathSeparator;
    // The cut keeps the closing separator, so a name can be appended directly.
    return path.substr(0, path.find_last_of(kPathSeparator) + 1);
}

bool less_ignoring_case(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    // Names equal but for case fall back to byte order, A.mid before a.mid; std::sort could
    // otherwise leave them either way round.
    return a < b;
}

bool read_folder(const std::string& folder, FolderListing& listing) {
    std::string reason;
    return read_folder(folder, listing, reason);
}

bool read_folder(const std::string& folder, FolderListing& listing, std::string& reason) {
    std::vector<std::string> names;
    if (!list_folder(folder, names)) {
        reason = error_text(last_error());
        return false;
    }
    FolderListing found;
    for (const std::string& name : names) {
        if (name.empty() || name[0] == '.') continue;
        FileInfo info;
        // An entry that cannot be examined, such as one deleted since the listing, is left out
        // instead of failing the whole folder.
        if (!path_info(join_path(folder, name), info)) continue;
        if (info.kind == FileKind::folder) {
            found.subfolders.push_back(name);
        } else if (info.kind == FileKind::regular) {
            found.files.push_back(name);
        }
    }
    std::sort(found.subfolders.begin(), found.subfolders.end(), less_ignoring_case);
    std::sort(found.files.begin(), found.files.end(), less_ignoring_case);
    listing = std::move(found);
    return true;
}

bool matches_pattern(const std::string& name, const std::string& pattern) {
    std::size_t begin = 0;
    do {
        std::size_t end = pattern.find(';', begin);
        if (end == std::string::npos) end = pattern.size();
        std::string one = pattern.substr(begin, end - begin);
        // On a piece of blanks alone, npos makes the first erase take everything, and npos + 1 = 0
        // keeps the second in range.
        one.erase(0, one.find_first_not_of(' '));
        one.erase(one.find_last_not_of(' ') + 1);
        // Taken literally, "*.*" would ask for a dot. An empty pattern also becomes "*" and
        // matches every name.
        if (one.empty() || one == "*.*") one = "*";
        if (glob_match(one, name)) return true;
        begin = end + 1;
    } while (begin <= pattern.size());
    return false;
}

std::string join_path(const std::string& folder, const std::string& name) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == kPathSeparator))
        return folder + name;
    return folder + kPathSeparator + name;
}

std::vector<std::string> real_volumes(const std::string& mounts_text) {
    std::vector<std::string> volumes;
    std::istringstream lines(mounts_text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mount_point, type;
        if (!(fields >> device >> mount_point >> type)) continue;
        if (is_virtual(type)) continue;
        // Decoded only after the split into fields, as a blank restored earlier would cut the path
        // in two.
        mount_point = decode_octal(mount_point);
        if (mount_point.empty() || mount_point[0] != '/') continue;
        if (std::find(volumes.begin(), volumes.end(), mount_point) == volumes.end())
            volumes.push_back(mount_point);
    }
    return volumes;
}

}  // namespace veltrano::platform
