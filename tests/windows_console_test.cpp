// What a console program leaves of the user's console, under Windows only: a run sets
// UTF-8 for its own messages and gives the console its output code page back.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/file_services.h"

namespace {

TEST(WindowsConsole, ARunGivesTheConsoleItsCodePageBack) {
    if (GetConsoleWindow() == nullptr && !AllocConsole()) GTEST_SKIP() << "no console to be had";
    ASSERT_TRUE(SetConsoleOutputCP(850));
    const std::string program = veltrano::platform::program_folder() + "veltrano-convert.exe";
    std::wstring wide(program.begin(), program.end());  // the build's folder is ASCII
    std::wstring line = L"\"" + wide + L"\" --version";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // No flags: the run shares this process's console, as a run from cmd.exe does.
    ASSERT_TRUE(CreateProcessW(wide.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &started));
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(GetConsoleOutputCP(), 850u);
}

}  // namespace
