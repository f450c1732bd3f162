/*
 * Provides a window class that shows a text file by reading just the rows in sight. The class is
 * registered first, then views are made; each has a BigText in its user data, which the window
 * procedure and the functions below look up from the handle. Making a view indexes one step of the
 * file and a timer does the rest, while finding and counting lines finish the index on the spot.
 * Scrolling changes the position, runs update_bars and then asks for a repaint.
 */
#include "app/win32/big_text_view.h"

#include <algorithm>
#include <vector>

#include "platform/win32_text.h"

namespace veltrano::win32 {
namespace {

constexpr const wchar_t* kBigTextClass = L"Veltrano.BigText";
// Each step of the index reads this much; a timer runs the steps until it is whole.
constexpr std::uint64_t kIndexStepBytes = 8 << 20;
constexpr UINT_PTR kIndexTimer = 1;
// A longer line is shown cut.
constexpr std::size_t kShownLineBytes = 4096;

// The state of one view, owning the file. make_big_text_view allocates it and WM_NCDESTROY deletes
// it; the font is only borrowed and must live as long as the view.
struct BigText {
    std::unique_ptr<TextFile> file;
    HFONT font = nullptr;
    int line_height = 16;
    int char_width = 8;
    std::size_t top = 0;  // the first line in sight
    int left = 0;         // pixels scrolled to the right
    // The match shown: its byte offset and length; -1 for none.
    std::int64_t match = -1;
    std::size_t match_length = 0;
};

// Null until make_big_text_view has stored the state and again after WM_NCDESTROY, so callers
// check it.
BigText* state_of(HWND view) {
    return reinterpret_cast<BigText*>(GetWindowLongPtrW(view, GWLP_USERDATA));
}

int rows_in_sight(HWND view, const BigText& text) {
    RECT client;
    GetClientRect(view, &client);
    return std::max(1, static_cast<int>(client.bottom) / text.line_height);
}

// Scroll positions are ints: a file of more lines is scrolled in steps of several.
int scale_of(const BigText& text) {
    // Below 0x7FFF0000 lines the step is 1; 3,000,000,000 lines give 2 and a bar that ends at
    // 1,500,000,000.
    return static_cast<int>(text.file->line_count() / 0x7FFF0000 + 1);
}

// Brings both bars in line with the file and the client area, and first pulls top back so that the
// last page stays full. To be called after a change to top, left, the index or the size.
void update_bars(HWND view, BigText& text) {
    const std::size_t lines = text.file->line_count();
    const int rows = rows_in_sight(view, text);
    const std::size_t last_top = lines > static_cast<std::size_t>(rows) ? lines - rows : 0;
    text.top = std::min(text.top, last_top);
    const int scale = scale_of(text);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = static_cast<int>(lines / static_cast<std::size_t>(scale));
    // Windows stops the thumb at nMax - nPage + 1: with 1000 lines and 30 rows, 1000 - 31 + 1 is
    // 970, the same as last_top.
    info.nPage = static_cast<UINT>(rows / scale + 1);
    info.nPos = static_cast<int>(text.top / static_cast<std::size_t>(scale));
    SetScrollInfo(view, SB_VERT, &info, TRUE);
    RECT client;
    GetClientRect(view, &client);
    // Bytes times the average character width is an estimate of the longest line shown, in pixels:
    // 100 bytes at 8 pixels make 800. nMin and fMask carry over from the vertical bar.
    info.nMax =
        static_cast<int>(std::min<std::uint64_t>(text.file->longest_line_bytes(), kShownLineBytes) *
                         static_cast<std::uint64_t>(text.char_width));
    info.nPage = static_cast<UINT>(client.right);
    info.nPos = text.left;
    SetScrollInfo(view, SB_HORZ, &info, TRUE);
}

// Takes a signed line so that callers can pass top - 1 or top - rows unchecked: below zero becomes
// 0 here, and too far down is clamped by update_bars.
void scroll_to(HWND view, BigText& text, std::int64_t top) {
    text.top = static_cast<std::size_t>(std::max<std::int64_t>(0, top));
    update_bars(view, text);
    InvalidateRect(view, nullptr, FALSE);
}

void paint(HWND view, HDC dc, BigText& text) {
    RECT client;
    GetClientRect(view, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    const HGDIOBJ old = SelectObject(dc, text.font);
    SetBkMode(dc, OPAQUE);
    const int rows = rows_in_sight(view, text) + 1;
    const std::vector<std::string> lines =
        text.file->lines(text.top, static_cast<std::size_t>(rows), kShownLineBytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t line = text.top + i;
        const std::wstring shown = platform::widen(lines[i]);
        const int y = static_cast<int>(i) * text.line_height;
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        TextOutW(dc, -text.left, y, shown.c_str(), static_cast<int>(shown.size()));
        if (text.match < 0) continue;
        const std::uint64_t start = text.file->line_start(line);
        const auto match = static_cast<std::uint64_t>(text.match);
        // Skips lines without the match, and also a match that starts beyond the cut end of its
        // line.
        if (match < start || match >= start + lines[i].size()) continue;
        // The match in the highlight's colours, over the line drawn.
        const auto column = static_cast<std::size_t>(match - start);
        // The split is made in bytes, before widening, because the match is a byte offset; the
        // widened part before it is then measured to find where the highlight starts.
        const std::wstring before = platform::widen(lines[i].substr(0, column));
        const std::wstring found = platform::widen(lines[i].substr(column, text.match_length));
        SIZE size{};
        GetTextExtentPoint32W(dc, before.c_str(), static_cast<int>(before.size()), &size);
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        TextOutW(dc, size.cx - text.left, y, found.c_str(), static_cast<int>(found.size()));
    }
    SelectObject(dc, old);
}

LRESULT CALLBACK big_text_proc(HWND view, UINT message, WPARAM wparam, LPARAM lparam) {
    BigText* text = state_of(view);
    // Creation messages arrive before the state is stored and get the default treatment.
    if (text == nullptr) return DefWindowProcW(view, message, wparam, lparam);
    const int rows = rows_in_sight(view, *text);
    const auto top = static_cast<std::int64_t>(text->top);
    switch (message) {
        case WM_TIMER:
            // Timer messages come only when nothing else waits in the queue, so input gets in
            // between the steps. The bars grow with each step until index_some reports the index
            // whole.
            if (text->file->index_some(kIndexStepBytes)) KillTimer(view, kIndexTimer);
            update_bars(view, *text);
            return 0;
        case WM_SIZE:
            update_bars(view, *text);
            return 0;
        case WM_ERASEBKGND:
            // Claims the erasing as done, since paint fills the whole client area itself; erasing
            // first would flicker.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            const HDC dc = BeginPaint(view, &ps);
            paint(view, dc, *text);
            EndPaint(view, &ps);
            return 0;
        }
        case WM_VSCROLL: {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            // The message itself carries just 16 bits of the thumb's position, so the full one is
            // asked for.
            info.fMask = SIF_TRACKPOS;
            GetScrollInfo(view, SB_VERT, &info);
            const std::int64_t scale = scale_of(*text);
            switch (LOWORD(wparam)) {
                case SB_LINEUP:
                    scroll_to(view, *text, top - 1);
                    break;
                case SB_LINEDOWN:
                    scroll_to(view, *text, top + 1);
                    break;
                case SB_PAGEUP:
                    scroll_to(view, *text, top - rows);
                    break;
                case SB_PAGEDOWN:
                    scroll_to(view, *text, top + rows);
                    break;
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION:
                    scroll_to(view, *text, info.nTrackPos * scale);
                    break;
                default:
                    break;
            }
            return 0;
        }
        case WM_HSCROLL: {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_TRACKPOS | SIF_PAGE;
            GetScrollInfo(view, SB_HORZ, &info);
            int left = text->left;
            switch (LOWORD(wparam)) {
                case SB_LINELEFT:
                    left -= text->char_width;
                    break;
                case SB_LINERIGHT:
                    left += text->char_width;
                    break;
                case SB_PAGELEFT:
                    left -= static_cast<int>(info.nPage);
                    break;
                case SB_PAGERIGHT:
                    left += static_cast<int>(info.nPage);
                    break;
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION:
                    left = info.nTrackPos;
                    break;
                default:
                    break;
            }
            text->left = std::max(0, left);
            update_bars(view, *text);
            InvalidateRect(view, nullptr, FALSE);
            return 0;
        }
        case WM_MOUSEWHEEL:
            scroll_to(view, *text, top - GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA * 3);
            return 0;
        case WM_KEYDOWN: {
            const bool control = GetKeyState(VK_CONTROL) < 0;
            switch (wparam) {
                case VK_UP:
                    scroll_to(view, *text, top - 1);
                    break;
                case VK_DOWN:
                    scroll_to(view, *text, top + 1);
                    break;
                case VK_PRIOR:
                    scroll_to(view, *text, top - rows);
                    break;
                case VK_NEXT:
                    scroll_to(view, *text, top + rows);
                    break;
                case VK_HOME:
                    if (control) scroll_to(view, *text, 0);
                    break;
                case VK_END:
                    // Passes one past the last line; update_bars turns it into the last full page.
                    if (control)
                        scroll_to(view, *text, static_cast<std::int64_t>(text->file->line_count()));
                    break;
                default:
                    break;
            }
            return 0;
        }
        case WM_GETDLGCODE:
            // In a dialog the arrows would otherwise move the focus between controls.
            return DLGC_WANTARROWS;
        case WM_LBUTTONDOWN:
            SetFocus(view);
            return 0;
        case WM_NCDESTROY:
            // The last message a window gets, so nothing needs the state after this; clearing the
            // pointer makes state_of return null.
            delete text;
            SetWindowLongPtrW(view, GWLP_USERDATA, 0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(view, message, wparam, lparam);
}

}  // namespace

// Must run before make_big_text_view, which cannot create its window otherwise. No background
// brush is set, as paint fills the area.
void register_big_text_class(HINSTANCE instance) {
    WNDCLASSW view_class{};
    view_class.lpfnWndProc = big_text_proc;
    view_class.hInstance = instance;
    view_class.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    view_class.lpszClassName = kBigTextClass;
    RegisterClassW(&view_class);
}

HWND make_big_text_view(HINSTANCE instance, HWND parent, int id, HFONT font,
                        std::unique_ptr<TextFile> file) {
    const HWND view = CreateWindowExW(
        WS_EX_CLIENTEDGE, kBigTextClass, L"",
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP, 0, 0, 10, 10, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (view == nullptr) return nullptr;
    auto* text = new BigText;
    text->file = std::move(file);
    text->font = font;
    const HDC dc = GetDC(view);
    const HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(view, dc);
    text->line_height = std::max(1, static_cast<int>(metrics.tmHeight));
    text->char_width = std::max(1, static_cast<int>(metrics.tmAveCharWidth));
    SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(text));
    // The first lines show at once; the rest of the index is made meanwhile.
    if (!text->file->index_some(kIndexStepBytes)) SetTimer(view, kIndexTimer, 1, nullptr);
    update_bars(view, *text);
    return view;
}

// Blocks until the index is whole and the search is over; the file is read in steps, but no
// messages are handled between them.
FindResult big_text_find(HWND view, const FindRequest& request) {
    BigText* text = state_of(view);
    if (text == nullptr || request.needle.empty()) return {};
    // The whole file can be looked through, indexed or not.
    while (!text->file->index_some(kIndexStepBytes)) {
    }
    const std::uint64_t size = text->file->size_bytes();
    FileFind find(*text->file, request, text->match, request.down ? 0 : size);
    while (!find.step(kIndexStepBytes)) {
    }
    const FindResult result = find.result();
    // A miss leaves the earlier match marked and the view where it was.
    if (!result.found) return result;
    const auto found = static_cast<std::int64_t>(result.at);
    text->match = found;
    text->match_length = request.needle.size();
    const std::size_t line = text->file->line_at(static_cast<std::uint64_t>(found));
    // The view's own text names the line found, for a screen reader and the tests.
    const std::vector<std::string> shown = text->file->lines(line, 1, kShownLineBytes);
    SetWindowTextW(view, shown.empty() ? L"" : platform::widen(shown.front()).c_str());
    const int rows = rows_in_sight(view, *text);
    if (line < text->top || line >= text->top + static_cast<std::size_t>(rows))
        text->top = line > static_cast<std::size_t>(rows / 2) ? line - rows / 2 : 0;
    update_bars(view, *text);
    InvalidateRect(view, nullptr, FALSE);
    return result;
}

// Waits for the whole index, so the count is final and not that of the lines read so far.
std::size_t big_text_line_count(HWND view) {
    BigText* text = state_of(view);
    if (text == nullptr) return 0;
    while (!text->file->index_some(kIndexStepBytes)) {
    }
    return text->file->line_count();
}

// Does not push the index on as big_text_line_count does; where no line is found the result is
// empty, the same as for a blank line.
std::string big_text_line(HWND view, std::size_t line) {
    BigText* text = state_of(view);
    if (text == nullptr) return {};
    const std::vector<std::string> lines = text->file->lines(line, 1, kShownLineBytes);
    return lines.empty() ? std::string() : lines.front();
}

}  // namespace veltrano::win32
