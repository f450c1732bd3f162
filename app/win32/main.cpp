// The Windows desktop program `veltrano.exe`: the main window, with FILE.mid picked
// when it is named; --help and --version answer without a window.
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "app/win32/control_ids.h"
#include "app/win32/menu_window.h"
#include "app/win32/viewer_window.h"
#include "platform/file_services.h"
#include "platform/system_process.h"
#include "platform/win32_text.h"
#include "platform/work_location.h"

namespace {

const char kUsage[] =
    "usage: veltrano [FILE.mid]\r\n"
    "Opens the Veltrano window, with FILE.mid picked when it is named.\r\n"
    "  --help       show this text\r\n"
    "  --version    show the version\r\n";

// Started from the desktop, with no stream or console to answer on: a message box.
void say(const std::string& text, veltrano::platform::StandardStream stream) {
    if (!veltrano::platform::write_to_stream_or_console(stream, text))
        MessageBoxW(nullptr, veltrano::platform::widen(text).c_str(), L"Veltrano", MB_OK);
}

bool is_top(HWND window, const wchar_t* window_class) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return lstrcmpW(name, window_class) == 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
    int count = 0;
    LPWSTR* wide_arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(veltrano::platform::narrow(wide_arguments[i]));
    LocalFree(wide_arguments);
    if (arguments.size() == 1 &&
        (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "/?")) {
        say(kUsage, veltrano::platform::StandardStream::output);
        return 0;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        say("veltrano " VELTRANO_VERSION "\r\n", veltrano::platform::StandardStream::output);
        return 0;
    }
    if (arguments.size() > 1 || (arguments.size() == 1 && arguments[0][0] == '-')) {
        say(kUsage, veltrano::platform::StandardStream::error);
        return 64;
    }

    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS |
                                                       ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    // The work files go beside the program where the user may write (an unpacked zip),
    // else, as in Program Files, to %LOCALAPPDATA%\Veltrano.
    const std::string work_folder = veltrano::platform::choose_work_folder(
        veltrano::platform::program_folder(), veltrano::platform::per_user_work_folder());
    veltrano::win32::MenuWindow window(instance, work_folder);
    if (!window.create(show_command)) return 1;
    if (arguments.size() == 1) window.pick_file(arguments[0]);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (veltrano::win32::viewer_message(message)) continue;
        // The wheel turns the roll under the pointer, wherever the focus is, as Windows
        // 10 has it.
        if (message.message == WM_MOUSEWHEEL || message.message == WM_MOUSEHWHEEL) {
            const HWND under = WindowFromPoint(POINT{static_cast<short>(LOWORD(message.lParam)),
                                                     static_cast<short>(HIWORD(message.lParam))});
            if (under != nullptr && is_top(under, veltrano::win32::kRollClass))
                message.hwnd = under;
        }
        // Tab, the arrows, mnemonics, Enter and Escape, as in a dialog.
        const HWND top = GetAncestor(message.hwnd, GA_ROOT);
        if (top != nullptr &&
            (is_top(top, veltrano::win32::kMainClass) ||
             is_top(top, veltrano::win32::kNotesClass)) &&
            IsDialogMessageW(top, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
