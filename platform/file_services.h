// The file and folder services both front ends ask of the system: the file-exists
// test, the check of an input before a run, reading a whole file, the program folder,
// folder listings, file-name patterns and volumes. No Qt.
#pragma once

#include <string>
#include <vector>

#include "platform/folder_path.h"
#include "platform/system_process.h"

namespace veltrano::platform {

inline constexpr const char* kMsgSpecifyInput = "Specify input file first";
inline constexpr const char* kMsgInputMissing = "Input file does not exist";

// A platform failure: the system's error number and a message with the path and strerror.
struct FileStatus {
    int error = 0;
    std::string message;
    bool ok() const { return error == 0; }
};

// "PATH: reason" for errno `error`.
FileStatus file_error(const std::string& path, int error);

// True for a regular file whose name does not start with a dot; folders, devices
// and hidden files count as absent.
bool file_exists(const std::string& path);

// True for a path that is a regular file once links are followed, hidden or not.
bool is_regular_file(const std::string& path);

// True for a path that is a folder once links are followed.
bool is_folder(const std::string& path);

// Makes the folder `path` unless it is one already; false with `reason` set.
bool make_folder(const std::string& path, std::string& reason);
// The same with every missing folder above it, as mkdir -p does.
bool make_folders(const std::string& path, std::string& reason);

// How the user chose the input: from the window's file list, where hidden files are
// never shown, or by naming it (the command line, a drop), which is explicit.
enum class InputChoice { listed, named };

// The message to show instead of starting a run, or "" when the run may start.
std::string input_problem(const std::string& path, InputChoice choice);

// Reads a whole regular file; anything else (a folder, a pipe) is refused.
FileStatus read_whole_file(const std::string& path, std::string& bytes);

// The folder that holds the running program, ending in '/' ('\\' on Windows).
std::string program_folder();

// What the file chooser shows of one folder: subfolders and the files that
// file_exists accepts, hidden names left out, each sorted by name ignoring case.
struct FolderListing {
    std::vector<std::string> subfolders;
    std::vector<std::string> files;
};

// False when the folder cannot be read, with `reason` set; `listing` is then left as it was.
bool read_folder(const std::string& folder, FolderListing& listing);
bool read_folder(const std::string& folder, FolderListing& listing, std::string& reason);

// Case-insensitive file-name pattern; "*.*" matches every name, dotless ones too,
// and several patterns may be given separated by ';'.
bool matches_pattern(const std::string& name, const std::string& pattern);

// One pattern of '*' and '?' against a name, ignoring case, as the system matches names
// (each system's file_services source has its own).
bool glob_match(const std::string& pattern, const std::string& name);

// Folder and name with exactly one separator between them ('/', or '\\' on Windows).
std::string join_path(const std::string& folder, const std::string& name);

bool less_ignoring_case(const std::string& a, const std::string& b);

// Mount points of real file systems in the text of /proc/self/mounts, in order of
// appearance without repeats; proc, sysfs, tmpfs and other virtual ones are left out.
std::vector<std::string> real_volumes(const std::string& mounts_text);

// real_volumes of this system, keeping only mount points that are folders (bind
// mounts of single files are not volumes), sorted; on Windows the drives ("C:\\").
std::vector<std::string> mounted_volumes();

#ifdef _WIN32
// A copy of `source` in the temporary folder, under a name of ASCII letters only
// (`stem`, the process number, ".mid"), for callers such as MCI that cannot open names
// outside the system code page: the folder's short form where the long one is not
// plain. "" when there is no such folder or the copy fails; remove_file takes it away.
std::string plain_temporary_copy(const std::string& source, const char* stem);
#endif

}  // namespace veltrano::platform
