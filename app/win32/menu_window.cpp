/*
 * Runs the main window: a table of controls is turned into child windows, their notifications
 * become calls on `logic_` or the player, and draw() then copies the resulting state back onto the
 * controls. Messages go from window_proc() through handle_message() to command(). In the other
 * direction, the overrides near the end let the logic show boxes, play the tune and move the
 * progress bar. Work done on the two lanes comes back as messages handled on the window's thread.
 * The `drawn_` members remember what the lists hold, so that they are refilled on a change and a
 * row number can be led back to its entry. create() has to succeed before the rest is used, as it
 * makes the window and both players.
 */
#include "app/win32/menu_window.h"

#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/core/layout.h"
#include "app/core/table_tune.h"
#include "app/win32/control_ids.h"
#include "app/win32/notes_window.h"
#include "app/win32/roll_view.h"
#include "app/win32/viewer_window.h"
#include "platform/win32_text.h"

namespace veltrano::win32 {
namespace {

constexpr const wchar_t* kBoxTitle = L"Veltrano";
constexpr UINT_PTR kTuneTimer = 1;
// The play line is moved about 33 times a second while a tune plays.
constexpr UINT kTunePollMs = 30;

std::wstring wide(const std::string& text) {
    return platform::widen(text);
}

// Reads one entry of a combo box or a list box, which answer to different messages: first its
// length, then its text.
std::string list_text(HWND list, LRESULT index, bool combo) {
    const LRESULT length =
        SendMessageW(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    // Both kinds of list answer -1 for an index they do not have, such as the -1 that stands for
    // no selection, so the caller gets an empty string.
    if (length < 0) return {};
    // The list writes a terminating null as well: for "a.mid" the buffer holds 6 characters and is
    // cut back to 5 afterwards.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(list, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return platform::narrow(text);
}

// The controls in the order Tab visits them, with their kinds and captions. The
// player's own buttons are "play", "pause" and "stop".
struct ControlMade {
    // The key under which place_of() finds the control's place for lay_out().
    const char* name;
    // Given to the window as its child id, it comes back in WM_COMMAND and WM_DRAWITEM.
    int id;
    const wchar_t* window_class;
    // What the control starts with; draw() later replaces the captions of "cmdvert" and "cmdplay"
    // by those the logic gives.
    const wchar_t* caption;
    DWORD style;
};

// Without WS_TABSTOP, as for the static texts and the progress bar, Tab passes the control by.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;

// No list here has a sort style, so an item's index in the control is its index in the vector it
// was filled from, which command() and the drawing rely on. LBS_HASSTRINGS lets the owner-drawn
// "Dir1" keep its labels as text although draw_folder_item() paints them.
const ControlMade kControls[] = {
    {"Drive1", kIdDrive1, WC_COMBOBOXW, L"", kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
    {"Dir1", kIdDir1, WC_LISTBOXW, L"",
     kChild | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
         LBS_OWNERDRAWFIXED | LBS_HASSTRINGS},
    {"cmbPattern", kIdPattern, WC_COMBOBOXW, L"File extensions",
     kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL},
    {"File1", kIdFile1, WC_LISTBOXW, L"",
     kChild | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT},
    {"Text1", kIdText1, WC_EDITW, L"Text1",
     kChild | WS_TABSTOP | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL},
    {"play", kIdPlay, WC_BUTTONW, L"Play", kChild | WS_TABSTOP | BS_OWNERDRAW},
    {"pause", kIdPause, WC_BUTTONW, L"Pause", kChild | WS_TABSTOP | BS_OWNERDRAW},
    {"stop", kIdStop, WC_BUTTONW, L"Stop", kChild | WS_TABSTOP | BS_OWNERDRAW},
    {"state", kIdPlayerState, WC_STATICW, L"", kChild | SS_LEFTNOWORDWRAP | SS_CENTERIMAGE},
    {"picRoll", kIdRoll, kRollClass, L"", kChild | WS_TABSTOP},
    {"lblSummary", kIdSummary, WC_STATICW, L"", kChild | SS_LEFT | SS_NOPREFIX},
    {"cmdnotes", kIdNotes, WC_BUTTONW, L"&Notes...", kButton},
    {"cmdfolder", kIdFolder, WC_BUTTONW, L"Open &folder", kButton},
    {"cmdplay", kIdPlayTable, WC_BUTTONW, L"&Play table", kButton},
    {"cmdtable", kIdShowTable, WC_BUTTONW, L"Show &table", kButton},
    {"cmdlist", kIdList, WC_BUTTONW, L"&List events", kButton},
    {"cmdcopy", kIdCopy, WC_BUTTONW, L"C&opy table", kButton},
    {"prgvertaal", kIdProgress, PROGRESS_CLASSW, L"", kChild},
    {"cmdvert", kIdConvert, WC_BUTTONW, L"&Convert", kButton},
    {"cmdexit", kIdExit, WC_BUTTONW, L"E&xit", kButton},
};

// The player's place is shared by its three buttons and its state line.
constexpr int kPlayerButtonPixels = 23;

// Searches both tables of places and gives null for a name in neither. "mmcinput" and "Shape2"
// have to stay in one of them, as their callers read the place straight away.
const ControlPlace* place_of(const char* name) {
    for (const ControlPlace& place : kControlPlaces) {
        if (std::strcmp(place.name, name) == 0) return &place;
    }
    for (const ControlPlace& place : kResultPlaces) {
        if (std::strcmp(place.name, name) == 0) return &place;
    }
    return nullptr;
}

// The caption with its mnemonic, for a caption the logic gives.
std::wstring with_mnemonic(const std::string& caption) {
    // The match is on the whole caption. Without it the "&" from `kControls` would be lost at the
    // first draw(), and with it the Alt key of the button; a caption not listed here goes through
    // as it is.
    if (caption == "Convert") return L"&Convert";
    if (caption == "Cancel") return L"&Cancel";
    if (caption == "Play table") return L"&Play table";
    return wide(caption);
}

}  // namespace

// The logic is given this object to call back on before any window exists; create() makes the
// window and then loads the logic.
MenuWindow::MenuWindow(HINSTANCE instance, std::string work_folder)
    : instance_(instance),
      work_folder_(std::move(work_folder)),
      previews_(preview_lane_,
                [this](PreviewOutcome outcome) {
                    logic_.preview_done(std::move(outcome));
                    draw();
                }),
      logic_(*this, system_, runs_lane_, previews_) {}

MenuWindow::~MenuWindow() {
    // The lanes' jobs end before the logic they report to.
    preview_lane_.cancel();
    runs_lane_.cancel();
    if (font_ != nullptr) DeleteObject(font_);
    if (small_font_ != nullptr) DeleteObject(small_font_);
}

// The order matters: window classes, the window, its DPI, lanes and players, the controls, and
// then the logic with the first draw(). Gives false when the class or the window cannot be made.
bool MenuWindow::create(int show_command) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = instance_;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Windows takes a system colour in place of a brush when it is given as the colour's index
    // plus one.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(1));
    window_class.hIconSm = static_cast<HICON>(
        LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    window_class.lpszClassName = kMainClass;
    // Windows refuses a class name already registered for the same instance, so a second create()
    // in one process would end here.
    if (RegisterClassExW(&window_class) == 0) return false;
    // Has to come before make_controls(), whose table has a control of this class.
    register_roll_class(instance_);
    register_notes_class(instance_);
    register_viewer_class(instance_);

    // Made at its place; lay_out() sizes it for the screen's DPI.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    // WS_EX_ACCEPTFILES is what brings WM_DROPFILES. The style has no sizing border, so the
    // controls need laying out only here and when the DPI changes. The last argument reaches
    // window_proc() in WM_NCCREATE.
    window_ = CreateWindowExW(WS_EX_ACCEPTFILES | WS_EX_CONTROLPARENT, kMainClass, L"", style,
                              to_pixels(kMdlmenuPlace.left), to_pixels(kMdlmenuPlace.top),
                              to_pixels(kMdlmenuPlace.width), to_pixels(kMdlmenuPlace.height),
                              nullptr, nullptr, instance_, this);
    if (window_ == nullptr) return false;
    // Read before set_fonts() and lay_out(), which both hand it to Windows.
    dpi_ = GetDpiForWindow(window_);
    // The lanes and the players take the window's handle, so they wait until it exists; draw() in
    // turn needs `player_` to be there.
    runs_lane_.attach(window_);
    preview_lane_.attach(window_);
    player_ = std::make_unique<MciPlayer>(window_);
    tune_ = std::make_unique<TunePlayer>(window_);
    make_controls();
    set_fonts();
    lay_out();

    logic_.set_playback_problem(player_->unavailable_reason());
    logic_.load();
    const HWND pattern = control(kIdPattern);
    // The patterns are filled in once, after load(); draw() afterwards changes no more than which
    // one is selected.
    for (const std::string& item : logic_.chooser().pattern_items())
        SendMessageW(pattern, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item).c_str()));
    // Drawn while still hidden, so that the window appears with its lists and captions in place.
    draw();
    ShowWindow(window_, show_command);
    UpdateWindow(window_);
    SetFocus(control(kIdFile1));
    return true;
}

// Every control is made at a dummy place and size, since lay_out() moves it before the window is
// shown. For a child window the menu argument of CreateWindowExW carries its id.
void MenuWindow::make_controls() {
    for (const ControlMade& made : kControls) {
        CreateWindowExW(0, made.window_class, made.caption, made.style, 0, 0, 10, 10, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(made.id)), instance_, nullptr);
    }
    // A range to start with; set_progress_maximum() replaces it.
    SendMessageW(control(kIdProgress), PBM_SETRANGE32, 0, 100);
    SendMessageW(control(kIdText1), EM_SETREADONLY, TRUE, 0);
}

// Takes the system's message font for the window's own DPI, at the start and again at each change
// of DPI, and hands it to every control. The fonts belong to this object, so the earlier pair is
// deleted here and the last one in the destructor.
void MenuWindow::set_fonts() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi_);
    if (font_ != nullptr) DeleteObject(font_);
    if (small_font_ != nullptr) DeleteObject(small_font_);
    font_ = CreateFontIndirectW(&metrics.lfMessageFont);
    LOGFONTW small = metrics.lfMessageFont;
    // A negative height asks for the height of the characters themselves, without the leading
    // above them.
    small.lfHeight = -scaled(11);
    small_font_ = CreateFontIndirectW(&small);
    for (const ControlMade& made : kControls) {
        SendMessageW(control(made.id), WM_SETFONT,
                     reinterpret_cast<WPARAM>(made.id == kIdSummary ? small_font_ : font_), TRUE);
    }
    // The rows of an owner-drawn list do not follow its font, so their height has to be scaled
    // here.
    SendMessageW(control(kIdDir1), LB_SETITEMHEIGHT, 0, scaled(16));
}

// Places are kept in twips, which become pixels first and are then scaled to the DPI. The controls
// are put in place first, then the window is sized around them.
void MenuWindow::lay_out() {
    const auto pixels = [this](int twips) { return scaled(to_pixels(twips)); };
    for (const ControlMade& made : kControls) {
        const ControlPlace* place = place_of(made.name);
        // A control with no place under its own name is passed over; the player's parts are placed
        // after the loop.
        if (place == nullptr) continue;
        // A drop-down list's height is that of its list opened.
        const int extra = made.id == kIdDrive1 || made.id == kIdPattern ? scaled(160) : 0;
        MoveWindow(control(made.id), pixels(place->left), pixels(place->top), pixels(place->width),
                   pixels(place->height) + extra, FALSE);
    }
    // The player: its buttons on the left of its place, its state on the right.
    const ControlPlace* player = place_of("mmcinput");
    const int button = scaled(kPlayerButtonPixels);
    const int left = pixels(player->left);
    const int top = pixels(player->top);
    const int height = pixels(player->height);
    const int ids[] = {kIdPlay, kIdPause, kIdStop};
    for (int i = 0; i < 3; ++i)
        MoveWindow(control(ids[i]), left + i * button, top, button, height, FALSE);
    // Before scaling, the three buttons take 3 * 23 = 69 pixels and the gap 4, so the state starts
    // 73 pixels from the left of the player's place and gets the width that remains.
    MoveWindow(control(kIdPlayerState), left + 3 * button + scaled(4), top,
               pixels(player->width) - 3 * button - scaled(4), height, FALSE);

    // The places are the client area's; the frame comes on top. The window stays inside
    // the work area of its screen.
    RECT frame{0, 0, pixels(kMdlmenuPlace.width), pixels(kMdlmenuPlace.height)};
    // Grows the client rectangle to the outer one, which makes its left and top negative: with a
    // border of 8, a width of 400 runs from -8 to 408. The size is therefore taken below as right
    // - left, here 416. FALSE says that there is no menu bar.
    AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)),
                             FALSE, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)),
                             dpi_);
    RECT now;
    GetWindowRect(window_, &now);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    // Keeps the window's present position and gives it the new size, to be fitted into the work
    // area, which leaves out the taskbar.
    const ScreenRect placed =
        place_on_screen({now.left, now.top, frame.right - frame.left, frame.bottom - frame.top},
                        {work.left, work.top, work.right - work.left, work.bottom - work.top});
    SetWindowPos(window_, nullptr, placed.left, placed.top, placed.width, placed.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // The controls were moved without repainting, so everything is redrawn once here.
    InvalidateRect(window_, nullptr, TRUE);
}

LRESULT CALLBACK MenuWindow::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The first message to carry the object given to CreateWindowExW. `window_` is set here
    // because more messages arrive before that call returns, and handle_message() uses it.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        auto* self = static_cast<MenuWindow*>(create->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MenuWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Windows sends some messages, such as WM_GETMINMAXINFO, before WM_NCCREATE, when no object is
    // stored yet.
    if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    return self->handle_message(message, wparam, lparam);
}

// A case that returns has dealt with its message; one that breaks leaves it to DefWindowProcW.
// Several of the private messages carry a pointer in `lparam`, so its type must match what the
// sender put there.
LRESULT MenuWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
            command(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
            return 0;
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
            if (item.CtlID == kIdDir1) draw_folder_item(item);
            if (item.CtlID == kIdPlay || item.CtlID == kIdPause || item.CtlID == kIdStop)
                draw_player_button(item);
            return TRUE;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            const HDC dc = BeginPaint(window_, &ps);
            // `Shape2`: an outline in the colour of window backgrounds.
            const ControlPlace* shape = place_of("Shape2");
            const auto pixels = [this](int twips) { return scaled(to_pixels(twips)); };
            RECT outline{pixels(shape->left), pixels(shape->top),
                         pixels(shape->left) + pixels(shape->width),
                         pixels(shape->top) + pixels(shape->height)};
            FrameRect(dc, &outline, GetSysColorBrush(COLOR_WINDOW));
            EndPaint(window_, &ps);
            return 0;
        }
        case WM_ACTIVATE:
            // As a dialog does: the control that had the keyboard focus gets it back when the
            // window is active again, after a message box for one.
            if (LOWORD(wparam) == WA_INACTIVE) {
                // Remembered when the focus is inside this window; otherwise the earlier value
                // stays.
                const HWND focus = GetFocus();
                if (focus != nullptr && IsChild(window_, focus)) focus_saved_ = focus;
            } else if (focus_saved_ != nullptr && IsWindow(focus_saved_) &&
                       IsWindowEnabled(focus_saved_)) {
                SetFocus(focus_saved_);
            } else {
                SetFocus(control(kIdFile1));
            }
            // DefWindowProcW would put the focus on the window itself, undoing the choice made
            // above.
            return 0;
        case WM_SETCURSOR:
            // Busy, but still answering: the pointer that says so, over the whole window.
            if (pointer_busy_) {
                SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
                return TRUE;
            }
            break;
        case WM_DROPFILES: {
            const auto drop = reinterpret_cast<HDROP>(wparam);
            // Asks for the length of the first file's path, without its terminating null; when
            // several files are dropped, the others are left aside.
            const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
            std::wstring path(length + 1, L'\0');
            const bool got = length > 0 && DragQueryFileW(drop, 0, path.data(), length + 1) > 0;
            DragFinish(drop);
            path.resize(length);
            // The box of a failed drop must not hold the source of the drag.
            if (got) {
                // The posted message carries the string's ownership: the WM_APP + 20 case takes it
                // into a unique_ptr, which frees it even if pick_file() throws.
                auto* copy = new std::string(platform::narrow(path));
                PostMessageW(window_, WM_APP + 20, 0, reinterpret_cast<LPARAM>(copy));
            }
            return 0;
        }
        case WM_APP + 20: {
            std::unique_ptr<std::string> path(reinterpret_cast<std::string*>(lparam));
            pick_file(*path);
            return 0;
        }
        case kMsgJobDone:
            reinterpret_cast<ThreadJob*>(lparam)->hand_back();
            return 0;
        // The lane named in `lparam` unpacks the message itself. This runs on the window's thread,
        // so what follows from it may touch the controls.
        case kMsgRunStarted:
        case kMsgProgressMaximum:
        case kMsgProgressValue:
        case kMsgRunFinished:
            reinterpret_cast<WindowLane*>(lparam)->deliver(message, wparam);
            return 0;
        // Windows reports here that a command given to the player with a request for notice has
        // ended; the player's part alone is redrawn.
        case MM_MCINOTIFY:
            player_->notified();
            draw_player();
            return 0;
        // The sound device is through with a block of sound. If the tune is no longer playing
        // after that, follow_tune() winds it up at once instead of at the next tick.
        case MM_WOM_DONE:
            tune_->finished();
            follow_tune();
            return 0;
        // The window sets one timer, `kTuneTimer`, so its id is not looked at.
        case WM_TIMER:
            follow_tune();
            return 0;
        case WM_DPICHANGED: {
            // The new DPI has to be stored before the fonts and the layout are made from it. The
            // move to the place Windows suggests comes before lay_out(), which keeps that position
            // but works out the size itself.
            dpi_ = HIWORD(wparam);
            set_fonts();
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            lay_out();
            return 0;
        }
        case WM_CLOSE:
            if (logic_.busy()) {
                // The run stops within a tenth of a second; the window closes when it has.
                close_after_run_ = true;
                // `close_after_run_` is already set, so box() stays quiet and work_done() destroys
                // the window at the end.
                logic_.cancel_clicked();
                return 0;
            }
            // A viewer with unsaved changes may keep the program open.
            if (!close_viewers()) return 0;
            DestroyWindow(window_);
            return 0;
        case WM_DESTROY:
            // The dialog goes first because its callback refers to this window. The viewers are
            // closed here as well for the way in from work_done(), which does not close them.
            // PostQuitMessage then ends the message loop in main.cpp.
            notes_.reset();
            close_viewers();
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
}

// Turns a notification into a call on the logic or the player and then draws the state that
// results. Cases that break reach that draw(); a code of no interest returns before it.
void MenuWindow::command(int id, int code, HWND from) {
    // While draw() fills the controls, a notification is its own doing and not a choice of the
    // user.
    if (drawing_) return;
    switch (id) {
        case IDOK:
            enter_pressed();
            return;
        case IDCANCEL:
            // Escape cancels the run under way.
            logic_.cancel_clicked();
            break;
        case kIdDrive1:
            if (code != CBN_SELCHANGE) return;
            logic_.drive_picked(list_text(from, SendMessageW(from, CB_GETCURSEL, 0, 0), true));
            break;
        case kIdDir1: {
            if (code != LBN_DBLCLK) return;
            const LRESULT index = SendMessageW(from, LB_GETCURSEL, 0, 0);
            // The list holds just the labels, so the row number leads back to the entry, whose
            // path is what the logic needs.
            if (index < 0 || static_cast<std::size_t>(index) >= drawn_folders_.size()) return;
            logic_.folder_activated(drawn_folders_[static_cast<std::size_t>(index)].path);
            break;
        }
        case kIdPattern:
            if (code != CBN_SELCHANGE) return;
            logic_.pattern_picked(list_text(from, SendMessageW(from, CB_GETCURSEL, 0, 0), true));
            break;
        case kIdFile1: {
            // Windows reports the first click of a double-click as a change of selection, so
            // file_clicked() has usually run for the file before file_double_clicked() does.
            if (code != LBN_SELCHANGE && code != LBN_DBLCLK) return;
            const LRESULT index = SendMessageW(from, LB_GETCURSEL, 0, 0);
            if (index < 0) return;
            const std::string name = list_text(from, index, false);
            if (code == LBN_DBLCLK) {
                logic_.file_double_clicked(name);
            } else {
                logic_.file_clicked(name);
            }
            break;
        }
        case kIdPlay:
            // The device is told first, then `player_state_` notes which button it was;
            // draw_player() combines the two.
            player_->play();
            player_state_.played();
            break;
        case kIdPause:
            player_->pause();
            player_state_.paused();
            break;
        case kIdStop:
            player_->stop();
            player_state_.stopped();
            break;
        case kIdConvert:
            logic_.convert_clicked();
            break;
        case kIdExit:
            // Posted, so the button has finished with its click before the window may be
            // destroyed. It takes the same path as the close box, with its questions about a run
            // and the viewers.
            PostMessageW(window_, WM_CLOSE, 0, 0);
            return;
        case kIdNotes:
            open_notes();
            break;
        case kIdFolder:
            logic_.open_folder_clicked();
            break;
        case kIdPlayTable:
            logic_.play_clicked();
            break;
        case kIdShowTable:
            logic_.show_table_clicked();
            break;
        case kIdList:
            logic_.list_clicked();
            break;
        case kIdCopy:
            logic_.copy_clicked();
            break;
        default:
            return;
    }
    draw();
}

// Enter, as IsDialogMessageW hands it on: a button presses itself before it comes
// here; on the folder list it opens the folder, on the file list it picks the file,
// elsewhere it converts.
void MenuWindow::enter_pressed() {
    // Each branch passes as a notification from the control itself, so the checks in command()
    // hold here too: with no row selected the index is -1 and nothing happens.
    const HWND focus = GetFocus();
    if (focus == control(kIdDir1)) {
        command(kIdDir1, LBN_DBLCLK, focus);
    } else if (focus == control(kIdFile1)) {
        command(kIdFile1, LBN_DBLCLK, focus);
    } else if (IsWindowEnabled(control(kIdConvert))) {
        command(kIdConvert, BN_CLICKED, control(kIdConvert));
    }
}

// Used both for a dropped file and for the one named on the command line. It draws, so the window
// must have been created.
void MenuWindow::pick_file(const std::string& path) {
    logic_.file_dropped(path);
    draw();
}

// Called after any change, as it copies the whole state and skips what the lists already show.
// `drawing_` is on from start to end, so an early return in between would leave command() deaf.
void MenuWindow::draw() {
    drawing_ = true;
    SetWindowTextW(window_, wide(logic_.caption()).c_str());
    const HWND drives = control(kIdDrive1);
    if (logic_.chooser().drives() != drawn_drives_) {
        drawn_drives_ = logic_.chooser().drives();
        SendMessageW(drives, CB_RESETCONTENT, 0, 0);
        for (const std::string& drive : drawn_drives_)
            SendMessageW(drives, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(drive).c_str()));
    }
    // A drive that is not in the list gives -1, which clears the selection.
    const auto drive_at =
        std::find(drawn_drives_.begin(), drawn_drives_.end(), logic_.chooser().drive());
    SendMessageW(drives, CB_SETCURSEL,
                 drive_at == drawn_drives_.end()
                     ? static_cast<WPARAM>(-1)
                     : static_cast<WPARAM>(drive_at - drawn_drives_.begin()),
                 0);
    draw_folders();
    draw_files();
    SetWindowTextW(control(kIdText1), wide(logic_.chooser().text1()).c_str());
    const HWND pattern = control(kIdPattern);
    const auto& items = logic_.chooser().pattern_items();
    const auto pattern_at = std::find(items.begin(), items.end(), logic_.chooser().pattern());
    // Selecting an entry rewrites the text in the box, so it is done when the choice has really
    // changed.
    if (pattern_at != items.end() &&
        SendMessageW(pattern, CB_GETCURSEL, 0, 0) != pattern_at - items.begin())
        SendMessageW(pattern, CB_SETCURSEL, static_cast<WPARAM>(pattern_at - items.begin()), 0);

    // Before anything is disabled, and after everything is enabled again.
    const bool busy = logic_.busy();
    if (busy) keep_focus(true);
    const HWND convert = control(kIdConvert);
    EnableWindow(convert, logic_.convert_enabled());
    SetWindowTextW(convert, with_mnemonic(logic_.convert_caption()).c_str());
    for (int id : {kIdDrive1, kIdDir1, kIdPattern, kIdFile1})
        EnableWindow(control(id), logic_.choosing_enabled());
    draw_result();
    draw_player();
    if (!busy) keep_focus(false);
    drawing_ = false;
}

// Disabling the control that has the focus would leave the keyboard with nowhere to go. With
// `busy` the focus moves to the convert button, and without it, back again.
void MenuWindow::keep_focus(bool busy) {
    if (busy) {
        const HWND focus = GetFocus();
        // Nothing to move when the focus is nowhere, is already on the button, or is on a window
        // with no parent or owner.
        if (focus == nullptr || focus == control(kIdConvert) || GetParent(focus) == nullptr) return;
        // The focus waits on "Cancel" while its control is disabled.
        if (focus_before_run_ == nullptr) focus_before_run_ = focus;
        SetFocus(control(kIdConvert));
        return;
    }
    if (focus_before_run_ == nullptr) return;
    const HWND back = focus_before_run_;
    focus_before_run_ = nullptr;
    // If the user has gone to another control meanwhile, or the old one is still disabled, the
    // focus stays where it is. Either way the remembered control is forgotten.
    if (IsWindowEnabled(back) && GetFocus() == control(kIdConvert)) SetFocus(back);
}

void MenuWindow::draw_folders() {
    const std::vector<FolderEntry> entries = logic_.chooser().folder_entries();
    // An unchanged list is left alone, which also keeps its scroll position.
    if (entries == drawn_folders_) return;
    drawn_folders_ = entries;
    const HWND list = control(kIdDir1);
    // Redrawing is off while the list is emptied and filled, so it does not flicker; it is then
    // painted once at the end.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    int current = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SendMessageW(list, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(wide(entries[i].label).c_str()));
        // The last open entry wins: with rows 0, 1 and 3 open, row 3 is selected. With none open,
        // -1 clears the selection.
        if (entries[i].open) current = static_cast<int>(i);
    }
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(current), 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

void MenuWindow::draw_folder_item(const DRAWITEMSTRUCT& item) {
    // Windows sends an item id of -1 when an empty list has the focus, and there is no entry to
    // draw for it.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= drawn_folders_.size()) return;
    const FolderEntry& entry = drawn_folders_[item.itemID];
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const HDC dc = item.hDC;
    FillRect(dc, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // A folder drawn as an outline with a tab, filled when it is open.
    const int left = item.rcItem.left + scaled(2) + entry.depth * scaled(8);
    const int middle = (item.rcItem.top + item.rcItem.bottom) / 2;
    // Body and tab together reach from 6 above the middle to 5 below it, 11 pixels before scaling,
    // which fits the row height of 16 from set_fonts().
    const RECT body{left, middle - scaled(4), left + scaled(12), middle + scaled(5)};
    const RECT tab{left, middle - scaled(6), left + scaled(5), middle - scaled(4)};
    const HBRUSH fill = CreateSolidBrush(entry.open ? RGB(240, 200, 80) : RGB(255, 255, 255));
    FillRect(dc, &body, fill);
    DeleteObject(fill);
    const HBRUSH edge = CreateSolidBrush(RGB(150, 110, 20));
    FrameRect(dc, &body, edge);
    FrameRect(dc, &tab, edge);
    DeleteObject(edge);
    RECT text = item.rcItem;
    text.left = left + scaled(16);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const std::wstring label = wide(entry.label);
    DrawTextW(dc, label.c_str(), -1, &text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if ((item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &item.rcItem);
}

void MenuWindow::draw_player_button(const DRAWITEMSTRUCT& item) {
    const HDC dc = item.hDC;
    RECT rect = item.rcItem;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    DrawFrameControl(dc, &rect, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    // A system brush belongs to Windows and is not deleted, unlike the brushes made in
    // draw_folder_item().
    const HBRUSH ink = GetSysColorBrush(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    const HGDIOBJ old_brush = SelectObject(dc, ink);
    // Without a pen, Polygon fills the triangle and draws no outline around it.
    const HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    const int cx = (rect.left + rect.right) / 2;
    const int cy = (rect.top + rect.bottom) / 2;
    // The signs are built around the button's centre. With `r` at 5, the pause bars run from -5 to
    // -1 and from 1 to 5, leaving a gap of 2, and the stop square is 8 wide.
    const int r = scaled(5);
    if (item.CtlID == kIdPlay) {
        const POINT triangle[] = {{cx - r + 1, cy - r}, {cx - r + 1, cy + r}, {cx + r, cy}};
        Polygon(dc, triangle, 3);
    } else if (item.CtlID == kIdPause) {
        const RECT bars[] = {{cx - r, cy - r, cx - 1, cy + r}, {cx + 1, cy - r, cx + r, cy + r}};
        for (const RECT& bar : bars)
            FillRect(dc, &bar, ink);
    } else {
        const RECT square{cx - r + 1, cy - r + 1, cx + r - 1, cy + r - 1};
        FillRect(dc, &square, ink);
    }
    // Windows expects the device context of WM_DRAWITEM back with the objects it came with.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    if ((item.itemState & ODS_FOCUS) != 0) {
        InflateRect(&rect, -scaled(3), -scaled(3));
        DrawFocusRect(dc, &rect);
    }
}

void MenuWindow::draw_files() {
    const HWND list = control(kIdFile1);
    if (logic_.chooser().files() != drawn_files_) {
        drawn_files_ = logic_.chooser().files();
        SendMessageW(list, WM_SETREDRAW, FALSE, 0);
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        for (const std::string& name : drawn_files_)
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(name).c_str()));
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, nullptr, TRUE);
    }
    const std::string picked = logic_.picked_name();
    const auto at = std::find(drawn_files_.begin(), drawn_files_.end(), picked);
    // When the picked file is not in this list, or none is picked, the list keeps the selection it
    // has.
    if (!picked.empty() && at != drawn_files_.end()) {
        const auto index = static_cast<WPARAM>(at - drawn_files_.begin());
        // Selecting a row also scrolls it into view, so repeating it at every draw() would undo
        // the user's scrolling.
        if (SendMessageW(list, LB_GETCURSEL, 0, 0) != static_cast<LRESULT>(index))
            SendMessageW(list, LB_SETCURSEL, index, 0);
    }
}

void MenuWindow::draw_result() {
    // A result is known by its serial, with -1 for none. The roll and the summary are rebuilt when
    // that number changes, so a change under the same serial does not show there; the captions and
    // buttons below are set each time.
    const std::int64_t shown = logic_.shown().result_shown() ? logic_.shown().result_serial() : -1;
    if (shown != drawn_result_) {
        drawn_result_ = shown;
        show_roll_notes(control(kIdRoll), shown >= 0 ? &logic_.shown().notes() : nullptr);
        set_roll_tracks(control(kIdRoll), logic_.shown().has_file_info()
                                              ? logic_.shown().file_info().tracks
                                              : std::vector<TrackInfo>{});
        std::string text;
        if (shown >= 0) {
            const RunSummary summary = logic_.summary();
            // Gives a first line like "<counts>. <length> of song.mid, <left out>", using the
            // file's name without its folder. The parts after it each start a new line and are
            // dropped when empty.
            text = summary.counts + ". " + summary.length + " of " +
                   platform::split_path(summary.input).name;
            if (!summary.left_out.empty()) text += ", " + summary.left_out;
            if (!summary.folder.empty()) text += "\r\nfiles in " + summary.folder;
            if (!summary.warning_line.empty()) text += "\r\n" + summary.warning_line;
            if (!summary.failure.empty()) text += "\r\n" + summary.failure;
        }
        SetWindowTextW(control(kIdSummary), wide(text).c_str());
    }
    SetWindowTextW(control(kIdPlayTable), with_mnemonic(logic_.play_caption()).c_str());
    EnableWindow(control(kIdPlayTable), logic_.play_enabled() || logic_.tune_playing());
    EnableWindow(control(kIdFolder), logic_.folder_enabled());
    EnableWindow(control(kIdShowTable), logic_.show_table_enabled());
    EnableWindow(control(kIdCopy), logic_.copy_enabled());
    EnableWindow(control(kIdList), logic_.list_enabled());
    EnableWindow(control(kIdNotes), logic_.notes_enabled());
}

void MenuWindow::draw_player() {
    // Empty when the player can be used; otherwise no file counts as loaded, whatever the player
    // says.
    const std::string reason = player_->unavailable_reason();
    // The window shows no tips: the state says all.
    const PlayerShown shown =
        player_state_.shown(reason, reason.empty() && player_->loaded(), player_->playing(), {});
    EnableWindow(control(kIdPlay), shown.play);
    EnableWindow(control(kIdPause), shown.pause);
    EnableWindow(control(kIdStop), shown.stop);
    SetWindowTextW(control(kIdPlayerState), wide(shown.state).c_str());
}

void MenuWindow::box(const std::string& text, UINT icon) {
    // Closed during the run: the user has gone, the cancel needs no box.
    if (close_after_run_) return;
    // What the step did so far shows behind the box.
    draw();
    // The ordinary pointer shows while the box waits for an answer, even during a run.
    const bool busy_pointer = pointer_busy_;
    pointer_busy_ = false;
    // The box runs a message loop of its own, so timers and posted messages still reach this
    // window while it is open.
    MessageBoxW(window_, wide(text).c_str(), kBoxTitle, MB_OK | icon);
    pointer_busy_ = busy_pointer;
}

// The roll's rectangle is passed in screen coordinates. If a dialog is there already, the new one
// is made before the assignment destroys the old.
void MenuWindow::open_notes() {
    if (!logic_.notes_enabled()) return;
    RECT roll;
    GetWindowRect(control(kIdRoll), &roll);
    notes_ = std::make_unique<NotesDialog>(
        instance_, window_, logic_.shown().file_info(), logic_.shown().choice(),
        ScreenRect{roll.left, roll.top, roll.right - roll.left, roll.bottom - roll.top},
        [this](const NoteChoice& choice) {
            logic_.choice_changed(choice);
            draw();
        });
}

// Called at each tick and when the device reports the end of a sound. While the tune plays it
// moves the line; once it has ended, it stops the timer, takes the line away with -1 and tells the
// logic.
void MenuWindow::follow_tune() {
    if (tune_->playing()) {
        set_roll_play_line(control(kIdRoll), tune_->position_ms());
        return;
    }
    KillTimer(window_, kTuneTimer);
    set_roll_play_line(control(kIdRoll), -1);
    logic_.tune_ended();
    draw();
}

void MenuWindow::show_message(const std::string& text) {
    box(text, 0);
}

void MenuWindow::show_failure(const std::string& text) {
    box(text, MB_ICONERROR);
}

void MenuWindow::show_information(const std::string& text) {
    box(text, MB_ICONINFORMATION);
}

void MenuWindow::work_done() {
    draw();
    // Completes a close asked for during the run, which WM_CLOSE had put off.
    if (close_after_run_) DestroyWindow(window_);
}

void MenuWindow::set_player_file_name(const std::string& path) {
    player_->set_file_name(path);
}

void MenuWindow::set_player_command(const std::string& command) {
    player_->set_command(command);
    // Passes on whether a file is set as well, so set_player_file_name() has to come before the
    // command that needs it.
    player_state_.command(command, !player_->file_name().empty());
}

std::string MenuWindow::player_command() {
    return player_->command();
}

// The device's own sound, not the MIDI file of the tune: the sounds of the table on
// display, as the tune is made of them.
bool MenuWindow::play_tune(const std::string&) {
    // If the device does not start, no line is shown and no timer runs, and the caller learns it
    // from the false.
    if (!tune_->play(table_sounds(logic_.shown().notes().table_records()))) return false;
    // Shows the line at the start at once, without waiting for the first tick.
    set_roll_play_line(control(kIdRoll), 0);
    SetTimer(window_, kTuneTimer, kTunePollMs, nullptr);
    return true;
}

// Unlike follow_tune(), this neither reports the end to the logic nor draws.
void MenuWindow::stop_tune() {
    KillTimer(window_, kTuneTimer);
    tune_->stop();
    set_roll_play_line(control(kIdRoll), -1);
}

void MenuWindow::open_viewer(const std::string& path) {
    // The namespace is needed: inside the class the bare name would find this method, which takes
    // one argument, and not the free function.
    win32::open_viewer(instance_, window_, path);
}

void MenuWindow::set_clipboard(const std::string& text) {
    // Text on the Windows clipboard ends its lines in CR LF.
    std::wstring crlf;
    // "a\nb" becomes "a\r\nb". The text must come with bare line feeds, as one that already has CR
    // LF would get a second CR.
    for (wchar_t c : wide(text)) {
        if (c == L'\n') crlf += L'\r';
        crlf += c;
    }
    // If another program holds the clipboard open, nothing is copied and the clipboard keeps what
    // it had.
    if (!OpenClipboard(window_)) return;
    EmptyClipboard();
    // The terminating null counts too: 4 characters take (4 + 1) * 2 = 10 bytes.
    const SIZE_T bytes = (crlf.size() + 1) * sizeof(wchar_t);
    if (const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* at = GlobalLock(memory)) {
            std::memcpy(at, crlf.c_str(), bytes);
            GlobalUnlock(memory);
            // Once SetClipboardData succeeds, the memory belongs to Windows and must not be freed
            // here; when it fails, it is still ours to free.
            if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

bool MenuWindow::open_folder(const std::string& folder) {
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(window_, L"open", wide(folder).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success by a value above 32; lower ones are error codes.
    return result > 32;
}

void MenuWindow::run_started() {
    if (pointer_busy_) return;
    pointer_busy_ = true;
    // Set at once, because WM_SETCURSOR does not come until the mouse moves.
    SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
}

void MenuWindow::set_progress_maximum(float maximum) {
    // The scale must know the maximum before it turns values into the bar's whole numbers, so that
    // range and position agree.
    scale_.set_maximum(maximum);
    SendMessageW(control(kIdProgress), PBM_SETRANGE32, 0, scale_.bar_maximum());
}

void MenuWindow::set_progress_value(float value) {
    SendMessageW(control(kIdProgress), PBM_SETPOS, static_cast<WPARAM>(scale_.bar_value(value)), 0);
}

void MenuWindow::run_finished() {
    // A second call, or one with no run started, leaves the pointer alone.
    if (!pointer_busy_) return;
    pointer_busy_ = false;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

}  // namespace veltrano::win32
