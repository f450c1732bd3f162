#include "app/win32/roll_view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/roll_raster.h"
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
constexpr int kMinLabelGap = 40;  // at 96 DPI, as the other sizes here

struct RollState {
    const RollNotes* notes = nullptr;
    int low_key = 36;
    int high_key = 95;
    double play_ms = -1;
};

RollState* state_of(HWND roll) {
    return reinterpret_cast<RollState*>(GetWindowLongPtrW(roll, GWLP_USERDATA));
}

int scaled(HWND roll, int pixels) {
    return MulDiv(pixels, static_cast<int>(GetDpiForWindow(roll)), 96);
}

HFONT small_font(HWND roll) {
    return CreateFontW(-scaled(roll, 9), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

void fill(HDC dc, int left, int top, int width, int height, COLORREF colour) {
    const RECT rect{left, top, left + width, top + height};
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

void paint(HWND roll, HDC dc, const RollState& state) {
    RECT client;
    GetClientRect(roll, &client);
    const int width = client.right;
    const int height = client.bottom;
    const int label_width = scaled(roll, 22);
    const int axis_height = scaled(roll, 13);
    const RECT plot{label_width, 1, std::max(label_width + 1, width - 1),
                    std::max(2, height - axis_height)};
    const int plot_width = plot.right - plot.left;
    fill(dc, 0, 0, width, height, GetSysColor(COLOR_WINDOW));
    const HFONT font = small_font(roll);
    const HGDIOBJ old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));

    // The same raster as the other faces draw, in this plot's pixels.
    const RollView view =
        RollView::whole(state.notes != nullptr ? state.notes->last_end_ms() : 0, plot_width);
    const RollRaster raster = roll_raster(
        state.notes, view, RollRows{state.low_key, state.high_key, plot.bottom - plot.top},
        plot_width, state.play_ms, scaled(roll, kMinLabelGap));

    // Octave lines under each C, with its name.
    for (const RollLine& line : raster.octaves) {
        const int y = plot.top + line.at;
        fill(dc, plot.left, y, plot_width, 1, kOctaveColour);
        RECT label{0, y - scaled(roll, 10), label_width - 2, y};
        const std::wstring name = platform::widen(key_name(static_cast<int>(line.value)));
        DrawTextW(dc, name.c_str(), -1, &label, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
    }
    // Plain filled, commented hatched and outlined where rows are tall enough, left out
    // faded under both.
    const HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, kCommentedColour);
    const HBRUSH outline = CreateSolidBrush(kCommentedColour);
    for (const RollRect& note : raster.notes) {
        const int x = plot.left + note.x;
        const int y = plot.top + note.y;
        if (note.kind == RollKind::plain) {
            fill(dc, x, y, note.width, note.height, kPlainColour);
        } else if (note.kind == RollKind::left_out) {
            fill(dc, x, y, note.width, note.height, kLeftOutColour);
        } else if (!raster.outlined) {
            fill(dc, x, y, note.width, note.height, kCommentedColour);
        } else {
            const RECT run{x, y, x + note.width, y + note.height};
            FillRect(dc, &run, hatch);
            FrameRect(dc, &run, outline);
        }
    }
    DeleteObject(hatch);
    DeleteObject(outline);
    // Where the time field wraps.
    for (const RollLine& wrap : raster.wraps)
        for (int y = plot.top; y < plot.bottom; y += 4)
            fill(dc, plot.left + wrap.at, y, 1, std::min(2, static_cast<int>(plot.bottom - y)),
                 kWrapColour);

    // The time axis in seconds, its labels as far as they fit.
    fill(dc, plot.left, plot.bottom, plot_width, 1, GetSysColor(COLOR_WINDOWTEXT));
    for (const RollLine& tick : raster.ticks) {
        const int x = plot.left + tick.at;
        fill(dc, x, plot.bottom, 1, scaled(roll, 3), GetSysColor(COLOR_WINDOWTEXT));
        const std::wstring label = platform::widen(axis_label(tick.value));
        SIZE size{};
        GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &size);
        if (x + size.cx / 2 + 1 > width - 1) break;
        RECT at{x - size.cx / 2 - 1, plot.bottom + scaled(roll, 2), x + size.cx / 2 + 2, height};
        DrawTextW(dc, label.c_str(), -1, &at, DT_CENTER | DT_TOP | DT_SINGLELINE);
    }

    if (raster.play_x >= 0)
        fill(dc, plot.left + raster.play_x, plot.top, scaled(roll, 2), plot.bottom - plot.top,
             kPlayColour);
    SelectObject(dc, old_font);
    DeleteObject(font);
    const HBRUSH frame = GetSysColorBrush(COLOR_BTNSHADOW);
    FrameRect(dc, &client, frame);
}

LRESULT CALLBACK roll_proc(HWND roll, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_NCCREATE:
            SetWindowLongPtrW(roll, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new RollState));
            break;
        case WM_NCDESTROY:
            delete state_of(roll);
            SetWindowLongPtrW(roll, GWLP_USERDATA, 0);
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            const HDC dc = BeginPaint(roll, &ps);
            RECT client;
            GetClientRect(roll, &client);
            // Drawn aside and copied at once, so that a redraw never flickers.
            const HDC memory = CreateCompatibleDC(dc);
            const HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
            const HGDIOBJ old = SelectObject(memory, bitmap);
            if (const RollState* state = state_of(roll)) paint(roll, memory, *state);
            BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
            DeleteObject(bitmap);
            DeleteDC(memory);
            EndPaint(roll, &ps);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(roll, message, wparam, lparam);
}

}  // namespace

void register_roll_class(HINSTANCE instance) {
    WNDCLASSW roll_class{};
    roll_class.lpfnWndProc = roll_proc;
    roll_class.hInstance = instance;
    roll_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    roll_class.lpszClassName = kRollClass;
    RegisterClassW(&roll_class);
}

void show_roll_notes(HWND roll, const RollNotes* notes) {
    RollState* state = state_of(roll);
    if (state == nullptr) return;
    state->notes = notes != nullptr && !notes->empty() ? notes : nullptr;
    if (state->notes != nullptr) {
        // Whole octaves around the keys that sound.
        state->low_key = state->notes->lowest_key() / 12 * 12;
        state->high_key = std::min(kKeyCount - 1, state->notes->highest_key() / 12 * 12 + 11);
    } else {
        state->low_key = 36;
        state->high_key = 95;
    }
    state->play_ms = -1;
    InvalidateRect(roll, nullptr, FALSE);
}

void set_roll_play_line(HWND roll, double ms) {
    RollState* state = state_of(roll);
    if (state == nullptr || state->play_ms == ms) return;
    state->play_ms = ms;
    InvalidateRect(roll, nullptr, FALSE);
}

}  // namespace veltrano::win32
