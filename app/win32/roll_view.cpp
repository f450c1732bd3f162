/*
 * Turns window messages into calls on a RollPlot and draws the raster that the plot returns. The
 * window procedure makes one RollState per window, handles creation, painting and teardown itself
 * and hands the rest to roll_input, which moves the view and then has the window repainted and the
 * hover worked out anew. plot_rect must run before the plot is asked for pixels, because it also
 * tells the plot its size. The functions at the end reach the same state through the window
 * handle; nothing locks it, so they belong on the window's thread.
 */
#include "app/win32/roll_view.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/roll_plot.h"
#include "app/win32/control_ids.h"
#include "converter/midi_names.h"
#include "platform/win32_text.h"

namespace veltrano::win32 {
namespace {

constexpr COLORREF kPlainColour = RGB(31, 78, 156);
constexpr COLORREF kCommentedColour = RGB(224, 86, 27);
constexpr COLORREF kLeftOutColour = RGB(200, 208, 222);
constexpr COLORREF kOctaveColour = RGB(200, 200, 200);
constexpr COLORREF kPlayColour = RGB(0, 150, 60);
constexpr COLORREF kWrapColour = RGB(176, 0, 0);
constexpr int kMinLabelGap = 48;  // at 96 DPI, as the other sizes here

constexpr int kLabelWidth = 22;    // the C labels, left of the notes
constexpr int kAxisHeight = 13;    // the time axis, under them
constexpr int kLegendHeight = 12;  // the legend's strip, above them
constexpr int kSwatch = 7;
constexpr int kLegendGap = 6;
constexpr int kTipWidth = 480;

// One per roll window, reached through GWLP_USERDATA: made at WM_NCCREATE and deleted at
// WM_NCDESTROY, so it spans the messages between them.
struct RollState {
    RollPlot plot;
    HWND tip = nullptr;  // the hover's tooltip
    bool dragging = false;
    // The pointer's x already passed on to the plot; a move sends only the difference from it.
    int drag_x = 0;
    bool tracking = false;  // asked to hear when the pointer leaves
    bool pointer_in = false;
    POINT pointer{};  // the pointer's last place, in client pixels
    // The text last set as the window's, with CR LF line ends, kept so that an unchanged hover
    // sets nothing.
    std::string tip_text;
};

// Null before WM_NCCREATE and after WM_NCDESTROY, so callers that may run outside that span check
// it.
RollState* state_of(HWND roll) {
    return reinterpret_cast<RollState*>(GetWindowLongPtrW(roll, GWLP_USERDATA));
}

// MulDiv rounds to the nearest pixel: 22 gives 33 at 144 DPI, and 9 gives 14 rather than 13.
int scaled(HWND roll, int pixels) {
    return MulDiv(pixels, static_cast<int>(GetDpiForWindow(roll)), 96);
}

// The negative height asks for the character height without the internal leading. The caller
// deletes the font, after selecting it out of its device context.
HFONT small_font(HWND roll) {
    return CreateFontW(-scaled(roll, 9), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

// Where the notes are drawn, in client pixels; the plot is told its size on the way, as
// a resize or a change of DPI may have changed it.
RECT plot_rect(HWND roll, RollState& state) {
    // A client of 400 by 200 pixels at 96 DPI gives left 22, top 13, right 399 and bottom 187, so
    // a plot of 377 by 174. The max calls keep at least one pixel each way when the window is
    // smaller than its margins.
    RECT client;
    GetClientRect(roll, &client);
    const int left = scaled(roll, kLabelWidth);
    const int top = scaled(roll, kLegendHeight) + 1;
    const RECT plot{left, top, std::max(left + 1, static_cast<int>(client.right) - 1),
                    std::max(top + 1, static_cast<int>(client.bottom) - scaled(roll, kAxisHeight))};
    state.plot.resize(plot.right - plot.left, plot.bottom - plot.top);
    return plot;
}

// An opaque text call with no text paints the rectangle in the background colour, which needs no
// brush. That colour stays set in the device context afterwards, so code that depends on another
// one sets it again.
void fill(HDC dc, int left, int top, int width, int height, COLORREF colour) {
    const RECT rect{left, top, left + width, top + height};
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

int text_width(HDC dc, const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// A commented note or swatch: hatched and outlined where there is room, else filled.
void draw_commented(HDC dc, const RECT& run, bool outlined) {
    if (!outlined) {
        fill(dc, run.left, run.top, run.right - run.left, run.bottom - run.top, kCommentedColour);
        return;
    }
    const HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, kCommentedColour);
    const HBRUSH outline = CreateSolidBrush(kCommentedColour);
    // A hatch brush fills the gaps between its lines with the background colour in opaque mode; a
    // fill before this may have left another colour there.
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetBkMode(dc, OPAQUE);
    FillRect(dc, &run, hatch);
    FrameRect(dc, &run, outline);
    SetBkMode(dc, TRANSPARENT);
    DeleteObject(hatch);
    DeleteObject(outline);
}

// The legend's place: a strip of its own at the top right, so that it covers no note.
RECT legend_rect(HWND roll, HDC dc, const RollPlot& plot, const RECT& area) {
    const std::vector<RollLegendEntry> legend = plot.legend();
    if (legend.empty()) return RECT{};
    // At 96 DPI the margin is 3 and an entry takes 15 plus its label, so labels 40 and 60 pixels
    // wide give 3 + 55 + 75 = 133. The text is measured in the font now selected in dc.
    int width = scaled(roll, kLegendGap) / 2;
    for (const RollLegendEntry& entry : legend)
        width +=
            scaled(roll, kSwatch + 2 + kLegendGap) + text_width(dc, platform::widen(entry.label));
    return RECT{area.right - width, 0, area.right, scaled(roll, kLegendHeight)};
}

void draw_legend(HWND roll, HDC dc, const RollPlot& plot, const RECT& legend) {
    if (legend.right <= legend.left) return;
    const int swatch = scaled(roll, kSwatch);
    // The steps here follow the widths that legend_rect adds up; change both together or the last
    // label leaves its strip.
    int x = legend.left + scaled(roll, kLegendGap) / 2;
    const int y = legend.top + (legend.bottom - legend.top - swatch) / 2;
    for (const RollLegendEntry& entry : plot.legend()) {
        const RECT box{x, y, x + swatch, y + swatch};
        if (entry.kind == RollKind::plain) {
            fill(dc, x, y, swatch, swatch, kPlainColour);
        } else if (entry.kind == RollKind::commented) {
            draw_commented(dc, box, true);
        } else {
            fill(dc, x, y, swatch, swatch, kLeftOutColour);
        }
        x += swatch + scaled(roll, 2);
        const std::wstring label = platform::widen(entry.label);
        RECT at{x, legend.top, x + text_width(dc, label) + 1, legend.bottom};
        DrawTextW(dc, label.c_str(), -1, &at, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        x = at.right - 1 + scaled(roll, kLegendGap);
    }
}

void paint(HWND roll, HDC dc, RollState& state) {
    RECT client;
    GetClientRect(roll, &client);
    const int width = client.right;
    const int height = client.bottom;
    const RECT plot = plot_rect(roll, state);
    const int plot_width = plot.right - plot.left;
    fill(dc, 0, 0, width, height, GetSysColor(COLOR_WINDOW));
    const HFONT font = small_font(roll);
    const HGDIOBJ old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));

    // The same raster as the other faces draw, in this plot's pixels.
    const RollRaster raster = state.plot.raster(scaled(roll, kMinLabelGap));

    // Octave lines under each C, with its name.
    for (const RollLine& line : raster.octaves) {
        const int y = plot.top + line.at;
        fill(dc, plot.left, y, plot_width, 1, kOctaveColour);
        RECT label{0, y - scaled(roll, 10), plot.left - 2, y};
        const std::wstring name = platform::widen(key_name(static_cast<int>(line.value)));
        DrawTextW(dc, name.c_str(), -1, &label, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
    }
    // Plain filled, commented hatched and outlined where rows are tall enough, left out
    // faded under both.
    for (const RollRect& note : raster.notes) {
        const int x = plot.left + note.x;
        const int y = plot.top + note.y;
        if (note.kind == RollKind::plain) {
            fill(dc, x, y, note.width, note.height, kPlainColour);
        } else if (note.kind == RollKind::left_out) {
            fill(dc, x, y, note.width, note.height, kLeftOutColour);
        } else {
            draw_commented(dc, RECT{x, y, x + note.width, y + note.height}, raster.outlined);
        }
    }
    // Where the time field wraps, labelled where the label has room and leaves the
    // legend readable.
    const RECT legend = legend_rect(roll, dc, state.plot, plot);
    const std::wstring wrap_label = L"wrap";
    const int wrap_width = text_width(dc, wrap_label);
    // The leftmost x at which the next wrap label may stand. With a label 24 pixels wide at 96
    // DPI, a wrap at x 100 has its label end at 127, and the next needs x 131 or more.
    int labelled_to = plot.left;
    SetTextColor(dc, kWrapColour);
    for (const RollLine& wrap : raster.wraps) {
        const int x = plot.left + wrap.at;
        // Dashes of 2 pixels every 4 at 96 DPI; the min cuts the last one at the bottom of the
        // plot, so that it does not run into the axis.
        for (int y = plot.top; y < plot.bottom; y += scaled(roll, 4))
            fill(dc, x, y, 1, std::min(scaled(roll, 2), static_cast<int>(plot.bottom - y)),
                 kWrapColour);
        RECT at{x + 2, plot.top, x + 2 + wrap_width + 1, plot.top + scaled(roll, 10)};
        RECT overlap;
        if (x >= labelled_to && !IntersectRect(&overlap, &at, &legend) && at.right < plot.right) {
            DrawTextW(dc, wrap_label.c_str(), -1, &at, DT_LEFT | DT_TOP | DT_SINGLELINE);
            labelled_to = at.right + scaled(roll, 4);
        }
    }
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));

    // The time axis, its labels as far as they fit.
    fill(dc, plot.left, plot.bottom, plot_width, 1, GetSysColor(COLOR_WINDOWTEXT));
    for (const RollLine& tick : raster.ticks) {
        const int x = plot.left + tick.at;
        fill(dc, x, plot.bottom, 1, scaled(roll, 3), GetSysColor(COLOR_WINDOWTEXT));
        const std::wstring label = platform::widen(axis_label(tick.value));
        const int half = text_width(dc, label) / 2 + 1;
        // In a client 400 pixels wide, a tick at 390 with a half width of 12 reaches 402, past
        // 399, and the loop ends there. Its mark is already drawn.
        if (x + half > width - 1) break;
        RECT at{x - half, plot.bottom + scaled(roll, 2), x + half + 1, height};
        DrawTextW(dc, label.c_str(), -1, &at, DT_CENTER | DT_TOP | DT_SINGLELINE);
    }

    // Two pixels wide at 96 DPI, on either side of its time, as a pen of that width.
    if (raster.play_x >= 0) {
        const int line = scaled(roll, 2);
        fill(dc, plot.left + raster.play_x - line / 2, plot.top, line, plot.bottom - plot.top,
             kPlayColour);
    }
    draw_legend(roll, dc, state.plot, legend);
    // GDI does not delete an object that is still selected, so the old font goes back first.
    SelectObject(dc, old_font);
    DeleteObject(font);
    const HBRUSH frame = GetSysColorBrush(COLOR_BTNSHADOW);
    FrameRect(dc, &client, frame);
    if (GetFocus() == roll) {
        RECT inside{1, 1, client.right - 1, client.bottom - 1};
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        DrawFocusRect(dc, &inside);
    }
}

void hide_tip(RollState& state) {
    if (state.tip != nullptr) SendMessageW(state.tip, TTM_TRACKACTIVATE, FALSE, 0);
}

// What hovering at the pointer shows: in the tooltip beside it, and as the roll's own
// text for a screen reader and the tests.
void hover(HWND roll, RollState& state) {
    const RECT plot = plot_rect(roll, state);
    std::string text;
    if (state.pointer_in && !state.dragging)
        text = state.plot.tip_at(state.pointer.x - plot.left, state.pointer.y - plot.top,
                                 scaled(roll, RollPlot::kHoverPixels));
    // Going on by 2 steps over the CR LF just written; otherwise the same LF would be found again
    // without end. For ab, LF, cd the LF at 2 becomes CR LF and the search goes on at 4.
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
        text.replace(at, 1, "\r\n");
    if (text != state.tip_text) {
        state.tip_text = text;
        SetWindowTextW(roll, platform::widen(text).c_str());
    }
    if (text.empty() || state.tip == nullptr) {
        hide_tip(state);
        return;
    }
    const std::wstring wide = platform::widen(text);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // The tool is looked up by hwnd and uId, so both must be as make_tip registered them.
    tool.hwnd = roll;
    tool.uId = reinterpret_cast<UINT_PTR>(roll);
    tool.lpszText = const_cast<wchar_t*>(wide.c_str());
    SendMessageW(state.tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    // Set off from the pointer so that the tooltip does not lie under it. TTM_TRACKPOSITION takes
    // screen coordinates.
    POINT at{state.pointer.x + scaled(roll, 14), state.pointer.y + scaled(roll, 18)};
    ClientToScreen(roll, &at);
    SendMessageW(state.tip, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
    SendMessageW(state.tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}

// The view moved: drawn again, and the hover follows the note now under the pointer.
void view_changed(HWND roll, RollState& state) {
    InvalidateRect(roll, nullptr, FALSE);
    hover(roll, state);
}

void make_tip(HWND roll, RollState& state) {
    state.tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, roll, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (state.tip == nullptr) return;
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // Tracking puts hover in charge of when and where the tooltip shows, and the absolute flag
    // keeps it at exactly the given point instead of letting the control shift it.
    tool.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
    tool.hwnd = roll;
    tool.uId = reinterpret_cast<UINT_PTR>(roll);
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(state.tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // A width makes it break its two lines at the line end.
    SendMessageW(state.tip, TTM_SETMAXTIPWIDTH, 0, scaled(roll, kTipWidth));
}

// Gives false and leaves what untouched for a key the roll does not use; the caller must not read
// it then.
bool key_move(WPARAM key, RollMove& what) {
    switch (key) {
        case VK_OEM_PLUS:
        case VK_ADD:
            what = RollMove::zoom_in;
            return true;
        case VK_OEM_MINUS:
        case VK_SUBTRACT:
            what = RollMove::zoom_out;
            return true;
        case VK_LEFT:
            what = RollMove::earlier;
            return true;
        case VK_RIGHT:
            what = RollMove::later;
            return true;
        case VK_HOME:
            what = RollMove::whole;
            return true;
        default:
            return false;
    }
}

LRESULT roll_input(HWND roll, RollState& state, UINT message, WPARAM wparam, LPARAM lparam) {
    const RECT plot = plot_rect(roll, state);
    switch (message) {
        case WM_MOUSEWHEEL: {
            // Ctrl zooms about the pointer; the wheel alone or with Shift moves in time.
            POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // Wheel messages carry screen coordinates, while the button and move messages carry
            // client ones.
            ScreenToClient(roll, &at);
            const int delta = GET_WHEEL_DELTA_WPARAM(wparam);
            if ((GET_KEYSTATE_WPARAM(wparam) & MK_CONTROL) != 0) {
                state.plot.wheel_zoom(delta, at.x - plot.left);
            } else {
                state.plot.wheel_pan(delta);
            }
            view_changed(roll, state);
            return 0;
        }
        case WM_MOUSEHWHEEL:
            // Tilted right shows later time.
            state.plot.wheel_pan(-GET_WHEEL_DELTA_WPARAM(wparam));
            view_changed(roll, state);
            return TRUE;
        case WM_LBUTTONDOWN:
            SetFocus(roll);
            SetCapture(roll);
            state.dragging = true;
            state.drag_x = GET_X_LPARAM(lparam);
            // With dragging set, this gives an empty text and hides the tooltip.
            hover(roll, state);
            return 0;
        case WM_LBUTTONUP:
            // ReleaseCapture sends WM_CAPTURECHANGED, which is where dragging is cleared; a drag
            // cut short by another window taking the capture ends in the same place. The release
            // after a double click finds no drag, as WM_LBUTTONDBLCLK starts none.
            if (state.dragging) ReleaseCapture();
            return 0;
        case WM_CAPTURECHANGED:
            state.dragging = false;
            return 0;
        case WM_LBUTTONDBLCLK:
            state.plot.fit_whole();
            view_changed(roll, state);
            return 0;
        case WM_MOUSEMOVE: {
            state.pointer = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            state.pointer_in = true;
            // TrackMouseEvent asks for one WM_MOUSELEAVE only, so it is asked again after a leave,
            // and on the next move if it failed.
            if (!state.tracking) {
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, roll, 0};
                state.tracking = TrackMouseEvent(&track) != FALSE;
            }
            if (state.dragging) {
                // Passes the step since the last move: a drag from 100 to 112 to 115 gives 12,
                // then 3.
                state.plot.drag(state.pointer.x - state.drag_x);
                state.drag_x = state.pointer.x;
                InvalidateRect(roll, nullptr, FALSE);
            }
            hover(roll, state);
            return 0;
        }
        case WM_MOUSELEAVE:
            state.tracking = false;
            state.pointer_in = false;
            hover(roll, state);
            return 0;
        case WM_KEYDOWN: {
            RollMove what;
            if (!key_move(wparam, what)) break;
            if (state.plot.move(what)) view_changed(roll, state);
            return 0;
        }
        // Takes a time in ms and a key, and answers with the client point packed as y in the high
        // word and x in the low, or -1 when it is outside the view. With the plot at 22, 13, an x
        // of 100.7 and a y of 40 give 122 and 53, so 3473530.
        case kMsgRollPointOf: {
            const double ms = static_cast<double>(wparam);
            // floor and not a cast: -0.3 must become -1 and be refused, where a cast would make it
            // 0.
            const double x = std::floor(state.plot.x_of(ms));
            const int key = static_cast<int>(lparam);
            if (x < 0 || x >= plot.right - plot.left || key < state.plot.lowest_key() ||
                key > state.plot.highest_key())
                return -1;
            return (plot.left + static_cast<int>(x)) |
                   (plot.top + static_cast<int>(state.plot.y_of(key))) << 16;
        }
        // A message result is a whole number, so the view's start (wparam 0) or its ms per pixel
        // (otherwise) comes back in thousandths: 12.5 gives 12500.
        case kMsgRollView:
            return static_cast<LRESULT>(
                std::llround(1000 * (wparam == 0 ? state.plot.view().first_ms
                                                 : state.plot.view().ms_per_pixel)));
        default:
            break;
    }
    return DefWindowProcW(roll, message, wparam, lparam);
}

LRESULT CALLBACK roll_proc(HWND roll, UINT message, WPARAM wparam, LPARAM lparam) {
    RollState* state = state_of(roll);
    switch (message) {
        case WM_NCCREATE:
            SetWindowLongPtrW(roll, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new RollState));
            break;
        case WM_CREATE:
            make_tip(roll, *state);
            return 0;
        case WM_DESTROY:
            // Windows makes the top-level window above the roll the owner of a popup, so the
            // tooltip would otherwise stay behind when only the roll is destroyed.
            if (state != nullptr && state->tip != nullptr) DestroyWindow(state->tip);
            break;
        case WM_NCDESTROY:
            delete state;
            SetWindowLongPtrW(roll, GWLP_USERDATA, 0);
            break;
        case WM_ERASEBKGND:
            // Says the background is dealt with, so that Windows does not clear it before the copy
            // in WM_PAINT.
            return 1;
        case WM_GETDLGCODE:
            // The arrows and + / - move the view; Tab and Enter stay the dialog's.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(roll, nullptr, FALSE);
            break;
        case WM_DPICHANGED_AFTERPARENT:
            // The sizes are the new DPI's from the next paint on; the tooltip's width too.
            if (state != nullptr && state->tip != nullptr)
                SendMessageW(state->tip, TTM_SETMAXTIPWIDTH, 0, scaled(roll, kTipWidth));
            InvalidateRect(roll, nullptr, FALSE);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            const HDC dc = BeginPaint(roll, &ps);
            RECT client;
            GetClientRect(roll, &client);
            // Drawn aside and copied at once, so that a redraw never flickers.
            const HDC memory = CreateCompatibleDC(dc);
            const HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
            const HGDIOBJ old = SelectObject(memory, bitmap);
            if (state != nullptr) paint(roll, memory, *state);
            BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
            DeleteObject(bitmap);
            DeleteDC(memory);
            EndPaint(roll, &ps);
            return 0;
        }
        default:
            if (state != nullptr) return roll_input(roll, *state, message, wparam, lparam);
            break;
    }
    return DefWindowProcW(roll, message, wparam, lparam);
}

}  // namespace

void register_roll_class(HINSTANCE instance) {
    WNDCLASSW roll_class{};
    // Without this style WM_LBUTTONDBLCLK does not come, and a double click would only start a
    // second drag.
    roll_class.style = CS_DBLCLKS;
    roll_class.lpfnWndProc = roll_proc;
    roll_class.hInstance = instance;
    roll_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    roll_class.lpszClassName = kRollClass;
    RegisterClassW(&roll_class);
}

void show_roll_notes(HWND roll, const RollNotes* notes) {
    RollState* state = state_of(roll);
    if (state == nullptr) return;
    state->plot.show(notes);
    view_changed(roll, *state);
}

void set_roll_tracks(HWND roll, const std::vector<TrackInfo>& tracks) {
    if (RollState* state = state_of(roll)) state->plot.set_tracks(tracks);
}

void set_roll_play_line(HWND roll, double ms) {
    RollState* state = state_of(roll);
    // Repaints the whole roll, so only when set_play_line returns true.
    if (state != nullptr && state->plot.set_play_line(ms)) InvalidateRect(roll, nullptr, FALSE);
}

}  // namespace veltrano::win32
