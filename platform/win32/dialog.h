// Modal dialogs from dialog templates, message boxes, and the common controls they hold
// (push buttons, check boxes, radio buttons, group boxes, static texts, drop-down lists,
// trackbars, tab controls), with the numeric values of the public API. Dialogs and controls
// are windows of window.h: GetDlgItem, SendMessageW, EnableWindow, ShowWindow and
// SetWindowTextW work on them. They are shown as GTK 3 windows, or, when windows are
// headless (VX_HEADLESS=1), held by a headless dialog manager that tests drive through the
// user-input calls at the end of this file.
#pragma once

#include <functional>
#include <vector>

#include "platform/win32/types.h"
#include "platform/win32/window.h"
#include "platform/win32/wstring.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return WPARAM(MAKELONG(lo, hi)); }

// Scroll messages (trackbars notify their parent with them).
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;

// Dialog and message-box results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Dialog styles.
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_CENTER = 0x0800;

// Message boxes: the low four bits choose the buttons, the next four the icon.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONINFORMATION = 0x00000040;

// Buttons.
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_TYPEMASK = 0x000F;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr WORD BN_CLICKED = 0;

// Static texts.
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_NOPREFIX = 0x0080;

// Combo boxes (only the drop-down list kind is built).
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr LRESULT CB_OKAY = 0;
constexpr LRESULT CB_ERR = -1;
constexpr WORD CBN_SELCHANGE = 1;

// Trackbars.
constexpr DWORD TBS_AUTOTICKS = 0x0001;
constexpr DWORD TBS_VERT = 0x0002;
constexpr DWORD TBS_BOTH = 0x0008;
constexpr DWORD TBS_NOTICKS = 0x0010;
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
constexpr UINT TBM_SETPOS = WM_USER + 5;       // lParam: position
constexpr UINT TBM_SETRANGE = WM_USER + 6;     // lParam: MAKELONG(minimum, maximum)
constexpr UINT TBM_SETTICFREQ = WM_USER + 20;  // wParam: frequency
// Scroll codes of WM_HSCROLL/WM_VSCROLL from a trackbar (lParam: the trackbar).
constexpr WORD TB_THUMBPOSITION = 4;
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_ENDTRACK = 8;

// Tab controls.
constexpr UINT TCM_GETITEMCOUNT = 0x1304;
constexpr UINT TCM_GETCURSEL = 0x130B;
constexpr UINT TCM_SETCURSEL = 0x130C;
constexpr UINT TCM_INSERTITEMW = 0x133E;
constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_PARAM = 0x0008;
constexpr UINT TCN_FIRST = 0u - 550u;
constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;

struct TCITEMW {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

// lParam of WM_NOTIFY.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

// Window classes of the dialog and its controls.
inline constexpr WCHAR WC_DIALOG[] = u"#32770";
inline constexpr WCHAR WC_BUTTONW[] = u"Button";
inline constexpr WCHAR WC_STATICW[] = u"Static";
inline constexpr WCHAR WC_COMBOBOXW[] = u"ComboBox";
inline constexpr WCHAR TRACKBAR_CLASSW[] = u"msctls_trackbar32";
inline constexpr WCHAR WC_TABCONTROLW[] = u"SysTabControl32";

// Registers the control classes; DialogBoxParamW does it too when nobody has.
void InitCommonControls();

// Runs a modal dialog from the RT_DIALOG template `templateName` of `instance` (null: the
// program) until EndDialog: WM_INITDIALOG (lParam = initParam) first, then the owner is
// disabled while the dialog runs. Returns EndDialog's result, or -1 when the template is
// missing or unreadable or the dialog cannot be shown.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc,
                        LPARAM initParam);
inline INT_PTR DialogBoxW(HINSTANCE instance, LPCWSTR templateName, HWND owner,
                          DLGPROC dialogProc) {
    return DialogBoxParamW(instance, templateName, owner, dialogProc, 0);
}
// Marks the dialog to end with `result` once its procedure returns.
BOOL EndDialog(HWND dialog, INT_PTR result);
// The window procedure of dialogs: the dialog procedure first, then the default handling
// (closing the window means IDCANCEL).
LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Null caption: "Error". Returns the button chosen (IDOK for MB_OK).
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// A missing control answers 0.
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
// Copies at most maxCount - 1 characters and a terminator; returns the number copied.
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and clears the other buttons from `first` to `last`.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

namespace platform::dialog {

// What the user can do to a control; each delivers the notifications the control would
// (BN_CLICKED, CBN_SELCHANGE, WM_VSCROLL/WM_HSCROLL, TCN_SELCHANGING/TCN_SELCHANGE).
// GTK signal handlers end here, and tests call them on headless dialogs. Each returns false,
// doing nothing, when the control is hidden, disabled, of another kind, or the item does
// not exist.
bool Click(HWND control);
bool ChooseItem(HWND comboBox, int index);
bool MoveTrackbar(HWND trackbar, int position);
bool ChooseTab(HWND tabControl, int index);
// The user closes the dialog's window (title-bar button, Escape): IDCANCEL.
bool RequestClose(HWND dialog);

// The state a control holds beyond the window's own (text, visibility, enabled state).
struct ControlState {
    std::vector<WString> items;  // combo items or tab titles
    std::vector<LPARAM> itemData;
    int selection = -1;                                                 // combo or tab selection
    UINT check = BST_UNCHECKED;                                         // buttons
    int rangeMin = 0, rangeMax = 100, position = 0, tickFrequency = 1;  // trackbars
};
// False for a window that is not one of the controls.
bool ReadControlState(HWND control, ControlState* state);

// Called on the dialog's thread each time a modal dialog has been shown, with its window;
// a test drives the dialog from here (and ends it), or watches the screen.
void SetShownHookForTesting(std::function<void(HWND dialog)> hook);

// Message boxes in headless mode are recorded and answered with `answer` (0: the first
// button of the box).
struct MessageBoxRecord {
    HWND owner;
    WString text;
    WString caption;
    UINT type;
};
std::vector<MessageBoxRecord> TakeMessageBoxesForTesting();
void SetMessageBoxAnswerForTesting(int answer);

}  // namespace platform::dialog
