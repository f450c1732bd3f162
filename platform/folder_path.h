// The shapes of folder and file paths on both systems, as plain text: roots, parents,
// a file's folder and name, and the chain of folders a directory list shows. POSIX
// paths start at "/"; Windows paths at a drive ("C:\") or a share ("\\server\share\").
// Both styles work on every system, so that each is tested everywhere.
#pragma once

#include <string>
#include <vector>

namespace veltrano::platform {

enum class PathStyle { posix, windows };
#ifdef _WIN32
inline constexpr PathStyle kNativeStyle = PathStyle::windows;
#else
inline constexpr PathStyle kNativeStyle = PathStyle::posix;
#endif

// "/", "C:\" or "\\server\share\" of an absolute path; "" for a relative one.
std::string root_of(const std::string& path, PathStyle style = kNativeStyle);

bool is_absolute_path(const std::string& path, PathStyle style = kNativeStyle);

// The folder that holds `folder`; a root is its own parent.
std::string parent_folder(const std::string& folder, PathStyle style = kNativeStyle);

// A file path cut at its last separator: "/a/b.mid" gives "/a" and "b.mid", "C:\b.mid"
// gives "C:\" and "b.mid". A name without a folder gives an empty folder.
struct PathParts {
    std::string folder;
    std::string name;
};
PathParts split_path(const std::string& path, PathStyle style = kNativeStyle);

// The folders from the root down to `folder`: the root labelled as itself, then each
// folder below it labelled with its own name.
struct FolderStep {
    std::string path;
    std::string label;
};
std::vector<FolderStep> folder_chain(const std::string& folder, PathStyle style = kNativeStyle);

// The volume among `volumes` that holds `path` (the longest one above it), or "" when
// none does. Windows compares drive letters ignoring case.
std::string volume_of(const std::string& path, const std::vector<std::string>& volumes,
                      PathStyle style = kNativeStyle);

}  // namespace veltrano::platform
