/*
 * Picks the folder for the work files by trying candidates in order and returns it ending in a
 * separator. The program's folder is both the first choice and the fallback, so the caller gets an
 * answer even when neither folder can be written.
 */
#include "platform/work_location.h"

#include <filesystem>
#include <system_error>

#include "platform/system_file.h"
#include "platform/work_location_system.h"

namespace veltrano::platform {
namespace {

std::string with_separator(std::string folder) {
    if (folder.empty() || (folder.back() != '/' && folder.back() != kPathSeparator))
        folder += kPathSeparator;
    return folder;
}

}  // namespace

std::string choose_work_folder(const std::string& program_folder,
                               const std::string& per_user_folder,
                               const std::string& installed_folder) {
    if (detail::may_create_files_in(program_folder) &&
        !detail::same_folder(program_folder, installed_folder))
        return with_separator(program_folder);
    if (per_user_folder.empty()) return with_separator(program_folder);
    std::error_code error;
    // A folder that already exists is no error here, so its writability still has to be asked
    // afterwards.
    std::filesystem::create_directories(std::filesystem::u8path(per_user_folder), error);
    if (error || !detail::may_create_files_in(per_user_folder))
        return with_separator(program_folder);
    return with_separator(per_user_folder);
}

}  // namespace veltrano::platform
