// The common controls: their window classes, the messages they answer, and what the user
// does to them. The state lives here, in one record per window; a backend only shows it.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/win32/dialog/backend.h"

namespace platform::dialog {

namespace {

// Guards the map and the children lists as windows come and go, not the state inside a record. It
// is not recursive, so FindControl must not be called while it is held.
std::mutex recordsLock;
// The records are held by pointer so that a Control keeps its address when the map rehashes;
// pointers from FindControl rely on that.
std::unordered_map<HWND, std::unique_ptr<Control>> records;

// Room for DWLP_MSGRESULT, DWLP_DLGPROC and DWLP_USER.
constexpr int DialogExtraBytes = DWLP_USER + int(sizeof(LONG_PTR));

struct ClassInfo {
    const WCHAR* name;
    ControlKind kind;
};
constexpr ClassInfo Classes[] = {
    {WC_DIALOG, ControlKind::Dialog},         {WC_BUTTONW, ControlKind::Button},
    {WC_STATICW, ControlKind::Static},        {WC_COMBOBOXW, ControlKind::ComboBox},
    {TRACKBAR_CLASSW, ControlKind::Trackbar}, {WC_TABCONTROLW, ControlKind::Tab},
};

// Every change to a record that should be seen ends here. The GTK surface ignores the widget
// signals its own update raises, so a change made by the program does not come back as a user
// action.
void Changed(Control* c) {
    if (c->surface) c->surface->StateChanged(*c);
}

// The low four bits are one number, not flags: BS_GROUPBOX (7) contains the bits of BS_CHECKBOX
// (2), so types are compared whole after masking.
DWORD ButtonType(const Control* c) { return c->style & BS_TYPEMASK; }
bool IsCheckable(const Control* c) {
    DWORD t = ButtonType(c);
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_RADIOBUTTON ||
           t == BS_AUTORADIOBUTTON;
}

// Stores the chosen item's text as the window text too, so that reading the window's text yields
// the choice. The index must be -1 or already checked against items; the caller calls Changed
// afterwards.
void SetComboSelection(Control* c, int index) {
    c->state.selection = index;
    window::StoreWindowText(c->hWnd, index >= 0 ? c->state.items[std::size_t(index)] : WString());
}

int Clamp(const ControlState& s, LONG_PTR pos) {
    // std::clamp is undefined when the minimum exceeds the maximum, so a reversed range lets the
    // position through unchanged.
    if (s.rangeMin > s.rangeMax) return int(pos);
    return int(std::clamp<LONG_PTR>(pos, s.rangeMin, s.rangeMax));
}

LRESULT ButtonMessage(Control* c, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case BM_GETCHECK:
            return IsCheckable(c) ? LRESULT(c->state.check) : 0;
        case BM_SETCHECK:
            if (IsCheckable(c) && c->state.check != UINT(wParam)) {
                // Any other nonzero value is stored as BST_CHECKED. Unlike Click, this neither
                // notifies the parent nor clears the other radio buttons of the group.
                c->state.check = UINT(wParam) ? BST_CHECKED : BST_UNCHECKED;
                Changed(c);
            }
            return 0;
    }
    return DefWindowProcW(c->hWnd, msg, wParam, lParam);
}

LRESULT ComboMessage(Control* c, UINT msg, WPARAM wParam, LPARAM lParam) {
    // items and itemData run in parallel: whatever adds or removes an item must do the same to its
    // data, because one index check serves both.
    ControlState& s = c->state;
    // WPARAM is unsigned, so an index of -1 arrives as a huge value and fails this single
    // comparison.
    auto valid = [&](WPARAM i) { return i < s.items.size(); };
    switch (msg) {
        case CB_ADDSTRING:
            s.items.push_back(WideOf(reinterpret_cast<LPCWSTR>(lParam)));
            s.itemData.push_back(0);
            Changed(c);
            return LRESULT(s.items.size() - 1);
        case CB_RESETCONTENT:
            s.items.clear();
            s.itemData.clear();
            // Passing -1 also empties the window text, which would otherwise still show an item
            // that is gone.
            SetComboSelection(c, -1);
            Changed(c);
            return CB_OKAY;
        case CB_GETCOUNT:
            return LRESULT(s.items.size());
        case CB_GETCURSEL:
            return s.selection;
        case CB_SETCURSEL: {
            // Out of range (-1 included) clears the selection and answers CB_ERR.
            int index = valid(wParam) ? int(wParam) : -1;
            SetComboSelection(c, index);
            Changed(c);
            return index >= 0 ? index : CB_ERR;
        }
        case CB_GETITEMDATA:
            return valid(wParam) ? s.itemData[wParam] : CB_ERR;
        case CB_SETITEMDATA:
            if (!valid(wParam)) return CB_ERR;
            s.itemData[wParam] = lParam;
            return CB_OKAY;
        case CB_GETLBTEXTLEN:
            return valid(wParam) ? LRESULT(s.items[wParam].size()) : CB_ERR;
        case CB_GETLBTEXT: {
            if (!valid(wParam) || !lParam) return CB_ERR;
            const WString& text = s.items[wParam];
            auto* out = reinterpret_cast<LPWSTR>(lParam);
            // The message carries no buffer size: the caller must provide room for the
            // CB_GETLBTEXTLEN count plus the terminator written below.
            std::copy(text.begin(), text.end(), out);
            out[text.size()] = 0;
            return LRESULT(text.size());
        }
    }
    return DefWindowProcW(c->hWnd, msg, wParam, lParam);
}

LRESULT TrackbarMessage(Control* c, UINT msg, WPARAM wParam, LPARAM lParam) {
    ControlState& s = c->state;
    switch (msg) {
        case TBM_GETPOS:
            return s.position;
        case TBM_GETRANGEMIN:
            return s.rangeMin;
        case TBM_GETRANGEMAX:
            return s.rangeMax;
        case TBM_SETPOS:
            s.position = Clamp(s, lParam);
            Changed(c);
            return 0;
        case TBM_SETRANGE:
            // Both ends are unsigned 16-bit words, so a range lies within 0 ... 65535 and a
            // negative minimum cannot be expressed.
            s.rangeMin = LOWORD(DWORD_PTR(lParam));
            s.rangeMax = HIWORD(DWORD_PTR(lParam));
            // Keeps the position inside the new range: position 80 becomes 50 when the range
            // shrinks to 0 ... 50.
            s.position = Clamp(s, s.position);
            Changed(c);
            return 0;
        case TBM_SETTICFREQ:
            // At least 1, because the GTK backend steps from rangeMin to rangeMax by this amount
            // and a step of 0 would never reach the end.
            s.tickFrequency = std::max<int>(1, int(wParam));
            Changed(c);
            return 0;
    }
    return DefWindowProcW(c->hWnd, msg, wParam, lParam);
}

LRESULT TabMessage(Control* c, UINT msg, WPARAM wParam, LPARAM lParam) {
    ControlState& s = c->state;
    switch (msg) {
        case TCM_INSERTITEMW: {
            auto* item = reinterpret_cast<const TCITEMW*>(lParam);
            if (!item) return -1;
            // An index past the end appends: with 3 tabs, index 99 inserts at 3, and 3 is what the
            // sender gets back.
            std::size_t at = std::min<std::size_t>(wParam, s.items.size());
            s.items.insert(s.items.begin() + at,
                           (item->mask & TCIF_TEXT) ? WideOf(item->pszText) : WString());
            s.itemData.insert(s.itemData.begin() + at,
                              (item->mask & TCIF_PARAM) ? item->lParam : 0);
            // The first tab is selected; an insertion before the selection moves it along.
            if (s.selection < 0) {
                s.selection = 0;
            } else if (int(at) <= s.selection) {
                // With tab 1 selected, inserting at 0 or 1 makes the selection 2, still the same
                // tab; inserting at 2 leaves it at 1.
                ++s.selection;
            }
            Changed(c);
            return LRESULT(at);
        }
        case TCM_GETITEMCOUNT:
            return LRESULT(s.items.size());
        case TCM_GETCURSEL:
            return s.selection;
        case TCM_SETCURSEL: {
            if (wParam >= s.items.size()) return -1;
            int previous = s.selection;
            // A selection set by the program sends no TCN_SELCHANGING or TCN_SELCHANGE; only
            // ChooseTab does.
            s.selection = int(wParam);
            Changed(c);
            return previous;
        }
    }
    return DefWindowProcW(c->hWnd, msg, wParam, lParam);
}

std::unique_ptr<window::WindowSurface> MakeSurface(HWND hWnd, const CREATESTRUCTW& create,
                                                   ControlKind kind) {
    // Runs when a window of one of these classes is created. Either failure below returns null
    // before anything is registered, so no record is left without a surface.
    Backend* backend = StartBackend();
    if (!backend) return nullptr;
    auto record = std::make_unique<Control>();
    record->hWnd = hWnd;
    record->kind = kind;
    record->style = DWORD(create.style);
    // For a child window the hMenu argument carries the control id; a dialog keeps -1.
    if (kind != ControlKind::Dialog) record->id = int(reinterpret_cast<INT_PTR>(create.hMenu));
    std::unique_ptr<DialogSurface> surface = backend->CreateSurface(hWnd, create, kind);
    if (!surface) return nullptr;
    // The record only borrows the surface; ownership goes to the caller with the return value.
    record->surface = surface.get();
    // Looked up before the lock is taken, since FindControl locks the same mutex.
    Control* parent = kind == ControlKind::Dialog ? nullptr : FindControl(create.hwndParent);
    std::lock_guard guard(recordsLock);
    // Appending keeps creation order, which CheckInGroup depends on to find the ends of a radio
    // group.
    if (parent) parent->children.push_back(hWnd);
    records[hWnd] = std::move(record);
    return surface;
}

// The user may act on a control that is shown and enabled, in a dialog that is too.
Control* Usable(HWND hWnd, ControlKind kind) {
    Control* c = FindControl(hWnd);
    if (!c || c->kind != kind || !IsWindowVisible(hWnd) || !IsWindowEnabled(hWnd)) return nullptr;
    // A control can keep its own enabled state while its dialog is disabled, as an owner is under
    // a modal dialog, so the parent is tested separately.
    HWND parent = GetParent(hWnd);
    if (parent && (!IsWindowVisible(parent) || !IsWindowEnabled(parent))) return nullptr;
    return c;
}

void Command(Control* c, WORD code) {
    // Id 5 with CBN_SELCHANGE (1) gives wParam 0x00010005. The parent handles this before the call
    // returns and may destroy the control, so callers make it their last use of the record.
    SendMessageW(GetParent(c->hWnd), WM_COMMAND, MAKEWPARAM(WORD(c->id), code),
                 reinterpret_cast<LPARAM>(c->hWnd));
}

// An automatic radio button clears the others of its group: the controls from the nearest
// one with WS_GROUP up to the next one with WS_GROUP.
void CheckInGroup(Control* radio) {
    Control* dialog = FindControl(GetParent(radio->hWnd));
    if (!dialog) return;
    const std::vector<HWND>& list = dialog->children;
    auto self = std::find(list.begin(), list.end(), radio->hWnd);
    if (self == list.end()) return;
    // Reads the window's current style, not the one stored at creation, so a WS_GROUP changed
    // later counts.
    auto groupStyle = [](HWND h) { return (DWORD(GetWindowLongW(h, GWL_STYLE)) & WS_GROUP) != 0; };
    // For controls A B C D E with WS_GROUP on A and D, a click on C walks back to A and forward to
    // D, so A, B and C form the group.
    auto first = self;
    while (first != list.begin() && !groupStyle(*first)) --first;
    // Starts after the clicked button, whose own WS_GROUP would otherwise end the group at once.
    auto last = self + 1;
    while (last != list.end() && !groupStyle(*last)) ++last;
    for (auto it = first; it != last; ++it) {
        Control* other = FindControl(*it);
        // Other controls between the buttons, including BS_RADIOBUTTON ones, keep their state.
        if (other && other->kind == ControlKind::Button &&
            ButtonType(other) == BS_AUTORADIOBUTTON) {
            UINT want = other == radio ? BST_CHECKED : BST_UNCHECKED;
            if (other->state.check != want) {
                other->state.check = want;
                Changed(other);
            }
        }
    }
}

}  // namespace

// The lock covers the lookup alone. The returned pointer is good until the window is destroyed, so
// look the handle up again after anything that may have run a dialog procedure.
Control* FindControl(HWND hWnd) {
    std::lock_guard guard(recordsLock);
    auto it = records.find(hWnd);
    return it == records.end() ? nullptr : it->second.get();
}

void DialogSurface::Destroyed(HWND hWnd) {
    // Declared outside the locked block so that the record outlives its removal: its kind is still
    // needed below.
    std::unique_ptr<Control> record;
    {
        std::lock_guard guard(recordsLock);
        auto it = records.find(hWnd);
        if (it != records.end()) {
            record = std::move(it->second);
            records.erase(it);
        }
    }
    // Dialogs are never entered in a children list. A control's record does not name its parent,
    // so the lists of all records are searched.
    if (record && record->kind != ControlKind::Dialog) {
        std::lock_guard guard(recordsLock);
        for (auto& [h, r] : records) std::erase(r->children, hWnd);
    }
    // Comes last: signals raised while the backend destroys its widget then find no record, and
    // the user-input calls refuse them.
    Released(hWnd);
}

void RegisterControlClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const ClassInfo& info : Classes) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = info.kind == ControlKind::Dialog ? DefDlgProcW : ControlProc;
            wc.cbWndExtra = info.kind == ControlKind::Dialog ? DialogExtraBytes : 0;
            wc.lpszClassName = info.name;
            wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            RegisterClassW(&wc);
            ControlKind kind = info.kind;
            // Ties the class name to MakeSurface, so creating a window of the class also creates
            // its record. The kind is captured by value because the callback outlives this loop.
            window::RegisterSurfaceKind(info.name, [kind](HWND hWnd, const CREATESTRUCTW& create) {
                return MakeSurface(hWnd, create, kind);
            });
        }
    });
}

LRESULT ControlProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Control* c = FindControl(hWnd);
    // Messages can arrive while the window has no record, before MakeSurface has stored it or
    // after Destroyed has removed it; they get default handling.
    if (!c) return DefWindowProcW(hWnd, msg, wParam, lParam);
    switch (c->kind) {
        case ControlKind::Button:
            return ButtonMessage(c, msg, wParam, lParam);
        case ControlKind::ComboBox:
            return ComboMessage(c, msg, wParam, lParam);
        case ControlKind::Trackbar:
            return TrackbarMessage(c, msg, wParam, lParam);
        case ControlKind::Tab:
            return TabMessage(c, msg, wParam, lParam);
        case ControlKind::Static:
        case ControlKind::Dialog:
            break;
    }
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

// Automatic buttons change their check before BN_CLICKED goes out, so the handler reads the new
// state. BS_CHECKBOX and BS_RADIOBUTTON only notify, leaving the check to the dialog procedure.
bool Click(HWND control) {
    Control* c = Usable(control, ControlKind::Button);
    if (!c || ButtonType(c) == BS_GROUPBOX) return false;
    if (ButtonType(c) == BS_AUTOCHECKBOX) {
        c->state.check = c->state.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        Changed(c);
    } else if (ButtonType(c) == BS_AUTORADIOBUTTON) {
        CheckInGroup(c);
    }
    Command(c, BN_CLICKED);
    return true;
}

bool ChooseItem(HWND comboBox, int index) {
    Control* c = Usable(comboBox, ControlKind::ComboBox);
    if (!c || index < 0 || std::size_t(index) >= c->state.items.size()) return false;
    // Choosing the item already selected is not filtered out: it notifies the parent again.
    SetComboSelection(c, index);
    Changed(c);
    Command(c, CBN_SELCHANGE);
    return true;
}

bool MoveTrackbar(HWND trackbar, int position) {
    Control* c = Usable(trackbar, ControlKind::Trackbar);
    if (!c) return false;
    // The parent is told the clamped position: a move to 130 in a range of 0 ... 100 reports 100.
    c->state.position = Clamp(c->state, position);
    Changed(c);
    UINT msg = (c->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    HWND parent = GetParent(trackbar);
    LPARAM self = reinterpret_cast<LPARAM>(trackbar);
    SendMessageW(parent, msg, MAKEWPARAM(TB_THUMBPOSITION, WORD(c->state.position)), self);
    // Uses only values fetched before the first message, so it does not depend on the record
    // surviving the parent's handling of that message.
    SendMessageW(parent, msg, MAKEWPARAM(TB_ENDTRACK, 0), self);
    return true;
}

bool ChooseTab(HWND tabControl, int index) {
    Control* c = Usable(tabControl, ControlKind::Tab);
    if (!c || index < 0 || std::size_t(index) >= c->state.items.size()) return false;
    // Choosing the current tab counts as success but sends no notification.
    if (index == c->state.selection) return true;
    HWND parent = GetParent(tabControl);
    NMHDR note{tabControl, UINT_PTR(c->id), TCN_SELCHANGING};
    // A parent that answers TRUE to TCN_SELCHANGING keeps the current tab.
    if (SendMessageW(parent, WM_NOTIFY, WPARAM(c->id), reinterpret_cast<LPARAM>(&note)))
        return false;
    c->state.selection = index;
    Changed(c);
    note.code = TCN_SELCHANGE;
    SendMessageW(parent, WM_NOTIFY, WPARAM(c->id), reinterpret_cast<LPARAM>(&note));
    return true;
}

bool ReadControlState(HWND control, ControlState* state) {
    Control* c = FindControl(control);
    // On failure the caller's state is left untouched; on success it receives a copy that later
    // changes do not reach.
    if (!c || c->kind == ControlKind::Dialog) return false;
    *state = c->state;
    return true;
}

}  // namespace platform::dialog
