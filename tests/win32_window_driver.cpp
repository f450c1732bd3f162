// Drives veltrano.exe under Wine over SendMessage, for scripts/test.d/75-windows-window.sh:
// UI Automation and MSAA do not work there. Each argument is one step, run in order;
// what a step reads goes to standard output one line each, and a step that times out
// ends the program with status 1.
//   start:EXE[|FILE]   starts the window (with FILE named) and waits for it; its time
//   attach             finds the window already running
//   files, folders, drives   the lines of a list
//   text:ID            a control's text;  enabled:ID  whether it is enabled
//                      (ID: a control's name in the window's design, or its number)
//   pick:NAME          selects a file as a click does;  double:NAME  as a double-click
//   folder:LABEL       opens a folder of the folder list;  pattern:ITEM  picks a pattern
//   drive:ITEM         picks a drive
//   click:ID           presses a button;  wait-enabled:ID  until it is enabled
//   wait-idle          until no run goes on ("Convert" reads so again)
//   box                waits for a message box, reads its title, text and icon, presses OK
//   no-box             no message box is open
//   progress           the progress bar's position and maximum
//   wait-progress:PERCENT  waits until the bar is that far
//   cancel-at:PERCENT  waits until the bar is that far, presses Cancel, times its box
//                      and waits until it is drawn (left open for a picture: "box"
//                      reads and closes it)
//   notes              waits for the notes dialog;  notes-click:ID  presses a button of it
//   where:ID           a control's place on the screen, as "LEFT TOP RIGHT BOTTOM"
//   frame              the same of the window with its frame, and of the work area
//   clipboard:FILE     waits for text on the clipboard, writes it to FILE as UTF-8
//   viewer:FILE        waits for a viewer, reads its title, writes its text to FILE
//                      as UTF-8 and closes it
//   viewer-find:TEXT   finds TEXT in the viewer through its find dialog, reads the line
//                      found (the view of a large file names it) and closes the viewer
//   viewer-find-up:TEXT  the same with the dialog's direction Up ("viewer line up: ")
//   viewer-find-case:TEXT  the same with "Match case" ("viewer line case: "); where
//                      none is found, the box's text ("viewer line case: box: ")
//   viewer-find-twice:TEXT  presses Find Next twice, each line ("viewer line twice: ")
//   viewer-edit:LINE   puts LINE as a new first line into the viewer's text, saves it
//                      (Ctrl+S), reads the title after and closes the viewer
//   command:ID         sends the control's command as an accelerator does, the focus
//                      staying where it is
//   empty-clipboard    empties the clipboard, so that "clipboard" waits for a copy
//   focus              the name of the control with the keyboard focus
//   wait-focus:NAME    until the keyboard focus is on that control
//   roll-hover:MS,KEY  puts the pointer where the roll draws that time of that key and
//                      reads what hovering there shows ("roll hover: ", lines by " / ")
//   roll-at:MS,KEY     where the roll draws it, in its client pixels ("roll at: X Y")
//   roll-wheel:MS,KEY,DELTA[,ctrl|shift]  turns the wheel over that place, as Windows
//                      posts it to the control with the focus, and waits for the view
//   roll-key:plus|minus|left|right|home  the key, posted to the roll; waits for the view
//   roll-drag:MS,KEY,DX  drags from that place DX pixels across; waits for the view
//   roll-scale         the time a pixel of the roll spans, in microseconds ("roll scale: ")
//   roll-wait-scale-below:US  until a pixel spans less, as real input makes it
//   exit               presses Exit and waits for the program's end
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/win32/control_ids.h"

namespace {

using namespace veltrano::win32;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(60);

HWND g_window = nullptr;
DWORD g_process = 0;
HANDLE g_process_handle = nullptr;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "driver: %s\n", what.c_str());
    std::exit(1);
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

template <typename Test>
void wait_for(const std::string& what, Test test) {
    const auto until = Clock::now() + kPatience;
    while (!test()) {
        if (Clock::now() > until) fail("timed out waiting for " + what);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

HWND control(int id) {
    const HWND found = GetDlgItem(g_window, id);
    if (found == nullptr) fail("no control " + std::to_string(id));
    return found;
}

std::string text_of(HWND window) {
    const auto length = static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(length + 1),
                 reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return narrow(text);
}

std::vector<std::string> list_lines(HWND list, bool combo) {
    std::vector<std::string> lines;
    const auto count = SendMessageW(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const auto length =
            SendMessageW(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring line(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(list, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(line.data()));
        line.resize(static_cast<std::size_t>(length));
        lines.push_back(narrow(line));
    }
    return lines;
}

int index_of(HWND list, const std::string& line, bool combo) {
    const std::vector<std::string> lines = list_lines(list, combo);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == line) return static_cast<int>(i);
    }
    fail("no line \"" + line + "\"");
}

// Selects a line as the user does, with the notification the window gets then.
void select_line(int id, const std::string& line, bool combo, WORD notification) {
    const HWND list = control(id);
    const int index = index_of(list, line, combo);
    SendMessageW(list, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(g_window, WM_COMMAND, MAKEWPARAM(id, notification),
                 reinterpret_cast<LPARAM>(list));
}

bool converting() {
    return text_of(control(kIdConvert)) != "&Convert";
}

// The message boxes are dialogs of the program's own.
struct BoxSearch {
    HWND found = nullptr;
};

BOOL CALLBACK find_box(HWND window, LPARAM context) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (process == g_process && lstrcmpW(name, L"#32770") == 0 && IsWindowVisible(window)) {
        reinterpret_cast<BoxSearch*>(context)->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND open_box() {
    BoxSearch search;
    EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct BoxParts {
    std::string text;
    std::string icon = "none";
};

// Which standard icon a box shows, by the colour that fills it on the screen: icons
// cannot be read across processes under Wine, pixels can.
std::string icon_colour(HWND icon) {
    RECT rect;
    GetWindowRect(icon, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    int red = 0, yellow = 0, blue = 0;
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int i = 0; pixels != nullptr && i < width * height; ++i) {
        const int r = static_cast<int>(pixels[i] >> 16 & 0xFF);
        const int g = static_cast<int>(pixels[i] >> 8 & 0xFF);
        const int b = static_cast<int>(pixels[i] & 0xFF);
        if (r > 150 && g < 100 && b < 100) ++red;
        if (r > 180 && g > 150 && b < 100) ++yellow;
        if (b > 150 && r < 100) ++blue;
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    const int most = std::max({red, yellow, blue});
    if (most < width * height / 10) return "other";
    return most == red ? "error" : most == yellow ? "warning" : "information";
}

BOOL CALLBACK read_part(HWND child, LPARAM context) {
    auto& parts = *reinterpret_cast<BoxParts*>(context);
    wchar_t name[32] = {};
    GetClassNameW(child, name, 32);
    if (lstrcmpiW(name, L"Static") != 0 || !IsWindowVisible(child)) return TRUE;
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
    if ((style & SS_TYPEMASK) == SS_ICON) {
        if (SendMessageW(child, STM_GETICON, 0, 0) != 0) parts.icon = icon_colour(child);
        return TRUE;
    }
    const std::string text = text_of(child);
    if (text.size() > parts.text.size()) parts.text = text;
    return TRUE;
}

// The box's parts, once it is drawn: it may show before its icon is.
BoxParts read_box(HWND box) {
    BoxParts parts;
    const auto until = Clock::now() + std::chrono::seconds(2);
    do {
        parts = BoxParts{};
        EnumChildWindows(box, read_part, reinterpret_cast<LPARAM>(&parts));
        if (parts.icon != "other") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < until);
    // What is drawn last, after the icon.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return parts;
}

// Reads the box and presses its OK.
void close_box(HWND box) {
    const BoxParts parts = read_box(box);
    say("box title: " + text_of(box));
    say("box text: " + parts.text);
    say("box icon: " + parts.icon);
    const HWND ok = GetDlgItem(box, IDOK);
    if (ok == nullptr) fail("the box has no OK");
    PostMessageW(ok, BM_CLICK, 0, 0);
    wait_for("the box to close", [box] { return !IsWindow(box) || !IsWindowVisible(box); });
}

BOOL CALLBACK find_main(HWND window, LPARAM) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (lstrcmpW(name, kMainClass) == 0 && IsWindowVisible(window) &&
        (g_process == 0 || process == g_process)) {
        g_window = window;
        g_process = process;
        return FALSE;
    }
    return TRUE;
}

void start(const std::string& what) {
    const std::size_t bar = what.find('|');
    const std::string program = what.substr(0, bar);
    std::wstring line = L"\"" + widen(program) + L"\"";
    if (bar != std::string::npos) line += L" \"" + widen(what.substr(bar + 1)) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const auto started = Clock::now();
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        fail("cannot start " + program);
    CloseHandle(process.hThread);
    g_process = process.dwProcessId;
    g_process_handle = process.hProcess;
    wait_for("the window", [] {
        EnumWindows(find_main, 0);
        return g_window != nullptr;
    });
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    say("started in " + std::to_string(ms) + " ms");
}

// Controls by the names the window's design gives them, or by number.
int id_of(const std::string& name) {
    static const struct {
        const char* name;
        int id;
    } kNames[] = {
        {"Drive1", kIdDrive1},      {"Dir1", kIdDir1},         {"cmbPattern", kIdPattern},
        {"File1", kIdFile1},        {"Text1", kIdText1},       {"prgvertaal", kIdProgress},
        {"cmdvert", kIdConvert},    {"cmdexit", kIdExit},      {"lblSummary", kIdSummary},
        {"cmdnotes", kIdNotes},     {"cmdfolder", kIdFolder},  {"cmdplay", kIdPlayTable},
        {"cmdtable", kIdShowTable}, {"cmdlist", kIdList},      {"cmdcopy", kIdCopy},
        {"chkDrums", kIdSkipDrums}, {"cmdReset", kIdReset},    {"cmdOK", IDOK},
        {"cmdCancel", IDCANCEL},    {"state", kIdPlayerState}, {"picRoll", kIdRoll},
    };
    for (const auto& known : kNames) {
        if (name == known.name) return known.id;
    }
    const int id = std::atoi(name.c_str());
    if (id == 0) fail("no control named " + name);
    return id;
}

// The name of a control's id, for "focus".
std::string name_of(int id) {
    for (const char* name :
         {"Drive1", "Dir1", "cmbPattern", "File1", "Text1", "cmdvert", "cmdexit", "cmdnotes",
          "cmdfolder", "cmdplay", "cmdtable", "cmdlist", "cmdcopy"}) {
        if (id_of(name) == id) return name;
    }
    return std::to_string(id);
}

void wait_progress(int percent) {
    const HWND bar = control(kIdProgress);
    wait_for("the run to be " + std::to_string(percent) + "% through", [bar, percent] {
        const auto maximum = SendMessageW(bar, PBM_GETRANGE, FALSE, 0);
        const auto position = SendMessageW(bar, PBM_GETPOS, 0, 0);
        return maximum > 100 && position * 100 >= maximum * percent;
    });
}

void cancel_at(int percent) {
    const HWND bar = control(kIdProgress);
    wait_progress(percent);
    const auto maximum = SendMessageW(bar, PBM_GETRANGE, FALSE, 0);
    const auto position = SendMessageW(bar, PBM_GETPOS, 0, 0);
    const auto pressed = Clock::now();
    PostMessageW(control(kIdConvert), BM_CLICK, 0, 0);
    HWND box = nullptr;
    wait_for("the cancelled run's box", [&box] { return (box = open_box()) != nullptr; });
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed).count();
    say("cancelled at " + std::to_string(position) + " of " + std::to_string(maximum));
    say("cancel took " + std::to_string(ms) + " ms");
    read_box(box);
}

void write_file(const std::string& path, const std::string& bytes) {
    const HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE ||
        !WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size())
        fail("cannot write " + path);
    CloseHandle(file);
}

void write_clipboard(const std::string& path) {
    wait_for("text on the clipboard",
             [] { return IsClipboardFormatAvailable(CF_UNICODETEXT) != 0; });
    if (!OpenClipboard(nullptr)) fail("cannot open the clipboard");
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr) fail("no text on the clipboard");
    const auto* text = static_cast<const wchar_t*>(GlobalLock(data));
    const std::string bytes = narrow(text != nullptr ? text : L"");
    GlobalUnlock(data);
    CloseClipboard();
    write_file(path, bytes);
}

BOOL CALLBACK find_viewer(HWND window, LPARAM context) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (process == g_process && lstrcmpW(name, kViewerClass) == 0 && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(context) = window;
        return FALSE;
    }
    return TRUE;
}

HWND open_viewer() {
    HWND viewer = nullptr;
    wait_for("a viewer", [&viewer] {
        EnumWindows(find_viewer, reinterpret_cast<LPARAM>(&viewer));
        return viewer != nullptr;
    });
    return viewer;
}

struct OwnedSearch {
    HWND owner;
    HWND found = nullptr;
};

BOOL CALLBACK find_owned_box(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<OwnedSearch*>(context);
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (GetWindow(window, GW_OWNER) == search.owner && lstrcmpW(name, L"#32770") == 0 &&
        IsWindowVisible(window)) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// The viewer's Find (Ctrl+F) is its command 1; the common find dialog's text box is
// edt1 (1152), its direction the radio buttons rad1 (Up, 1056) and rad2 (Down, 1057),
// "Match case" the box chx2 (1041), and its Find Next is IDOK. Each press reads the
// line found (the view of a large file names it), or the box that says none is.
void find_in_viewer(const std::string& wanted, bool up, bool match_case, int presses,
                    const std::string& said_as) {
    const HWND viewer = open_viewer();
    say("viewer title: " + text_of(viewer));
    PostMessageW(viewer, WM_COMMAND, 1, 0);
    HWND dialog = nullptr;
    wait_for("the find dialog", [&dialog] { return (dialog = open_box()) != nullptr; });
    const std::wstring text = widen(wanted);
    SendMessageW(GetDlgItem(dialog, 1152), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (up) {
        SendMessageW(GetDlgItem(dialog, 1056), BM_SETCHECK, BST_CHECKED, 0);
        SendMessageW(GetDlgItem(dialog, 1057), BM_SETCHECK, BST_UNCHECKED, 0);
    }
    if (match_case) SendMessageW(GetDlgItem(dialog, 1041), BM_SETCHECK, BST_CHECKED, 0);
    const HWND view = GetDlgItem(viewer, kIdViewerText);
    wchar_t view_class[32] = {};
    GetClassNameW(view, view_class, 32);
    const bool edit = lstrcmpiW(view_class, L"Edit") == 0;
    for (int press = 0; press < presses; ++press) {
        OwnedSearch box{dialog};
        if (edit) {
            // The press returns once the find is done, unless a box holds it: then it
            // times out and the box is there.
            SendMessageTimeoutW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0, SMTO_NORMAL, 1500,
                                nullptr);
            EnumWindows(find_owned_box, reinterpret_cast<LPARAM>(&box));
        } else {
            // Emptied first, so that finding the same line again shows too.
            SendMessageW(view, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
            PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
            wait_for("the line found or a box", [view, &box] {
                EnumWindows(find_owned_box, reinterpret_cast<LPARAM>(&box));
                return box.found != nullptr || !text_of(view).empty();
            });
        }
        if (box.found != nullptr) {
            say(said_as + "box: " + read_box(box.found).text);
            PostMessageW(box.found, WM_COMMAND, IDOK, 0);
            wait_for("the box to close", [&box] { return !IsWindow(box.found); });
        } else if (edit) {
            // The line that holds the selection, cut from the whole text: EM_GETLINE
            // loses half its buffer across processes under Wine.
            DWORD start = 0;
            SendMessageW(view, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
            const auto length =
                static_cast<std::size_t>(SendMessageW(view, WM_GETTEXTLENGTH, 0, 0));
            std::wstring all(length + 1, L'\0');
            SendMessageW(view, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(all.data()));
            all.resize(length);
            const std::size_t begin = all.rfind(L'\n', start == 0 ? 0 : start - 1);
            const std::size_t from = begin == std::wstring::npos || start == 0 ? 0 : begin + 1;
            const std::size_t end = all.find(L"\r\n", start);
            say(said_as + narrow(all.substr(from, end == std::wstring::npos ? end : end - from)));
        } else {
            say(said_as + text_of(view));
        }
    }
    PostMessageW(viewer, WM_CLOSE, 0, 0);
    wait_for("the viewer to close", [viewer] { return !IsWindow(viewer); });
}

// The viewer's Save (Ctrl+S) is its command 4.
void edit_in_viewer(const std::string& line) {
    const HWND viewer = open_viewer();
    const HWND text = GetDlgItem(viewer, kIdViewerText);
    const std::wstring added = widen(line) + L"\r\n";
    SendMessageW(text, EM_SETSEL, 0, 0);
    SendMessageW(text, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(added.c_str()));
    say("viewer edited: " + text_of(viewer));
    PostMessageW(viewer, WM_COMMAND, 4, 0);
    wait_for("the save", [viewer] { return text_of(viewer).find('*') == std::string::npos; });
    say("viewer saved: " + text_of(viewer));
    PostMessageW(viewer, WM_CLOSE, 0, 0);
    wait_for("the viewer to close", [viewer] { return !IsWindow(viewer); });
}

void read_viewer(const std::string& path) {
    const HWND viewer = open_viewer();
    say("viewer title: " + text_of(viewer));
    const HWND text = GetDlgItem(viewer, kIdViewerText);
    if (text == nullptr) fail("the viewer has no text");
    write_file(path, text_of(text));
    PostMessageW(viewer, WM_CLOSE, 0, 0);
    wait_for("the viewer to close", [viewer] { return !IsWindow(viewer); });
}

BOOL CALLBACK find_notes(HWND window, LPARAM context) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (process == g_process && lstrcmpW(name, kNotesClass) == 0 && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(context) = window;
        return FALSE;
    }
    return TRUE;
}

HWND notes_dialog() {
    HWND found = nullptr;
    wait_for("the notes dialog", [&found] {
        EnumWindows(find_notes, reinterpret_cast<LPARAM>(&found));
        return found != nullptr;
    });
    return found;
}

// The roll's client point of a time and key, as the roll itself computes it.
POINT roll_point(const std::string& where) {
    const std::size_t comma = where.find(',');
    if (comma == std::string::npos) fail("roll place " + where + " is not MS,KEY");
    const LRESULT at = SendMessageW(control(kIdRoll), kMsgRollPointOf,
                                    static_cast<WPARAM>(std::stoll(where.substr(0, comma))),
                                    static_cast<LPARAM>(std::stoi(where.substr(comma + 1))));
    if (at == -1) fail("the roll does not show " + where);
    return POINT{static_cast<LONG>(at & 0xFFFF), static_cast<LONG>((at >> 16) & 0xFFFF)};
}

// The pointer moved there for real, so that the roll hears of no leave meanwhile.
std::string roll_hover(const std::string& where) {
    const HWND roll = control(kIdRoll);
    const POINT at = roll_point(where);
    POINT screen = at;
    ClientToScreen(roll, &screen);
    SetCursorPos(screen.x, screen.y);
    SendMessageW(roll, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    std::string text = text_of(roll);
    for (std::size_t at_line; (at_line = text.find("\r\n")) != std::string::npos;)
        text.replace(at_line, 2, " / ");
    return text;
}

// Waits until the view moved: the time at its left edge or its scale changed.
template <typename Action>
void roll_moves(Action action) {
    const HWND roll = control(kIdRoll);
    const auto view = [roll] {
        return std::make_pair(SendMessageW(roll, kMsgRollView, 0, 0),
                              SendMessageW(roll, kMsgRollView, 1, 0));
    };
    const auto before = view();
    action();
    wait_for("the roll's view to move", [&] { return view() != before; });
}

std::string focus_name() {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(g_window, nullptr), &info);
    return info.hwndFocus != nullptr ? name_of(GetDlgCtrlID(info.hwndFocus)) : "none";
}

void step(const std::string& argument) {
    const std::size_t colon = argument.find(':');
    const std::string verb = argument.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : argument.substr(colon + 1);
    if (verb == "start") {
        start(value);
    } else if (verb == "attach") {
        wait_for("the window", [] {
            EnumWindows(find_main, 0);
            return g_window != nullptr;
        });
    } else if (verb == "files" || verb == "folders" || verb == "drives") {
        const int id = verb == "files" ? kIdFile1 : verb == "folders" ? kIdDir1 : kIdDrive1;
        for (const std::string& line : list_lines(control(id), id == kIdDrive1))
            say(verb + ": " + line);
    } else if (verb == "text") {
        // One line: the lines of a text joined by " / ".
        std::string text = text_of(control(id_of(value)));
        for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;)
            text.replace(at, 2, " / ");
        say("text " + value + ": " + text);
    } else if (verb == "enabled") {
        say("enabled " + value + ": " + (IsWindowEnabled(control(id_of(value))) ? "yes" : "no"));
    } else if (verb == "pick" || verb == "double") {
        select_line(kIdFile1, value, false, verb == "pick" ? LBN_SELCHANGE : LBN_DBLCLK);
    } else if (verb == "folder") {
        select_line(kIdDir1, value, false, LBN_DBLCLK);
    } else if (verb == "drive") {
        select_line(kIdDrive1, value, true, CBN_SELCHANGE);
    } else if (verb == "pattern") {
        select_line(kIdPattern, value, true, CBN_SELCHANGE);
    } else if (verb == "click") {
        PostMessageW(control(id_of(value)), BM_CLICK, 0, 0);
    } else if (verb == "wait-enabled") {
        const HWND button = control(id_of(value));
        wait_for("control " + value, [button] { return IsWindowEnabled(button) != FALSE; });
    } else if (verb == "wait-idle") {
        // A press posted a moment ago may not have started its run yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        wait_for("the run's end", [] { return !converting(); });
    } else if (verb == "box") {
        HWND box = nullptr;
        wait_for("a message box", [&box] { return (box = open_box()) != nullptr; });
        close_box(box);
    } else if (verb == "no-box") {
        if (open_box() != nullptr) fail("a message box is open: " + text_of(open_box()));
    } else if (verb == "progress") {
        const HWND bar = control(kIdProgress);
        say("progress: " + std::to_string(SendMessageW(bar, PBM_GETPOS, 0, 0)) + " of " +
            std::to_string(SendMessageW(bar, PBM_GETRANGE, FALSE, 0)));
    } else if (verb == "wait-progress") {
        wait_progress(id_of(value));
    } else if (verb == "cancel-at") {
        cancel_at(id_of(value));
    } else if (verb == "clipboard") {
        write_clipboard(value);
    } else if (verb == "viewer") {
        read_viewer(value);
    } else if (verb == "viewer-edit") {
        edit_in_viewer(value);
    } else if (verb == "viewer-find") {
        find_in_viewer(value, false, false, 1, "viewer line: ");
    } else if (verb == "viewer-find-up") {
        find_in_viewer(value, true, false, 1, "viewer line up: ");
    } else if (verb == "viewer-find-case") {
        find_in_viewer(value, false, true, 1, "viewer line case: ");
    } else if (verb == "viewer-find-twice") {
        find_in_viewer(value, false, false, 2, "viewer line twice: ");
    } else if (verb == "command") {
        PostMessageW(g_window, WM_COMMAND, MAKEWPARAM(id_of(value), BN_CLICKED),
                     reinterpret_cast<LPARAM>(control(id_of(value))));
    } else if (verb == "empty-clipboard") {
        if (!OpenClipboard(nullptr)) fail("cannot open the clipboard");
        EmptyClipboard();
        CloseClipboard();
    } else if (verb == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(id_of(value)));
    } else if (verb == "notes") {
        say("notes title: " + text_of(notes_dialog()));
    } else if (verb == "notes-click") {
        const HWND button = GetDlgItem(notes_dialog(), id_of(value));
        if (button == nullptr) fail("the notes dialog has no control " + value);
        PostMessageW(button, BM_CLICK, 0, 0);
    } else if (verb == "where") {
        RECT rect;
        GetWindowRect(control(id_of(value)), &rect);
        say(std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
            std::to_string(rect.right) + " " + std::to_string(rect.bottom));
    } else if (verb == "frame") {
        RECT rect;
        GetWindowRect(g_window, &rect);
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        say("frame: " + std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
            std::to_string(rect.right) + " " + std::to_string(rect.bottom));
        say("work area: " + std::to_string(work.left) + " " + std::to_string(work.top) + " " +
            std::to_string(work.right) + " " + std::to_string(work.bottom));
    } else if (verb == "focus") {
        say("focus: " + focus_name());
    } else if (verb == "wait-focus") {
        wait_for("the focus on " + value, [&value] { return focus_name() == value; });
    } else if (verb == "roll-hover") {
        say("roll hover: " + roll_hover(value));
    } else if (verb == "roll-at") {
        const POINT at = roll_point(value);
        say("roll at: " + std::to_string(at.x) + " " + std::to_string(at.y));
    } else if (verb == "roll-wheel") {
        // MS,KEY,DELTA[,MODIFIER]
        std::vector<std::string> parts;
        for (std::size_t from = 0;;) {
            const std::size_t comma = value.find(',', from);
            parts.push_back(value.substr(from, comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        if (parts.size() < 3) fail("roll-wheel needs MS,KEY,DELTA");
        const HWND roll = control(kIdRoll);
        POINT screen = roll_point(parts[0] + "," + parts[1]);
        ClientToScreen(roll, &screen);
        WORD keys = 0;
        if (parts.size() > 3 && parts[3] == "ctrl") keys = MK_CONTROL;
        if (parts.size() > 3 && parts[3] == "shift") keys = MK_SHIFT;
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(g_window, nullptr), &info);
        const HWND target = info.hwndFocus != nullptr ? info.hwndFocus : g_window;
        roll_moves([&] {
            PostMessageW(
                target, WM_MOUSEWHEEL,
                MAKEWPARAM(keys, static_cast<WORD>(static_cast<short>(std::stoi(parts[2])))),
                MAKELPARAM(screen.x, screen.y));
        });
    } else if (verb == "roll-key") {
        const WPARAM key = value == "plus"    ? VK_OEM_PLUS
                           : value == "minus" ? VK_OEM_MINUS
                           : value == "left"  ? VK_LEFT
                           : value == "right" ? VK_RIGHT
                           : value == "home"  ? VK_HOME
                                              : 0;
        if (key == 0) fail("no roll key " + value);
        roll_moves([key] { PostMessageW(control(kIdRoll), WM_KEYDOWN, key, 1); });
    } else if (verb == "roll-scale") {
        say("roll scale: " + std::to_string(SendMessageW(control(kIdRoll), kMsgRollView, 1, 0)));
    } else if (verb == "roll-wait-scale-below") {
        const LRESULT below = std::stoll(value);
        wait_for("the roll to zoom in",
                 [below] { return SendMessageW(control(kIdRoll), kMsgRollView, 1, 0) < below; });
    } else if (verb == "roll-drag") {
        const std::size_t last = value.rfind(',');
        const HWND roll = control(kIdRoll);
        const POINT from = roll_point(value.substr(0, last));
        const int dx = std::stoi(value.substr(last + 1));
        roll_moves([&] {
            PostMessageW(roll, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
            PostMessageW(roll, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x + dx, from.y));
            PostMessageW(roll, WM_LBUTTONUP, 0, MAKELPARAM(from.x + dx, from.y));
        });
    } else if (verb == "exit") {
        PostMessageW(control(kIdExit), BM_CLICK, 0, 0);
        HANDLE process = g_process_handle;
        if (process == nullptr)
            process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, g_process);
        if (process == nullptr || WaitForSingleObject(process, 20000) != WAIT_OBJECT_0)
            fail("the window did not end");
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        say("exited " + std::to_string(code));
    } else {
        fail("unknown step " + argument);
    }
}

}  // namespace

int wmain(int count, wchar_t** arguments) {
    for (int i = 1; i < count; ++i) {
        const std::string argument = narrow(arguments[i]);
        if (argument.rfind("start:", 0) != 0 && argument != "attach" && g_window == nullptr)
            fail("start or attach first");
        step(argument);
    }
    return 0;
}
