/*
 * Shows text files in windows of their own, small ones in an edit control and large ones in a view
 * over the file that cannot be saved. open_viewer reads the file, adds a Viewer to a shared list
 * and builds the window; the window procedure finds its Viewer there by handle and removes it at
 * WM_DESTROY. The message loop has to offer its messages to viewer_message, or the shortcuts do
 * not work. An edit sets the modified flag, and closing goes by it and may save through the same
 * function as Ctrl+S. Nothing locks the list, so all this belongs on one thread.
 */
#include "app/win32/viewer_window.h"

#include <commdlg.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "app/core/text_edits.h"
#include "app/core/text_file.h"
#include "app/core/viewer_find.h"
#include "app/core/viewer_save.h"
#include "app/win32/big_text_view.h"
#include "app/win32/control_ids.h"
#include "platform/file_services.h"
#include "platform/win32_text.h"

namespace veltrano::win32 {
namespace {

enum Key : WORD { kFind = 1, kFindNext, kPrint, kSave };

struct Viewer {
    HWND window = nullptr;
    HWND text = nullptr;
    bool big = false;  // `text` is a BigText view over the file, not an edit control
    HFONT font = nullptr;
    std::wstring name;
    std::wstring content;
    // What a save needs: the file as it was read, to keep what the user did not change.
    ReadText read;
    bool latin1 = false;  // not UTF-8: read and written a byte a character
    bool modified = false;
    // The find dialog's, which must outlive it.
    FINDREPLACEW find{};
    // The dialog writes the sought text here; it stays after the dialog closes, so F3 can go on
    // with it.
    wchar_t wanted[256] = {};
    HWND find_dialog = nullptr;
};

// The pointers keep a Viewer at one address while the list grows or shrinks, which the find dialog
// needs for its FINDREPLACEW and its text buffer.
std::vector<std::unique_ptr<Viewer>>& viewers() {
    static std::vector<std::unique_ptr<Viewer>> open;
    return open;
}

HACCEL keys() {
    static ACCEL table[] = {
        {FCONTROL | FVIRTKEY, 'F', kFind},
        {FVIRTKEY, VK_F3, kFindNext},
        {FCONTROL | FVIRTKEY, 'P', kPrint},
        {FCONTROL | FVIRTKEY, 'S', kSave},
    };
    // Made at the first call and kept for the whole run; the 4 must match the table's length.
    static const HACCEL made = CreateAcceleratorTableW(table, 4);
    return made;
}

UINT find_message() {
    static const UINT message = RegisterWindowMessageW(FINDMSGSTRINGW);
    return message;
}

// Null for a window that is still being created, as its handle is not in the list yet, and for one
// whose Viewer is already erased.
Viewer* viewer_of(HWND window) {
    for (const auto& viewer : viewers()) {
        if (viewer->window == window || viewer->find_dialog == window) return viewer.get();
    }
    return nullptr;
}

// The edit control's text as the brain reads it: UTF-16 on Windows.
std::u16string_view utf16(const std::wstring& text) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

// From just after the selection on, or back from just before it, round the end, as the
// dialog says; where nothing matches, the brain's words in a box.
void find_next(Viewer& viewer) {
    const std::wstring wanted = viewer.wanted;
    if (wanted.empty()) return;
    const bool down = (viewer.find.Flags & FR_DOWN) != 0;
    const bool match_case = (viewer.find.Flags & FR_MATCHCASE) != 0;
    FindResult found;
    if (viewer.big) {
        found = big_text_find(viewer.text, FindRequest{platform::narrow(wanted), match_case, down});
    } else {
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(viewer.text, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        found = find_in_text(utf16(viewer.content), utf16(wanted), start, end, match_case, down);
        if (found.found) {
            // A match at 10 with 4 characters selects 10 to 14, so the next search down starts at
            // 14.
            SendMessageW(viewer.text, EM_SETSEL, static_cast<WPARAM>(found.at),
                         static_cast<LPARAM>(found.at + wanted.size()));
            SendMessageW(viewer.text, EM_SCROLLCARET, 0, 0);
        }
    }
    if (!found.found) {
        const std::wstring text = platform::widen(find_not_found_text(platform::narrow(wanted)));
        // Owned by the find dialog when it is open, so the box comes up over it and blocks it.
        MessageBoxW(viewer.find_dialog != nullptr ? viewer.find_dialog : viewer.window,
                    text.c_str(), L"Veltrano", MB_OK | MB_ICONINFORMATION);
    }
}

void open_find(Viewer& viewer) {
    if (viewer.find_dialog != nullptr) {
        SetActiveWindow(viewer.find_dialog);
        return;
    }
    viewer.find = FINDREPLACEW{};
    viewer.find.lStructSize = sizeof viewer.find;
    viewer.find.hwndOwner = viewer.window;
    // Searches down at first; the whole-word box is hidden because find_next takes no notice of
    // it.
    viewer.find.Flags = FR_DOWN | FR_HIDEWHOLEWORD;
    viewer.find.lpstrFindWhat = viewer.wanted;
    viewer.find.wFindWhatLen = static_cast<WORD>(std::size(viewer.wanted));
    // Returns at once with the dialog open; its requests come to the window as find_message().
    viewer.find_dialog = FindTextW(&viewer.find);
}

// Each line of the text, as many as fit a page, in the font of the screen scaled to
// the printer.
void print(Viewer& viewer) {
    PRINTDLGW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = viewer.window;
    dialog.Flags = PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS;
    if (!PrintDlgW(&dialog)) return;
    const HDC printer = dialog.hDC;
    const int height = GetDeviceCaps(printer, VERTRES);
    const int dpi = GetDeviceCaps(printer, LOGPIXELSY);
    const HFONT font = CreateFontW(-MulDiv(10, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                   DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                   DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
    DOCINFOW document{};
    document.cbSize = sizeof document;
    document.lpszDocName = viewer.name.c_str();
    if (StartDocW(printer, &document) > 0) {
        const HGDIOBJ old = SelectObject(printer, font);
        TEXTMETRICW metrics{};
        GetTextMetricsW(printer, &metrics);
        // If the metrics cannot be read the height stays 0, and without the 1 the lines of a page
        // would print on top of each other.
        const int line_height = std::max(1, static_cast<int>(metrics.tmHeight));
        const int margin = dpi / 2;
        // The lines from the file as the big view reads them, or from the edit's text.
        std::vector<std::wstring> small_lines;
        if (!viewer.big) {
            // Cuts at LF and drops a CR before it. A line end at the very end adds no empty line,
            // since the loop stops once at reaches the size.
            for (std::size_t at = 0; at < viewer.content.size();) {
                std::size_t end = viewer.content.find(L'\n', at);
                if (end == std::wstring::npos) end = viewer.content.size();
                std::size_t shown = end;
                if (shown > at && viewer.content[shown - 1] == L'\r') --shown;
                small_lines.push_back(viewer.content.substr(at, shown - at));
                at = end + 1;
            }
        }
        const std::size_t lines =
            viewer.big ? big_text_line_count(viewer.text) : small_lines.size();
        std::size_t line = 0;
        bool ok = true;
        while (ok && line < lines) {
            ok = StartPage(printer) > 0;
            // On a page 6600 pixels high at 600 dpi, with margins of 300 and lines of 94, the last
            // line that fits is the 63rd: 300 + 63 * 94 is 6222, and one more would pass 6300.
            for (int y = margin; ok && y + line_height <= height - margin && line < lines;
                 y += line_height, ++line) {
                const std::wstring shown = viewer.big
                                               ? platform::widen(big_text_line(viewer.text, line))
                                               : small_lines[line];
                TextOutW(printer, margin, y, shown.c_str(), static_cast<int>(shown.size()));
            }
            if (ok) ok = EndPage(printer) > 0;
        }
        SelectObject(printer, old);
        if (ok) {
            EndDoc(printer);
        } else {
            AbortDoc(printer);
        }
    }
    DeleteObject(font);
    // The dialog leaves the device context and the two global blocks to the caller, also when
    // StartDocW fails.
    DeleteDC(printer);
    if (dialog.hDevMode != nullptr) GlobalFree(dialog.hDevMode);
    if (dialog.hDevNames != nullptr) GlobalFree(dialog.hDevNames);
}

void show_title(const Viewer& viewer) {
    const std::wstring title = viewer.name + (viewer.modified ? L"*" : L"") + L" - Veltrano";
    SetWindowTextW(viewer.window, title.c_str());
}

std::wstring decoded(const std::string& bytes, bool latin1) {
    if (!latin1) return platform::widen(bytes);
    // A byte becomes the character of the same number, 0xE9 giving U+00E9. Going through unsigned
    // char matters: a signed char would extend to 0xFFE9.
    std::wstring text;
    for (char c : bytes)
        text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return text;
}

std::string encoded(const std::wstring& text, bool latin1) {
    if (!latin1) return platform::narrow(text);
    // The way back from decoded: U+00E9 is the byte 0xE9 again, while a character above 0xFF, such
    // as U+20AC, has no byte and becomes a question mark.
    std::string bytes;
    for (wchar_t c : text)
        bytes += c <= 0xFF ? static_cast<char>(c) : '?';
    return bytes;
}

// The viewer's questions as message boxes.
class ViewerBoxes final : public ViewerQuestions {
  public:
    explicit ViewerBoxes(HWND owner) : owner_(owner) {}
    bool replace_changed_file(const std::string& question) override {
        return MessageBoxW(owner_, platform::widen(question).c_str(), L"Veltrano",
                           MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    void save_failed(const std::string& message) override {
        MessageBoxW(owner_, platform::widen(message).c_str(), L"Veltrano", MB_OK | MB_ICONERROR);
    }
    CloseAnswer close_with_edits(const std::string& question) override {
        const int answer = MessageBoxW(owner_, platform::widen(question).c_str(), L"Veltrano",
                                       MB_YESNOCANCEL | MB_ICONQUESTION);
        // Anything but Yes and No, so also Cancel and a box that could not be shown, keeps the
        // window and its edits.
        return answer == IDYES  ? CloseAnswer::save
               : answer == IDNO ? CloseAnswer::discard
                                : CloseAnswer::keep;
    }

  private:
    HWND owner_;
};

// The edit's text goes back into the file; the lines it did not change keep their bytes.
bool save(Viewer& viewer) {
    if (viewer.big) return false;
    const int length = GetWindowTextLengthW(viewer.text);
    // One more for the terminating null that GetWindowTextW writes; the resize below takes it off
    // again.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(viewer.text, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    std::vector<std::string> edited;
    // Text without a CR LF gives one line, and text ending in one gives an empty last line, so
    // there is one line more than there are CR LFs.
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find(L"\r\n", at);
        edited.push_back(
            encoded(text.substr(at, end == std::wstring::npos ? end : end - at), viewer.latin1));
        if (end == std::wstring::npos) break;
        at = end + 2;
    }
    ViewerBoxes boxes(viewer.window);
    if (!save_edits(host_viewer_files(), viewer.read, edited, boxes)) return false;
    viewer.modified = false;
    show_title(viewer);
    return true;
}

// False when the user keeps the window to save its changes after all.
bool may_close(Viewer& viewer) {
    ViewerBoxes boxes(viewer.window);
    // The shared code gets the question boxes and the save as a callback, and its answer decides
    // whether WM_CLOSE destroys the window.
    return veltrano::may_close(viewer.modified, platform::narrow(viewer.name), boxes,
                               [&viewer] { return save(viewer); });
}

LRESULT CALLBACK viewer_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Viewer* viewer = viewer_of(window);
    // CreateWindowExW sends messages before open_viewer has stored the handle; they get the
    // default handling.
    if (viewer == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    if (message == find_message()) {
        const auto* find = reinterpret_cast<const FINDREPLACEW*>(lparam);
        if ((find->Flags & FR_DIALOGTERM) != 0) {
            // The dialog is going away; a stale handle would keep open_find from opening a new
            // one.
            viewer->find_dialog = nullptr;
        } else if ((find->Flags & FR_FINDNEXT) != 0) {
            find_next(*viewer);
        }
        return 0;
    }
    switch (message) {
        case WM_SIZE:
            MoveWindow(viewer->text, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
            return 0;
        case WM_SETFOCUS:
            SetFocus(viewer->text);
            return 0;
        case WM_COMMAND:
            if (LOWORD(wparam) == kFind) open_find(*viewer);
            if (LOWORD(wparam) == kFindNext) {
                if (viewer->wanted[0] == 0) {
                    open_find(*viewer);
                } else {
                    find_next(*viewer);
                }
            }
            if (LOWORD(wparam) == kPrint) print(*viewer);
            if (LOWORD(wparam) == kSave) save(*viewer);
            // Only the first change after loading or saving redraws the title.
            if (LOWORD(wparam) == kIdViewerText && HIWORD(wparam) == EN_CHANGE &&
                !viewer->modified) {
                viewer->modified = true;
                show_title(*viewer);
            }
            return 0;
        case WM_CLOSE:
            if (may_close(*viewer)) DestroyWindow(window);
            return 0;
        case WM_DESTROY: {
            // Comes before the erase below, because the dialog works on buffers inside the Viewer.
            if (viewer->find_dialog != nullptr) DestroyWindow(viewer->find_dialog);
            if (viewer->font != nullptr) DeleteObject(viewer->font);
            auto& open = viewers();
            // Frees the Viewer, so viewer must not be used after this. The messages that still
            // follow, such as WM_NCDESTROY, find no Viewer and get the default handling.
            open.erase(std::remove_if(open.begin(), open.end(),
                                      [window](const auto& one) { return one->window == window; }),
                       open.end());
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void register_viewer_class(HINSTANCE instance) {
    WNDCLASSW viewer_class{};
    viewer_class.lpfnWndProc = viewer_proc;
    viewer_class.hInstance = instance;
    viewer_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    viewer_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    viewer_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    viewer_class.lpszClassName = kViewerClass;
    RegisterClassW(&viewer_class);
    register_big_text_class(instance);
}

void open_viewer(HINSTANCE instance, HWND owner, const std::string& path) {
    // Taken before the read: a run that writes the file meanwhile makes a save ask first.
    const FileStamp stamp = file_stamp(host_viewer_files(), path);
    auto file = std::make_unique<TextFile>(host_viewer_files());
    platform::FileStatus read = file->open(path);
    std::string bytes;
    const bool big = read.ok() && file->size_bytes() > kViewerEditLimitBytes;
    if (read.ok() && !big) {
        // A small file is read whole, so its TextFile is given up first; a big one keeps its
        // TextFile and hands it to the view later.
        file.reset();
        read = platform::read_whole_file(path, bytes);
    }
    if (!read.ok()) {
        MessageBoxW(owner, platform::widen(cannot_show_message(read.message)).c_str(), L"Veltrano",
                    MB_OK | MB_ICONERROR);
        return;
    }
    auto viewer = std::make_unique<Viewer>();
    viewer->big = big;
    viewer->read.path = path;
    viewer->read.stamp = stamp;
    viewer->latin1 = !valid_utf8(bytes);
    viewer->read.lines = split_lines(bytes);
    // The edit control breaks lines at CR LF only; a save gives the others back.
    for (wchar_t c : decoded(bytes, viewer->latin1)) {
        // An LF without a CR before it gets one: a LF b CR LF c becomes a CR LF b CR LF c. The
        // last character already copied is enough to tell.
        if (c == L'\n' && (viewer->content.empty() || viewer->content.back() != L'\r'))
            viewer->content += L'\r';
        viewer->content += c;
    }
    viewer->name = platform::widen(platform::split_path(path).name);
    const std::wstring title = viewer->name + L" - Veltrano";
    const UINT dpi = GetDpiForWindow(owner);
    Viewer* made = viewer.get();
    viewers().push_back(std::move(viewer));
    made->window = CreateWindowExW(
        0, kViewerClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
        MulDiv(560, static_cast<int>(dpi), 96), MulDiv(520, static_cast<int>(dpi), 96), nullptr,
        nullptr, instance, nullptr);
    if (made->window == nullptr) {
        viewers().pop_back();
        return;
    }
    made->font = CreateFontW(-MulDiv(10, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE,
                             FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             CLEARTYPE_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
    if (big) {
        made->text =
            make_big_text_view(instance, made->window, kIdViewerText, made->font, std::move(file));
        RECT client;
        GetClientRect(made->window, &client);
        // The WM_SIZE of the window's creation came before there was a text to fit, so the first
        // fit is done here.
        MoveWindow(made->text, 0, 0, client.right, client.bottom, FALSE);
        ShowWindow(made->window, SW_SHOW);
        return;
    }
    made->text = CreateWindowExW(0, L"EDIT", L"",
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                                     ES_WANTRETURN | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL,
                                 0, 0, 10, 10, made->window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdViewerText)),
                                 instance, nullptr);
    SendMessageW(made->text, WM_SETFONT, reinterpret_cast<WPARAM>(made->font), FALSE);
    SendMessageW(made->text, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    // A multiline edit sends no EN_CHANGE for text set this way, so a newly opened file does not
    // count as modified.
    SetWindowTextW(made->text, made->content.c_str());
    RECT client;
    GetClientRect(made->window, &client);
    MoveWindow(made->text, 0, 0, client.right, client.bottom, FALSE);
    ShowWindow(made->window, SW_SHOW);
}

// For the message loop, before translating and dispatching: true means the message is used up.
bool viewer_message(MSG& message) {
    for (const auto& viewer : viewers()) {
        // Gives the modeless find dialog its Tab, Enter and Esc keys.
        if (viewer->find_dialog != nullptr && IsDialogMessageW(viewer->find_dialog, &message))
            return true;
        // The message belongs to this viewer or its text, so no other is asked; a shortcut comes
        // back as WM_COMMAND.
        if (message.hwnd == viewer->window || IsChild(viewer->window, message.hwnd))
            return TranslateAcceleratorW(viewer->window, keys(), &message) != 0;
    }
    return false;
}

bool close_viewers() {
    // Handles are copied first, since a window that closes erases its entry from the list this
    // would be looping over.
    std::vector<HWND> open;
    for (const auto& viewer : viewers())
        open.push_back(viewer->window);
    // SendMessageW returns once the window is gone or kept, so the list is up to date below. One
    // window kept does not stop the others from being asked.
    for (HWND window : open)
        SendMessageW(window, WM_CLOSE, 0, 0);
    return viewers().empty();
}

}  // namespace veltrano::win32
