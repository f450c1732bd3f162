#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <vector>

#include "platform/system_file.h"
#include "platform/win32_text.h"

namespace veltrano::platform {
namespace {

constexpr std::size_t kSuffixLength = 16;

// The hidden name's stem beside the target, as create_beside makes it.
std::string stem_of(const std::string& target) {
    return "." + name_of(target) + ".new.";
}

bool is_replacement_name(const std::string& name, const std::string& stem) {
    return name.size() == stem.size() + kSuffixLength && name.compare(0, stem.size(), stem) == 0 &&
           name.find_first_not_of("0123456789abcdef", stem.size()) == std::string::npos;
}

bool mark_for_deletion(const File& file, bool gone) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = gone ? TRUE : FALSE;
    return SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Renames the open file onto `target`, replacing it, through the handle itself.
bool rename_by_handle(const File& file, const std::string& target) {
    // The name must be whole: the rename knows no working folder.
    std::wstring to = wide_path(target);
    if (to.rfind(L"\\\\?\\", 0) != 0) {
        const std::wstring given = to;
        const DWORD length = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
        if (length == 0) return false;
        to.assign(length, L'\0');
        const DWORD written = GetFullPathNameW(given.c_str(), length, to.data(), nullptr);
        if (written == 0 || written >= length) return false;
        to.resize(written);
    }
    std::vector<unsigned char> storage(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
    std::wmemcpy(rename->FileName, to.c_str(), to.size() + 1);
    return SetFileInformationByHandle(file.get(), FileRenameInfo, rename,
                                      static_cast<DWORD>(storage.size())) != 0;
}

}  // namespace

// Windows' links are rare: a replacement's target is the path itself.
std::string replacement_target(const std::string& path) {
    return path;
}

// Windows has no unnamed files: the new file has a hidden name and, unless another
// process is to rename it, is marked for deletion at once, so that it vanishes with the
// last handle when its writer is ended (TerminateProcess, a cancel) before it has taken
// the target's place.
File create_replacement(const std::string& target, bool unnamed, std::string& temp) {
    File file = create_beside(target, "new", temp);
    // Unmarked, the file still works; only a killed writer then leaves it behind.
    if (file.valid() && unnamed) mark_for_deletion(file, true);
    return file;
}

bool commit_replacement(File& file, std::string& temp, const std::string& target) {
    if (!mark_for_deletion(file, false)) {
        set_last_error(from_windows_error(GetLastError()));
        return false;
    }
    if (!rename_by_handle(file, target)) {
        // A file system without the rename by handle takes the rename by name.
        if (const SystemError error = file.close()) {
            set_last_error(error);
            return false;
        }
        if (!rename_over(temp, target)) return false;
        temp.clear();
        return true;
    }
    temp.clear();
    if (const SystemError error = file.close()) {
        set_last_error(error);
        return false;
    }
    return true;
}

// A living writer keeps its file open, and an exclusive open of it then fails; a file
// that no process holds is what a writer that was killed between clearing its mark and
// its rename left.
void remove_abandoned_beside(const std::string& target) {
    const SystemError saved = last_error();
    const std::string folder = folder_of(target);
    const std::string stem = stem_of(target);
    std::vector<std::string> names;
    if (list_folder(folder, names)) {
        for (const std::string& name : names) {
            if (!is_replacement_name(name, stem)) continue;
            const HANDLE alone =
                CreateFileW(wide_path(folder + "\\" + name).c_str(), DELETE, 0, nullptr,
                            OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            if (alone != INVALID_HANDLE_VALUE) CloseHandle(alone);
        }
    }
    set_last_error(saved);
}

File::Lock lock_folder(const std::string&, std::chrono::milliseconds, File&) {
    return File::Lock::taken;
}

}  // namespace veltrano::platform
