// Inside the dialog module: the record of every dialog and control window, the surface a
// backend gives each of them, and the small interface a backend (GTK or headless) fills.
#pragma once

#include <memory>
#include <vector>

#include "platform/win32/dialog.h"
#include "platform/win32/dialog/template.h"

namespace platform::dialog {

enum class ControlKind { Dialog, Button, Static, ComboBox, Trackbar, Tab };

// One dialog or control window of this module.
struct Control {
    HWND hWnd = nullptr;
    ControlKind kind = ControlKind::Static;
    DWORD style = 0;  // as created; the window's current style is GetWindowLongW(GWL_STYLE)
    int id = -1;
    ControlState state;
    class DialogSurface* surface = nullptr;  // owned by the window table
    // Dialogs: the controls in creation order, and the end of the modal loop.
    std::vector<HWND> children;
    bool ended = false;
    INT_PTR result = 0;
};

// The record of one of our windows, or null.
Control* FindControl(HWND hWnd);

// The surface a backend gives to dialogs and controls.
class DialogSurface : public window::WindowSurface {
public:
    // The control's state (check, items, selection, range, position) changed.
    virtual void StateChanged(const Control& control) {}
    // Every control of the dialog exists; WM_INITDIALOG comes next.
    virtual void ControlsCreated(const Control& dialog) {}
    // Removes the record, then lets the backend let go of its objects.
    void Destroyed(HWND hWnd) final;

protected:
    virtual void Released(HWND hWnd) {}
};

class Backend {
public:
    virtual ~Backend() = default;
    // Once, before the first dialog; false when dialogs cannot be shown at all.
    virtual bool Start() = 0;
    // Pixels per 4 horizontal and 8 vertical dialog units for the template's font.
    virtual SIZE BaseUnits(int pointSize, const WString& faceName) = 0;
    // For a dialog, create.lpCreateParams is its DialogTemplate.
    virtual std::unique_ptr<DialogSurface> CreateSurface(HWND hWnd, const CREATESTRUCTW& create,
                                                         ControlKind kind) = 0;
    // Waits until a backend event or a window message may have come, and handles the
    // backend's; the modal loop takes the window messages itself.
    virtual void WaitForEvents() = 0;
    virtual int MessageBox(HWND owner, const WString& text, const WString& caption, UINT type) = 0;
};

std::unique_ptr<Backend> CreateGtkBackend();
std::unique_ptr<Backend> CreateHeadlessBackend();
// The backend of this process, started on first use: headless when windows are, else GTK;
// null when it cannot start.
Backend* StartBackend();

// The first button of a message box of `type` (MB_OK ... MB_RETRYCANCEL), and every button.
std::vector<int> MessageBoxButtons(UINT type);

// Registers the window classes of dialogs and controls (once).
void RegisterControlClasses();
// The window procedure of every control class.
LRESULT ControlProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Escape in a dialog: WM_COMMAND IDCANCEL, unless its Cancel button is disabled.
void SendCancel(HWND dialog);

}  // namespace platform::dialog
