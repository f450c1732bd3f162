// The work folder as the system answers it, on Linux and under Wine alike: the write
// probe leaves nothing behind, a folder that cannot take files gives way to the
// per-user one, and the per-user folder is where the desktop's rules put it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/system_file.h"
#include "platform/work_location.h"
#include "tests/support/work_folder.h"

namespace veltrano::test {
namespace {

namespace fs = std::filesystem;

bool is_empty_folder(const std::string& path) {
    return fs::is_directory(fs::u8path(path)) && fs::is_empty(fs::u8path(path));
}

TEST(WorkLocationProbe, AWritableFolderStaysAndKeepsNoProbeFile) {
    WorkFolder scratch;
    // Spelled as the system spells its own folders, ending in its separator or not.
    const std::string program = scratch / "Veltrano ü";
    make_folder(program);
    const std::string per_user = scratch / "per-user";
    for (const std::string& given : {program, program + platform::kPathSeparator}) {
        SCOPED_TRACE(given);
        EXPECT_EQ(platform::choose_work_folder(given, per_user),
                  program + platform::kPathSeparator);
        EXPECT_TRUE(is_empty_folder(program));
        EXPECT_FALSE(fs::exists(fs::u8path(per_user)));
    }
}

TEST(WorkLocationProbe, AFolderThatTakesNoFilesGivesWayToANewPerUserFolder) {
    WorkFolder scratch;
    // A missing folder, and a file where a folder is wanted: neither takes files.
    write_file(scratch / "a-file", "not a folder");
    const std::string per_user = scratch / "local/Veltrano";
    for (const std::string& program : {scratch / "missing", scratch / "a-file"}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(platform::choose_work_folder(program, per_user),
                  per_user + platform::kPathSeparator);
        EXPECT_TRUE(is_empty_folder(per_user));
    }
    // Nor the per-user one: the program folder stays, for the run to name it.
    EXPECT_EQ(platform::choose_work_folder(scratch / "missing", scratch / "a-file/Veltrano"),
              scratch / "missing" + platform::kPathSeparator);
}

#ifdef _WIN32
TEST(WorkLocationProbe, ThePerUserFolderIsVeltranoInTheLocalAppDataFolder) {
    const std::string folder = platform::per_user_work_folder();
    const std::string tail = "\\Veltrano";
    ASSERT_GT(folder.size(), tail.size());
    EXPECT_EQ(folder.substr(folder.size() - tail.size()), tail);
    const fs::path local = fs::u8path(folder.substr(0, folder.size() - tail.size()));
    EXPECT_TRUE(fs::is_directory(local));
    const char* variable = std::getenv("LOCALAPPDATA");
    if (variable != nullptr) {
        EXPECT_TRUE(fs::equivalent(local, fs::u8path(variable)));
    }
}
#else
struct Environment {
    const char* xdg_data_home;  // nullptr: unset
    const char* home;
    const char* want;
};

TEST(WorkLocationProbe, ThePerUserFolderFollowsTheDesktopsDataHome) {
    const Environment cases[] = {
        {"/data", "/home/u", "/data/Veltrano"},
        {nullptr, "/home/u", "/home/u/.local/share/Veltrano"},
        {"", "/home/u", "/home/u/.local/share/Veltrano"},
        {"relative/data", "/home/u", "/home/u/.local/share/Veltrano"},
        {nullptr, nullptr, ""},
    };
    const char* old_data = std::getenv("XDG_DATA_HOME");
    const char* old_home = std::getenv("HOME");
    const std::string saved_data = old_data ? old_data : "";
    const std::string saved_home = old_home ? old_home : "";
    for (const Environment& c : cases) {
        SCOPED_TRACE(c.want);
        if (c.xdg_data_home)
            setenv("XDG_DATA_HOME", c.xdg_data_home, 1);
        else
            unsetenv("XDG_DATA_HOME");
        if (c.home)
            setenv("HOME", c.home, 1);
        else
            unsetenv("HOME");
        EXPECT_EQ(platform::per_user_work_folder(), c.want);
    }
    if (old_data)
        setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    if (old_home)
        setenv("HOME", saved_home.c_str(), 1);
    else
        unsetenv("HOME");
}
#endif

}  // namespace
}  // namespace veltrano::test
