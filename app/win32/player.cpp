/*
 * Plays a file through MCI command strings sent to a single alias. Setting the command to open
 * copies the file and opens the copy; play, pause and stop do nothing until that has worked, and
 * closing undoes both steps. The playing flag decides whether a notification rewinds the tune.
 */
#include "app/win32/player.h"

#include <mmsystem.h>

#include "app/core/playback.h"
#include "platform/file_services.h"
#include "platform/system_file.h"
#include "platform/win32_text.h"

namespace veltrano::win32 {
namespace {

constexpr const wchar_t* kAlias = L"mmcinput";

bool mci(const std::wstring& command, HWND notify = nullptr) {
    return mciSendStringW(command.c_str(), nullptr, 0, notify) == 0;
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
    copy_ = platform::plain_temporary_copy(file_name_, "veltrano-player-");
    if (copy_.empty()) return;
    // The quotes keep a path with spaces one argument, and the named type stops MCI from choosing
    // a device by the file extension.
    loaded_ = mci(L"open \"" + platform::widen(copy_) + L"\" type sequencer alias " + kAlias);
}

void MciPlayer::play() {
    if (!loaded_) return;
    playing_ = mci(std::wstring(L"play ") + kAlias + L" notify", window_);
}

void MciPlayer::pause() {
    if (!loaded_ || !playing_) return;
    mci(std::wstring(L"pause ") + kAlias);
    // Cleared so that a notification arriving after the pause does not seek back to the start.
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
    // MCI must let go of the copy before it can be deleted.
    if (loaded_) mci(std::wstring(L"close ") + kAlias);
    loaded_ = false;
    playing_ = false;
    if (!copy_.empty()) platform::remove_file(copy_);
    copy_.clear();
}

}  // namespace veltrano::win32
