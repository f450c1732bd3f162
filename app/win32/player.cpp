#include "app/win32/player.h"

#include <mmsystem.h>

#include <vector>

#include "app/core/playback.h"
#include "platform/win32_text.h"

namespace veltrano::win32 {
namespace {

constexpr const wchar_t* kAlias = L"mmcinput";

bool mci(const std::wstring& command, HWND notify = nullptr) {
    return mciSendStringW(command.c_str(), nullptr, 0, notify) == 0;
}

// A temporary file with a name of ASCII letters only, in a temporary folder that MCI
// can name: its short form where the long one is not plain.
std::wstring plain_temporary_name() {
    std::vector<wchar_t> folder(MAX_PATH + 1);
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder.data());
    if (length == 0 || length > MAX_PATH) return {};
    std::vector<wchar_t> shorter(MAX_PATH + 1);
    if (GetShortPathNameW(folder.data(), shorter.data(), MAX_PATH + 1) != 0) folder = shorter;
    for (const wchar_t* c = folder.data(); *c != 0; ++c) {
        if (*c > 127) return {};
    }
    return std::wstring(folder.data()) + L"veltrano-player-" +
           std::to_wstring(GetCurrentProcessId()) + L".mid";
}

}  // namespace

MciPlayer::~MciPlayer() {
    close();
}

std::string MciPlayer::unavailable_reason() const {
    return midiOutGetNumDevs() == 0 ? kPlaybackUnavailable : "";
}

void MciPlayer::set_command(const std::string& command) {
    command_ = command;
    if (command == "close") {
        close();
        return;
    }
    if (command != "open" || !unavailable_reason().empty()) return;
    close();
    const std::wstring copy = plain_temporary_name();
    if (copy.empty() || !CopyFileW(platform::widen(file_name_).c_str(), copy.c_str(), FALSE))
        return;
    copy_ = copy;
    loaded_ = mci(L"open \"" + copy_ + L"\" type sequencer alias " + kAlias);
}

void MciPlayer::play() {
    if (!loaded_) return;
    playing_ = mci(std::wstring(L"play ") + kAlias + L" notify", window_);
}

void MciPlayer::pause() {
    if (!loaded_ || !playing_) return;
    mci(std::wstring(L"pause ") + kAlias);
    playing_ = false;
}

void MciPlayer::stop() {
    if (!loaded_) return;
    mci(std::wstring(L"stop ") + kAlias);
    mci(std::wstring(L"seek ") + kAlias + L" to start");
    playing_ = false;
}

void MciPlayer::notified() {
    // The next Play starts from the beginning again.
    if (playing_ && loaded_) mci(std::wstring(L"seek ") + kAlias + L" to start");
    playing_ = false;
}

void MciPlayer::close() {
    if (loaded_) mci(std::wstring(L"close ") + kAlias);
    loaded_ = false;
    playing_ = false;
    if (!copy_.empty()) DeleteFileW(copy_.c_str());
    copy_.clear();
}

}  // namespace veltrano::win32
