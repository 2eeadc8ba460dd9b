// The dialog manager: builds a dialog from its template, runs it modally, and the default
// dialog procedure; the Dlg* conveniences and message boxes.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/win32/dialog/backend.h"
#include "platform/win32/display.h"
#include "platform/win32/resources.h"

namespace platform::dialog {

namespace {

// Called by DialogBoxParamW once the dialog is shown and its owner disabled, before the message
// loop starts. An empty function means no call.
std::function<void(HWND)> shownHook;

// Multiplies in 64 bits so the product cannot overflow, then rounds to nearest with halves away
// from zero. MulDiv(7, 6, 4) is 42/4 = 10.5 and gives 11; MulDiv(-7, 6, 4) gives -11. The
// denominator must be positive.
int MulDiv(int value, int numerator, int denominator) {
    long long v = (long long)value * numerator;
    long long half = denominator / 2;
    return int(v >= 0 ? (v + half) / denominator : (v - half) / denominator);
}

std::string Describe(LPCWSTR name) {
    // An integer resource name is a number stored in the pointer itself, so it has to be caught
    // here, before WideOf would read it as text.
    if (IS_INTRESOURCE(name)) return std::to_string(reinterpret_cast<ULONG_PTR>(name));
    // Appended piece by piece: "literal" + string trips GCC 12's -Wrestrict at -O3.
    std::string quoted(1, '"');
    quoted += Utf16ToUtf8(WideOf(name));
    quoted += '"';
    return quoted;
}

bool LoadTemplate(HINSTANCE instance, LPCWSTR name, DialogTemplate* out) {
    HRSRC resource = FindResourceW(instance, name, RT_DIALOG);
    if (!resource) return false;  // FindResourceW has set the error
    HGLOBAL data = LoadResource(instance, resource);
    const void* bytes = LockResource(data);
    DWORD size = SizeofResource(instance, resource);
    // Stays empty when there are no bytes, since the test below then skips the parser; the message
    // says "no data" instead.
    std::string error;
    if (!bytes || !ParseDialogTemplate(std::string_view(static_cast<const char*>(bytes), size), out,
                                       &error)) {
        std::fprintf(stderr, "dialog %s: %s\n", Describe(name).c_str(),
                     bytes ? error.c_str() : "no data");
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

// Our own windows only: a foreign window (the preview parent of another program) cannot own
// one of ours.
HWND OwnWindow(HWND hWnd) {
    // A rejected handle becomes null, and the callers carry on as if no owner had been given.
    return hWnd && IsWindow(hWnd) && !window::ClassNameOf(hWnd).empty() ? hWnd : nullptr;
}

RECT WorkArea(HWND owner) {
    HMONITOR monitor = owner ? MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY)
                             : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor && GetMonitorInfoW(monitor, &info)) return info.rcWork;
    // Used when no monitor can be queried, so that Placement still has a rectangle to keep the
    // dialog in.
    return RECT{0, 0, 1024, 768};
}

// DS_CENTER centres the dialog on the work area of the owner's monitor; otherwise the
// template's position counts from the owner's client area (or the screen). Either way the
// dialog is kept on the work area.
POINT Placement(const DialogTemplate& t, SIZE base, HWND owner, int width, int height) {
    RECT work = WorkArea(owner);
    POINT at;
    if (t.style & DS_CENTER) {
        at = {work.left + (work.right - work.left - width) / 2,
              work.top + (work.bottom - work.top - height) / 2};
    } else {
        POINT origin{0, 0};
        if (owner) ClientToScreen(owner, &origin);
        at = {origin.x + MulDiv(t.x, base.cx, 4), origin.y + MulDiv(t.y, base.cy, 8)};
    }
    // The upper limit is applied first and the left or top edge last, so the latter wins for a
    // dialog larger than the work area. With a work area from 0 to 1024 and a width of 1200, min
    // gives at most -176 and max brings it back to 0.
    at.x = std::max<LONG>(work.left, std::min<LONG>(at.x, work.right - width));
    at.y = std::max<LONG>(work.top, std::min<LONG>(at.y, work.bottom - height));
    return at;
}

// Template units are quarters of the base width and eighths of the base height. With a base of 6
// by 13, a control of 50 by 14 units becomes 75 by 23 pixels, and a combo box is cut to at most 21
// pixels high.
HWND CreateControl(HWND dialog, HINSTANCE instance, const ControlTemplate& c, SIZE base) {
    int x = MulDiv(c.x, base.cx, 4);
    int y = MulDiv(c.y, base.cy, 8);
    int w = MulDiv(c.cx, base.cx, 4);
    int h = MulDiv(c.cy, base.cy, 8);
    // A drop-down list's height in the template includes its open list; closed it is one line.
    if (c.className == WC_COMBOBOXW) h = std::min(h, MulDiv(13, base.cy, 8));
    // For a child window the menu argument carries the control id, which is what GetDlgItem later
    // searches for.
    HMENU id = reinterpret_cast<HMENU>(INT_PTR(c.id));
    return CreateWindowExW(c.exStyle, c.className.c_str(), c.text.c_str(), c.style, x, y, w, h,
                           dialog, id, instance, nullptr);
}

// Builds the dialog window and its controls, hidden; null when any of them fails.
HWND CreateDialogWindow(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc,
                        Backend& backend) {
    SIZE base = backend.BaseUnits(t.pointSize, t.faceName);
    // WS_VISIBLE is removed so that nothing appears before WM_INITDIALOG has run; DialogBoxParamW
    // shows the window afterwards.
    DWORD style = (t.style & ~WS_VISIBLE) | WS_POPUP;
    DWORD exStyle =
        t.exStyle | WS_EX_CONTROLPARENT | ((t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
    // The template gives the size of the client area. AdjustWindowRectEx grows the rectangle by
    // the frame and caption, usually moving left and top below zero, so the outer size is taken as
    // a difference.
    RECT outer{0, 0, MulDiv(t.cx, base.cx, 4), MulDiv(t.cy, base.cy, 8)};
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    int width = outer.right - outer.left;
    int height = outer.bottom - outer.top;
    POINT at = Placement(t, base, owner, width, height);
    HWND dialog =
        CreateWindowExW(exStyle, WC_DIALOG, t.caption.c_str(), style, at.x, at.y, width, height,
                        owner, nullptr, instance, const_cast<DialogTemplate*>(&t));
    if (!dialog) return nullptr;
    // Set before the controls are made, so that a message reaching the dialog during their
    // creation already finds the procedure.
    SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    for (const ControlTemplate& c : t.controls) {
        if (!CreateControl(dialog, instance, c, base)) {
            std::fprintf(stderr, "dialog %d: control %d (%s) cannot be made\n", t.id, c.id,
                         Utf16ToUtf8(c.className).c_str());
            // One missing control gives up the whole dialog; destroying it takes the controls
            // already made with it.
            DestroyWindow(dialog);
            return nullptr;
        }
    }
    Control* record = FindControl(dialog);
    if (record && record->surface) record->surface->ControlsCreated(*record);
    return dialog;
}

HWND FirstTabStop(const Control& dialog) {
    for (HWND h : dialog.children) {
        DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
        // Tests the control's own WS_VISIBLE bit. IsWindowVisible would also look at the parent,
        // which is still hidden when this runs, and would reject every control.
        if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return h;
    }
    return nullptr;
}

}  // namespace

// The choice is made once per process: if the backend fails to start, the pointer stays null and
// later calls return null without trying again. The control classes are registered on either
// outcome.
Backend* StartBackend() {
    static std::unique_ptr<Backend> backend;
    static std::once_flag once;
    std::call_once(once, [] {
        // One table picks the backend: headless windows get headless dialogs.
        struct Choice {
            bool headless;
            std::unique_ptr<Backend> (*create)();
        };
        constexpr Choice choices[] = {{true, CreateHeadlessBackend}, {false, CreateGtkBackend}};
        for (const Choice& c : choices) {
            if (c.headless != window::IsHeadless()) continue;
            std::unique_ptr<Backend> b = c.create();
            if (b->Start()) backend = std::move(b);
        }
        if (!backend) std::fprintf(stderr, "dialogs: no display to show dialogs on\n");
    });
    RegisterControlClasses();
    return backend.get();
}

// A dialog without a Cancel button still gets the command, with a null control handle, so it can
// be closed too. A disabled Cancel button blocks the request.
void SendCancel(HWND dialog) {
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    if (cancel && !IsWindowEnabled(cancel)) return;
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(cancel));
}

// True means that the close request was sent, not that the dialog has ended. It travels as
// WM_SYSCOMMAND, WM_CLOSE and then the Cancel command, and the dialog procedure can handle it at
// each step. A dialog disabled by its own modal child or message box refuses it.
bool RequestClose(HWND dialog) {
    Control* c = FindControl(dialog);
    if (!c || c->kind != ControlKind::Dialog || !IsWindowVisible(dialog) ||
        !IsWindowEnabled(dialog))
        return false;
    SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
}

void SetShownHookForTesting(std::function<void(HWND)> hook) { shownHook = std::move(hook); }

}  // namespace platform::dialog

using namespace platform::dialog;

void InitCommonControls() { RegisterControlClasses(); }

// Returns -1 when the dialog cannot be made, the EndDialog result when it ends normally, and 0
// when WM_QUIT or the destruction of its window cuts it short.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc,
                        LPARAM initParam) {
    Backend* backend = StartBackend();
    if (!backend) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return -1;
    }
    DialogTemplate t;
    if (!LoadTemplate(instance, templateName, &t)) return -1;
    HWND ownerWindow = OwnWindow(owner);
    HWND dialog = CreateDialogWindow(instance, t, ownerWindow, dialogProc, *backend);
    if (!dialog) return -1;

    Control* record = FindControl(dialog);
    HWND focus = record ? FirstTabStop(*record) : nullptr;
    // A nonzero answer asks for the default focus; zero means the procedure has placed the focus
    // itself.
    if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), initParam) && focus)
        SetFocus(focus);
    bool ownerDisabled = false;
    // Looked up again because WM_INITDIALOG may have destroyed the window. A dialog ended there is
    // never shown and its owner never disabled.
    record = FindControl(dialog);
    if (record && !record->ended) {
        ShowWindow(dialog, SW_SHOWNORMAL);
        // An owner that was already disabled, for instance by an outer modal dialog, is left alone
        // and must not be enabled at the end.
        if (ownerWindow && IsWindowEnabled(ownerWindow)) {
            EnableWindow(ownerWindow, FALSE);
            ownerDisabled = true;
        }
        if (shownHook) shownHook(dialog);
    }

    bool quit = false;
    int quitCode = 0;
    for (;;) {
        // Fetched anew on each turn, since the message just dispatched may have ended the dialog
        // or destroyed its window.
        record = FindControl(dialog);
        if (!record || record->ended) break;
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT ends the dialog and is posted again for the loop outside.
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = int(msg.wParam);
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            continue;
        }
        // Reached only with an empty queue, so waiting does not hold up a message already there.
        backend->WaitForEvents();
    }
    INT_PTR result = record && !quit ? record->result : 0;
    // Enabled before the dialog goes away, so that activation can return to the owner; a disabled
    // window could not take it.
    if (ownerDisabled) EnableWindow(ownerWindow, TRUE);
    if (IsWindow(dialog)) {
        ShowWindow(dialog, SW_HIDE);
        DestroyWindow(dialog);
    }
    if (quit) PostQuitMessage(quitCode);
    return result;
}

// Only marks the record. The loop in DialogBoxParamW hides and destroys the window later, so a
// procedure can still read its controls after this call. A second call before then replaces the
// result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    Control* c = FindControl(dialog);
    if (!c || c->kind != ControlKind::Dialog) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    c->ended = true;
    c->result = result;
    return TRUE;
}

LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
    if (proc) {
        // Cleared for each message, so a handled one without an explicit result answers 0. A
        // message sent to the dialog from within the procedure clears it too, so the procedure
        // should set its result last.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
        INT_PTR handled = proc(dialog, msg, wParam, lParam);
        // WM_INITDIALOG answers the procedure's own result (TRUE: focus the control in wParam);
        // other handled messages answer what the procedure left in DWLP_MSGRESULT.
        if (msg == WM_INITDIALOG) return handled;
        if (handled) return GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
    }
    switch (msg) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_SYSCOMMAND:
            // The low four bits of the command are reserved for the system and masked off: 0xF063
            // still counts as SC_CLOSE, 0xF060.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                SendMessageW(dialog, WM_CLOSE, 0, 0);
                return 0;
            }
            break;
        // Does not go on to DefWindowProcW, which would destroy the window. Closing becomes a
        // Cancel command, and the procedure decides whether to call EndDialog.
        case WM_CLOSE:
            SendCancel(dialog);
            return 0;
    }
    return DefWindowProcW(dialog, msg, wParam, lParam);
}

// Returns 0 when there is no backend, otherwise the id of the chosen button. The owner is disabled
// only while the backend runs the box, and only if it was enabled before.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    Backend* backend = StartBackend();
    if (!backend) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    HWND ownerWindow = OwnWindow(owner);
    bool ownerDisabled = ownerWindow && IsWindowEnabled(ownerWindow);
    if (ownerDisabled) EnableWindow(ownerWindow, FALSE);
    int answer = backend->MessageBox(ownerWindow, platform::WideOf(text),
                                     caption ? platform::WideOf(caption) : u"Error", type);
    if (ownerDisabled) EnableWindow(ownerWindow, TRUE);
    return answer;
}

// A missing control also answers 0, which the caller cannot tell from a real result of 0.
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SendMessageW(control, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SetWindowTextW(control, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) {
        // Leaves an empty string rather than the buffer's old contents when the control is
        // missing.
        if (text && maxCount > 0) text[0] = 0;
        return 0;
    }
    return UINT(GetWindowTextW(control, text, maxCount));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) return FALSE;
    SendMessageW(control, BM_SETCHECK, check, 0);
    return TRUE;
}

// A missing control reads as 0, the same as BST_UNCHECKED.
UINT IsDlgButtonChecked(HWND dialog, int id) {
    return UINT(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

// Walks the ids from first to last inclusive and skips gaps. With 10, 12 and 11, button 11 is
// checked and 10 and 12 are cleared. If check lies outside the range, all are cleared, and the
// result is still TRUE as long as one control exists.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    BOOL found = FALSE;
    for (int id = first; id <= last; ++id) {
        HWND control = GetDlgItem(dialog, id);
        if (!control) continue;
        found = TRUE;
        SendMessageW(control, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return found;
}
