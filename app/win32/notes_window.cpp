/*
 * Builds a window of common controls from one table and keeps it in step with a NotesForm. The
 * form fills the controls through show_form and apply, and form() reads it back from them. User
 * events reach handle_message, which either changes a form and applies it or goes straight to
 * changed(). There the form is checked, and a range that is not refused is handed to the callback
 * as a NoteChoice. The flag filling_ is up while code sets the controls, so that their own
 * notifications do not come back as user input. The window class has to be registered before a
 * dialog is made.
 */
#include "app/win32/notes_window.h"

#include <commctrl.h>

#include <string>

#include "app/win32/control_ids.h"
#include "platform/win32_text.h"

namespace veltrano::win32 {
namespace {

// At 96 DPI: left, top, width, height.
enum class Kind { label, list, check, edit, spin, button };

// One row of the table that make_controls turns into a child window, with its measures still
// unscaled. The spins have zeros for a place because UDS_ALIGNRIGHT puts them inside the edit they
// belong to.
struct Place {
    int id;
    Kind kind;
    const wchar_t* caption;
    DWORD style;
    int left, top, width, height;
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
// A report view shows no rows without a column, even with its header hidden, so make_controls adds
// one to each list.
constexpr DWORD kList =
    kChild | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL;
// ES_NUMBER keeps a minus sign from being typed, which suits the ends of the range, as they start
// at 0.
constexpr DWORD kNumber = kChild | WS_TABSTOP | WS_BORDER | ES_NUMBER | ES_RIGHT;
// UDS_SETBUDDYINT ties a spin's position to the text of its edit, both ways. UDS_NOTHOUSANDS keeps
// separators out of that text.
constexpr DWORD kSpin = kChild | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
constexpr int kWidth = 560;
constexpr int kHeight = 460;

// In the order Tab visits them; each label just before what it names, for its mnemonic.
const Place kPlaces[] = {
    {kIdTracksLabel, Kind::label, L"Trac&ks", kChild, 10, 12, 200, 16},
    {kIdTracks, Kind::list, L"", kList, 10, 34, 540, 150},
    {kIdAll, Kind::button, L"&All", kChild | WS_TABSTOP, 300, 6, 60, 24},
    {kIdNone, Kind::button, L"N&one", kChild | WS_TABSTOP, 366, 6, 60, 24},
    {kIdOnly, Kind::button, L"Only t&his track", kChild | WS_TABSTOP, 432, 6, 118, 24},
    {kIdChannelsLabel, Kind::label, L"C&hannels", kChild, 10, 192, 200, 16},
    {kIdChannels, Kind::list, L"", kList, 10, 210, 540, 100},
    {kIdSkipDrums, Kind::check, L"&Skip drums", kCheck, 10, 320, 200, 20},
    {kIdTopVoice, Kind::check, L"&Top voice", kCheck, 250, 320, 200, 20},
    {kIdTransposeLabel, Kind::label, L"Trans&pose", kChild, 10, 351, 200, 16},
    // Negative numbers are typed: no ES_NUMBER.
    {kIdTranspose, Kind::edit, L"0", kChild | WS_TABSTOP | WS_BORDER | ES_RIGHT, 250, 348, 80, 22},
    {kIdTransposeSpin, Kind::spin, L"", kSpin, 0, 0, 0, 0},
    {kIdSemitones, Kind::label, L"semitones", kChild, 338, 351, 100, 16},
    {kIdRange, Kind::check, L"Key &range", kCheck, 10, 378, 200, 20},
    {kIdRangeLow, Kind::edit, L"0", kNumber, 250, 377, 60, 22},
    {kIdRangeLowSpin, Kind::spin, L"", kSpin, 0, 0, 0, 0},
    {kIdRangeTo, Kind::label, L"to", kChild | SS_CENTER, 312, 380, 24, 16},
    {kIdRangeHigh, Kind::edit, L"127", kNumber, 338, 377, 60, 22},
    {kIdRangeHighSpin, Kind::spin, L"", kSpin, 0, 0, 0, 0},
    {kIdRefusal, Kind::label, L"", kChild | SS_LEFT | SS_NOPREFIX, 10, 404, 540, 16},
    {IDOK, Kind::button, L"OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 310, 426, 75, 26},
    {IDCANCEL, Kind::button, L"Cancel", kChild | WS_TABSTOP | BS_PUSHBUTTON, 392, 426, 75, 26},
    {kIdReset, Kind::button, L"R&eset", kChild | WS_TABSTOP | BS_PUSHBUTTON, 474, 426, 75, 26},
};

// Check boxes and push buttons both fall to the default: they share the button class, and only the
// style in the table tells them apart.
const wchar_t* class_of(Kind kind) {
    switch (kind) {
        case Kind::label:
            return WC_STATICW;
        case Kind::list:
            return WC_LISTVIEWW;
        case Kind::edit:
            return WC_EDITW;
        case Kind::spin:
            return UPDOWN_CLASSW;
        default:
            return WC_BUTTONW;
    }
}

// The list is not sorted, so item i is rows[i]. check_rows, read_rows and the handlers of selected
// rows all count on that.
void fill_rows(HWND list, const std::vector<ChoiceRow>& rows) {
    ListView_DeleteAllItems(list);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::wstring label = platform::widen(rows[i].label);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = label.data();
        ListView_InsertItem(list, &item);
    }
}

// The boxes of `rows` as they are checked; a row without a box shows none.
void check_rows(HWND list, const std::vector<ChoiceRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int at = static_cast<int>(i);
        if (rows[i].has_box) {
            ListView_SetCheckState(list, at, rows[i].checked);
        } else {
            // LVS_EX_CHECKBOXES gives every new item a box; state image 0 takes it away again.
            ListView_SetItemState(list, at, 0, LVIS_STATEIMAGEMASK);
        }
    }
}

// `rows` must be those the list was filled with. A row without a box keeps the `checked` it came
// with.
void read_rows(HWND list, std::vector<ChoiceRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].has_box)
            rows[i].checked = ListView_GetCheckState(list, static_cast<int>(i)) != 0;
    }
}

// The spin takes its position from the text of its edit, so a typed number counts like a stepped
// one.
int spin_value(HWND spin) {
    BOOL failed = FALSE;
    return static_cast<int>(SendMessageW(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)));
}

}  // namespace

void register_notes_class(HINSTANCE instance) {
    WNDCLASSW notes_class{};
    notes_class.lpfnWndProc = NotesDialog::window_proc;
    notes_class.hInstance = instance;
    notes_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour can stand in for a brush here when 1 is added to it, which keeps colour 0
    // apart from a null brush.
    notes_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    notes_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    notes_class.lpszClassName = kNotesClass;
    RegisterClassW(&notes_class);
}

// The callback already runs in here, through show_form, if the opening range is not refused, so it
// must not count on the caller holding the finished dialog. If the window cannot be made, handle()
// is null and the owner stays enabled.
NotesDialog::NotesDialog(HINSTANCE instance, HWND owner, const FileInfo& info,
                         const NoteChoice& choice, const ScreenRect& roll, Changed changed)
    : instance_(instance),
      owner_(owner),
      info_(info),
      opened_with_(choice),
      changed_(std::move(changed)) {
    dpi_ = GetDpiForWindow(owner);
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD ex_style = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    // The client area is scaled first and the frame added round it: at 144 DPI, 560 by 460 becomes
    // 840 by 690. The frame pushes left and top below zero, so the full size is right - left by
    // bottom - top.
    RECT frame{0, 0, scaled(kWidth), scaled(kHeight)};
    AdjustWindowRectExForDpi(&frame, style, FALSE, ex_style, dpi_);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    const ScreenRect placed =
        beside({0, 0, frame.right - frame.left, frame.bottom - frame.top}, roll,
               {work.left, work.top, work.right - work.left, work.bottom - work.top});
    // `this` travels as the creation parameter, so window_proc can set window_ before this call
    // returns.
    window_ = CreateWindowExW(ex_style, kNotesClass, platform::widen(kNotesCaption).c_str(), style,
                              placed.left, placed.top, placed.width, placed.height, owner, nullptr,
                              instance_, this);
    if (window_ == nullptr) return;
    make_controls();
    show_form(notes_form(info_, choice));
    // Window-modal: the main window takes no input while the dialog is open.
    EnableWindow(owner_, FALSE);
    ShowWindow(window_, SW_SHOW);
    SetFocus(control(kIdTracks));
}

// After close() window_ is null and only the font is left to free. A dialog destroyed while open
// enables its owner again but does not call the callback. The font goes last, since the controls
// use it until they are destroyed.
NotesDialog::~NotesDialog() {
    if (window_ != nullptr) {
        EnableWindow(owner_, TRUE);
        DestroyWindow(window_);
    }
    if (font_ != nullptr) DeleteObject(font_);
}

void NotesDialog::make_controls() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi_);
    font_ = CreateFontIndirectW(&metrics.lfMessageFont);
    HWND last_edit = nullptr;
    for (const Place& place : kPlaces) {
        const HWND made = CreateWindowExW(
            0, class_of(place.kind), place.caption, place.style, scaled(place.left),
            scaled(place.top), scaled(place.width), scaled(place.height), window_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(place.id)), instance_, nullptr);
        // WM_SETFONT does not hand the font over; it stays the dialog's to delete.
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        if (place.kind == Kind::edit) last_edit = made;
        // A spin goes with the edit made just before it.
        if (place.kind == Kind::spin)
            SendMessageW(made, UDM_SETBUDDY, reinterpret_cast<WPARAM>(last_edit), 0);
        if (place.kind == Kind::list) {
            ListView_SetExtendedListViewStyle(made, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
            LVCOLUMNW column{};
            column.mask = LVCF_WIDTH;
            // Leaves room for a vertical scroll bar, so that one appearing does not bring a
            // horizontal one too. With a bar 17 pixels wide at 96 DPI, the column gets 540 - 17 -
            // 4 = 519.
            column.cx = scaled(place.width) - GetSystemMetricsForDpi(SM_CXVSCROLL, dpi_) - 4;
            ListView_InsertColumn(made, 0, &column);
        }
    }
    // A spin holds its position within its range, so negative transpositions need this before
    // apply sets one.
    SendMessageW(control(kIdTransposeSpin), UDM_SETRANGE32,
                 static_cast<WPARAM>(-NoteChoice::kMaxTranspose), NoteChoice::kMaxTranspose);
}

// Rebuilds the rows as well as the checks, for opening and for Reset; other changes go through
// apply, which keeps the rows and the selection.
void NotesDialog::show_form(const NotesForm& form) {
    filling_ = true;
    // Must come before apply, since changed() reads the controls into a copy of shown_. The labels
    // and has_box come from here, not from the lists.
    shown_ = form;
    fill_rows(control(kIdTracks), form.tracks);
    fill_rows(control(kIdChannels), form.channels);
    SendMessageW(control(kIdRangeLowSpin), UDM_SETRANGE32, 0, 127);
    SendMessageW(control(kIdRangeHighSpin), UDM_SETRANGE32, 0, 127);
    filling_ = false;
    apply(form);
}

void NotesDialog::apply(const NotesForm& form) {
    // In place: a list's box may be the one whose change is being handled.
    filling_ = true;
    check_rows(control(kIdTracks), form.tracks);
    check_rows(control(kIdChannels), form.channels);
    CheckDlgButton(window_, kIdSkipDrums, form.skip_drums ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window_, kIdTopVoice, form.top_voice ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window_, kIdRange, form.has_range ? BST_CHECKED : BST_UNCHECKED);
    // Each of these also rewrites its edit, which sends EN_CHANGE. Going from 10-20 to 60-72, the
    // controls hold 60-20 for a moment; filling_ keeps that from being reported, and the one
    // changed() at the end sees the whole form.
    SendMessageW(control(kIdTransposeSpin), UDM_SETPOS32, 0, form.transpose);
    SendMessageW(control(kIdRangeLowSpin), UDM_SETPOS32, 0, form.range_low);
    SendMessageW(control(kIdRangeHighSpin), UDM_SETPOS32, 0, form.range_high);
    filling_ = false;
    changed();
}

NotesForm NotesDialog::form() const {
    NotesForm form = shown_;
    read_rows(control(kIdTracks), form.tracks);
    read_rows(control(kIdChannels), form.channels);
    form.skip_drums = IsDlgButtonChecked(window_, kIdSkipDrums) == BST_CHECKED;
    form.top_voice = IsDlgButtonChecked(window_, kIdTopVoice) == BST_CHECKED;
    form.transpose = spin_value(control(kIdTransposeSpin));
    form.has_range = IsDlgButtonChecked(window_, kIdRange) == BST_CHECKED;
    form.range_low = spin_value(control(kIdRangeLowSpin));
    form.range_high = spin_value(control(kIdRangeHighSpin));
    return form;
}

// Brings the dependent controls up to date and reports the choice. While a range is refused, OK is
// disabled and the reason shown, but the user can go on editing.
void NotesDialog::changed() {
    if (filling_) return;
    const NotesForm now = form();
    for (int id : {kIdRangeLow, kIdRangeLowSpin, kIdRangeHigh, kIdRangeHighSpin})
        EnableWindow(control(id), now.has_range);
    // A refused range is not taken: the roll stays with the last one that was good.
    const std::string refusal = now.range_refusal();
    SetWindowTextW(control(kIdRefusal), platform::widen(refusal).c_str());
    EnableWindow(control(IDOK), refusal.empty());
    const int row = ListView_GetNextItem(control(kIdTracks), -1, LVNI_SELECTED);
    EnableWindow(control(kIdOnly), row >= 0 &&
                                       static_cast<std::size_t>(row) < shown_.tracks.size() &&
                                       shown_.tracks[static_cast<std::size_t>(row)].has_box);
    if (refusal.empty() && changed_) changed_(now.choice());
}

// A box of a list turned: a channel's may turn "Skip drums" with it.
void NotesDialog::list_changed(int list, int row) {
    if (filling_) return;
    if (list != kIdChannels) {
        changed();
        return;
    }
    // form() has the turned box already; set_channel_checked then lets the form adjust what
    // depends on it, and apply shows the result.
    NotesForm next = form();
    next.set_channel_checked(static_cast<std::size_t>(row),
                             ListView_GetCheckState(control(kIdChannels), row) != 0);
    apply(next);
}

// OK reports nothing, because changed() has already passed on the last good choice. The object
// itself lives on, with a null handle().
void NotesDialog::close(bool accepted) {
    if (!accepted && changed_) changed_(opened_with_);
    // The owner first, so that it takes the activation back.
    EnableWindow(owner_, TRUE);
    DestroyWindow(window_);
    window_ = nullptr;
}

LRESULT CALLBACK NotesDialog::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        auto* self = static_cast<NotesDialog*>(create->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<NotesDialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages sent before WM_NCCREATE find no object yet and get the default handling.
    if (self == nullptr || self->window_ != window)
        return DefWindowProcW(window, message, wparam, lparam);
    return self->handle_message(message, wparam, lparam);
}

LRESULT NotesDialog::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wparam);
            const int code = HIWORD(wparam);
            if (id == IDOK || id == IDCANCEL) {
                close(id == IDOK);
            } else if (id == kIdReset) {
                // opened_with_ is left alone, so Cancel after Reset still gives back the opening
                // choice.
                show_form(notes_form(info_, NoteChoice{}));
            } else if (id == kIdAll || id == kIdNone) {
                NotesForm next = form();
                next.check_all_tracks(id == kIdAll);
                apply(next);
            } else if (id == kIdOnly) {
                const int row = ListView_GetNextItem(control(kIdTracks), -1, LVNI_SELECTED);
                if (row < 0) return 0;
                NotesForm next = form();
                next.only_track(static_cast<std::size_t>(row));
                apply(next);
            } else if (id == kIdSkipDrums && code == BN_CLICKED) {
                if (filling_) return 0;
                NotesForm next = form();
                next.set_skip_drums(IsDlgButtonChecked(window_, kIdSkipDrums) == BST_CHECKED);
                apply(next);
            } else if ((id == kIdTopVoice || id == kIdRange) && code == BN_CLICKED) {
                changed();
            } else if ((id == kIdTranspose || id == kIdRangeLow || id == kIdRangeHigh) &&
                       code == EN_CHANGE) {
                // Serves the spins too: a step rewrites the edit, which sends EN_CHANGE.
                changed();
            }
            return 0;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lparam);
            if ((header->idFrom == kIdTracks || header->idFrom == kIdChannels) &&
                header->code == LVN_ITEMCHANGED) {
                const auto* change = reinterpret_cast<const NMLISTVIEW*>(lparam);
                // XOR leaves the bits that differ. An unchecked box is 0x1000 and a checked one
                // 0x2000, so a turn gives 0x3000. Hiding a box goes from 0x1000 to 0, and the test
                // for a nonzero new image drops it.
                const UINT turned = change->uNewState ^ change->uOldState;
                // A check box turned: its state image changed; a box hidden is no turn.
                if ((change->uChanged & LVIF_STATE) != 0 && (turned & LVIS_STATEIMAGEMASK) != 0 &&
                    (change->uOldState & LVIS_STATEIMAGEMASK) != 0 &&
                    (change->uNewState & LVIS_STATEIMAGEMASK) != 0)
                    list_changed(static_cast<int>(header->idFrom), change->iItem);
                // "Only this track" follows the selected row.
                if (header->idFrom == kIdTracks && (turned & LVIS_SELECTED) != 0) changed();
            }
            return 0;
        }
        case WM_CLOSE:
            close(false);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace veltrano::win32
