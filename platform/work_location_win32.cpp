#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32_text.h"
#include "platform/work_location.h"
#include "platform/work_location_system.h"

namespace veltrano::platform {
namespace {

HANDLE open_folder(const std::string& folder) {
    return CreateFileW(widen(folder).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

namespace detail {

bool same_folder(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    const HANDLE ha = open_folder(a);
    const HANDLE hb = open_folder(b);
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    const bool same = ha != INVALID_HANDLE_VALUE && hb != INVALID_HANDLE_VALUE &&
                      GetFileInformationByHandle(ha, &ia) && GetFileInformationByHandle(hb, &ib) &&
                      ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
                      ia.nFileIndexHigh == ib.nFileIndexHigh &&
                      ia.nFileIndexLow == ib.nFileIndexLow;
    if (ha != INVALID_HANDLE_VALUE) CloseHandle(ha);
    if (hb != INVALID_HANDLE_VALUE) CloseHandle(hb);
    return same;
}

// Windows grants or denies by the folder's access list, which only an attempt reads
// truly (a read-only attribute on a folder means nothing): a file is made and gone at
// once. Program Files refuses it to a user who is not elevated.
bool may_create_files_in(const std::string& folder) {
    if (folder.empty()) return false;
    std::string probe = folder;
    if (probe.back() != '\\' && probe.back() != '/') probe += '\\';
    probe += ".veltrano-write-probe-" + std::to_string(GetCurrentProcessId());
    const HANDLE file = CreateFileW(
        widen(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

}  // namespace detail

std::string per_user_work_folder() {
    PWSTR known = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &known)))
        folder = known;
    CoTaskMemFree(known);
    if (folder.empty()) {
        wchar_t value[MAX_PATH * 4] = {};
        const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value, MAX_PATH * 4);
        if (length > 0 && length < MAX_PATH * 4) folder = value;
    }
    if (folder.empty()) return "";
    return narrow(folder) + "\\Veltrano";
}

}  // namespace veltrano::platform
