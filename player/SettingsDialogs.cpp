/*
 * Runs the settings dialogs on the application object that CZedezScreensaver::Current returns;
 * without one, their procedures handle no message. The main dialog writes its two lists and calls
 * SaveSettings on OK, and reloads the settings on Cancel. The display dialog changes the adapters
 * directly as its controls are used, and its Cancel puts back copies made on opening. Refresh
 * fills its controls for the monitor of the selected tab. The sound dialog reads its values on
 * opening and writes them itself on OK.
 */
#include "player/SettingsDialogs.h"

#include <vector>

#include "platform/win32/dialog.h"
#include "platform/win32/process.h"
#include "platform/win32/resources.h"
#include "player/CZedezScreensaver.h"
#include "player/SaverSettings.h"

namespace {

// Dialog 106.
constexpr int IdDisplaySettings = 1006;
constexpr int IdSoundSettings = 1007;
constexpr int IdWebsite = 1017;
constexpr int IdPicturePosition = 1023;
constexpr int IdAntialiasing = 1024;
constexpr int IdInformation = 1028;
constexpr UINT WebsiteString = 3;
constexpr UINT InformationString = 129;
constexpr int InformationLength = 250;

// Dialogs 200 and 201.
constexpr int IdTabs = 2000;
constexpr int IdTabTitle = 2001;
constexpr int IdAdapterName = 2002;
constexpr int IdRendering = 2003;
constexpr int IdHelp = 2004;
constexpr int IdDisableHardware = 2005;
constexpr int IdUsageGroup = 2006;
constexpr int IdShowOnMonitor = 2007;
constexpr int IdNothingOnMonitor = 2008;
constexpr int IdModeGroup = 2009;
constexpr int IdModeLabel = 2010;
constexpr int IdModes = 2011;
constexpr int IdAutomatic = 2012;
constexpr int IdModeNote = 2013;
constexpr int IdModePattern = 2016;
constexpr int IdReverseOrder = 2015;

// Dialog 2214.
constexpr int IdVolume = 1021;
constexpr int IdMute = 1022;

CZedezScreensaver* App() { return CZedezScreensaver::Current(); }

// Reads from the program's own string table and cuts the text to limit characters; the buffer has
// one more place for the terminator, which LoadStringW counts as part of the size. A string that
// does not exist gives an empty result.
WString LoadText(UINT id, int limit = 512) {
    std::vector<WCHAR> text(std::size_t(limit) + 1);
    int n = LoadStringW(nullptr, id, text.data(), int(text.size()));
    return WString(text.data(), std::size_t(n > 0 ? n : 0));
}

// At most 255 characters, since the terminator needs the last place. The display dialog takes its
// tab title, mode pattern and automatic entry from controls this way, so their wording is kept in
// the dialog and not in the code.
WString ItemText(HWND dialog, int id) {
    WCHAR text[256];
    GetDlgItemTextW(dialog, id, text, 256);
    return platform::WideOf(text);
}

void Enable(HWND dialog, int id, bool on) {
    EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

// ---- settings dialog 106 ----------------------------------------------------------------

INT_PTR SettingsInit(HWND dialog, CZedezScreensaver& app) {
    SetWindowTextW(dialog, app.windowTitle.c_str());
    // The display settings are written when OK is pressed, not on opening: a stored mode of
    // an adapter that is not the one in the machine now stays as it was until then.
    for (const char16_t* item : {u"Stretch", u"Fit", u"Fill"})
        SendDlgItemMessageW(dialog, IdPicturePosition, CB_ADDSTRING, 0, LPARAM(item));
    // The position in the list is the value read and written: 0 is Off, 1 is 2xAA, 2 is 4xAA.
    // Reordering the entries, here or in the list above, would change the meaning of settings
    // already stored.
    for (const char16_t* item : {u"Off", u"2xAA", u"4xAA"})
        SendDlgItemMessageW(dialog, IdAntialiasing, CB_ADDSTRING, 0, LPARAM(item));
    SetDlgItemTextW(dialog, IdInformation, LoadText(InformationString, InformationLength).c_str());
    // The entries must have been added by now, as a list cannot select an index it does not have.
    SendDlgItemMessageW(dialog, IdPicturePosition, CB_SETCURSEL, WPARAM(ReadPicturePosition()), 0);
    SendDlgItemMessageW(dialog, IdAntialiasing, CB_SETCURSEL, WPARAM(ReadAntialiasing()), 0);
    return TRUE;
}

}  // namespace

INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    CZedezScreensaver* app = App();
    if (!app) return FALSE;
    if (message == WM_INITDIALOG) return SettingsInit(dialog, *app);
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDOK: {
            // A list left without a choice (-1) changes nothing.
            WritePicturePosition(
                int(SendDlgItemMessageW(dialog, IdPicturePosition, CB_GETCURSEL, 0, 0)));
            WriteAntialiasing(int(SendDlgItemMessageW(dialog, IdAntialiasing, CB_GETCURSEL, 0, 0)));
            // Until this call the display dialog's changes exist only in the application's
            // objects.
            app->SaveSettings();
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            // The display dialog's changes are undone from the registry.
            app->LoadSettings();
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IdDisplaySettings:
            app->ShowDisplayDialog(dialog);
            return TRUE;
        case IdSoundSettings:
            // The call returns when the sound dialog is closed. Its OK has written the volume and
            // mute by then, without waiting for this dialog's OK.
            DialogBoxParamW(app->instance, MAKEINTRESOURCEW(SoundDialog), dialog,
                            SoundDialogForwarder, 0);
            return TRUE;
        case IdWebsite:
            // The address comes from the program's string table. The result is not used: if the
            // start fails, the dialog simply stays open.
            OpenUrlInBrowser(LoadText(WebsiteString));
            return TRUE;
    }
    return FALSE;
}

// ---- display dialogs 200 and 201 ------------------------------------------------------

namespace {

// The values the dialog may change, kept for Cancel.
struct DisplayCopies {
    std::vector<AdapterInfo> adapters;
    DWORD allScreensSame = 0;
};
// One set for the whole program, which allows for one open display dialog at a time. DisplayInit
// fills it, and OK or Cancel empties it.
DisplayCopies& Copies() {
    static DisplayCopies copies;
    return copies;
}

int CurrentMonitor(HWND dialog) {
    // Dialog 200 has no tabs: the missing control answers 0, the first monitor.
    LRESULT tab = SendDlgItemMessageW(dialog, IdTabs, TCM_GETCURSEL, 0, 0);
    return tab < 0 ? 0 : int(tab);
}

// Goes from the monitor through its adapterIndex to the adapter, and gives null when either index
// is out of range. The application keeps the adapter, so a change through this pointer takes
// effect there at once, also for another monitor with the same adapterIndex.
AdapterInfo* AdapterOf(CZedezScreensaver& app, int monitor) {
    if (monitor < 0 || std::size_t(monitor) >= app.monitors.size()) return nullptr;
    int a = app.monitors[std::size_t(monitor)].adapterIndex;
    if (a < 0 || std::size_t(a) >= app.adapters.size()) return nullptr;
    return app.adapters[std::size_t(a)].get();
}

// A software device may be present without being compatible; HelpText has separate texts for the
// two cases.
bool SoftwareUsable(const AdapterInfo& a) { return a.hasSoftware && a.hasCompatibleSoftware; }

void EnableModeControls(HWND dialog, bool on) {
    for (int id : {IdModeGroup, IdModeLabel, IdModes, IdModeNote}) Enable(dialog, id, on);
}

// Used only for the text of a list entry: the three formats with eight bits per colour show as 32
// and others, such as D3DFMT_R5G6B5, as 16. The choice itself is compared by format.
int ModeBits(D3DFORMAT f) {
    return f == D3DFMT_R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 ? 32 : 16;
}

// Sets the controls that depend on the monitor and leaves the adapter unchanged. It runs on
// opening, after a tab change and after a click on the hardware check box, so nothing shown for
// the previous state may remain. Without an adapter the choices are switched off and the list
// holds just the automatic entry.
void Refresh(HWND dialog, CZedezScreensaver& app) {
    int monitor = CurrentMonitor(dialog);
    AdapterInfo* a = AdapterOf(app, monitor);
    WString name = monitor >= 0 && std::size_t(monitor) < app.monitors.size()
                       ? app.monitors[std::size_t(monitor)].adapterName
                       : WString();
    SetDlgItemTextW(dialog, IdAdapterName, name.c_str());

    // Stays 2212 when no device can be used. Hardware goes before software unless it is disabled:
    // an adapter with both shows 2210, and 2211 once the box is checked.
    UINT rendering = 2212;
    if (a && a->hasCompatibleHal && !a->disableHardware)
        rendering = 2210;
    else if (a && SoftwareUsable(*a))
        rendering = 2211;
    SetDlgItemTextW(dialog, IdRendering, LoadText(rendering).c_str());

    bool halUsable = a && a->hasCompatibleHal;
    Enable(dialog, IdDisableHardware, halUsable);
    CheckDlgButton(dialog, IdDisableHardware,
                   halUsable && a->disableHardware ? BST_CHECKED : BST_UNCHECKED);

    // Without a usable device the dialog shows the "nothing" button as chosen, but leaveBlack
    // keeps its value and is shown again when a device becomes usable.
    bool usable = a && ((a->hasCompatibleHal && !a->disableHardware) || SoftwareUsable(*a));
    CheckRadioButton(dialog, IdShowOnMonitor, IdNothingOnMonitor,
                     usable && !a->leaveBlack ? IdShowOnMonitor : IdNothingOnMonitor);
    for (int id : {IdUsageGroup, IdShowOnMonitor, IdNothingOnMonitor}) Enable(dialog, id, usable);
    // Reads the radio buttons back, so it has to follow CheckRadioButton.
    EnableModeControls(dialog, IsDlgButtonChecked(dialog, IdNothingOnMonitor) != BST_CHECKED);

    SendDlgItemMessageW(dialog, IdModes, CB_RESETCONTENT, 0, 0);
    // The automatic entry goes in first and carries -1, while the modes carry their index in the
    // device's list. ChooseMode relies on both.
    LRESULT automatic = SendDlgItemMessageW(dialog, IdModes, CB_ADDSTRING, 0,
                                            LPARAM(ItemText(dialog, IdAutomatic).c_str()));
    SendDlgItemMessageW(dialog, IdModes, CB_SETITEMDATA, WPARAM(automatic), LPARAM(-1));
    // Remains on the automatic entry when no mode has the preferred size and format, as with a
    // preference of 0 x 0.
    int selected = 0;
    if (a && a->currentDevice < a->devices.size()) {
        const WString pattern = ItemText(dialog, IdModePattern);
        const std::vector<ModeChoice>& modes = a->devices[a->currentDevice].modes;
        for (std::size_t i = 0; i < modes.size(); ++i) {
            const ModeChoice& m = modes[i];
            WString text =
                FormatNumbers(pattern, {int(m.width), int(m.height), ModeBits(m.format)});
            LRESULT item =
                SendDlgItemMessageW(dialog, IdModes, CB_ADDSTRING, 0, LPARAM(text.c_str()));
            SendDlgItemMessageW(dialog, IdModes, CB_SETITEMDATA, WPARAM(item), LPARAM(i));
            if (m.width == a->preferredWidth && m.height == a->preferredHeight &&
                m.format == a->preferredFormat)
                selected = int(item);
        }
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE, so filling the list does not run ChooseMode. A
    // preferred mode that is not in the list is therefore kept until the user picks an entry.
    SendDlgItemMessageW(dialog, IdModes, CB_SETCURSEL, WPARAM(selected), 0);
}

// Picks the number of the help string; the first test that applies decides, so their order
// matters. A disabled hardware device leads to 2207 to 2209 before its compatibility is looked at.
// For example, an enabled but incompatible one beside compatible software passes both software
// tests and gives 2201.
UINT HelpText(const MonitorEntry* monitor, const AdapterInfo* a) {
    if (!a || !monitor || !monitor->monitor) return 2206;
    if (a->hasHal) {
        if (a->disableHardware) {
            if (!a->hasSoftware) return 2209;
            if (!a->hasCompatibleSoftware) return 2208;
            return 2207;
        }
        if (a->hasCompatibleHal) return 2200;
        if (!a->hasSoftware) return 2203;
        if (!a->hasCompatibleSoftware) return 2202;
        return 2201;
    }
    if (!a->hasSoftware) return 2206;
    if (!a->hasCompatibleSoftware) return 2205;
    return 2204;
}

INT_PTR DisplayInit(HWND dialog, CZedezScreensaver& app) {
    const WString title = ItemText(dialog, IdTabTitle);
    for (std::size_t i = 0; i < app.monitors.size(); ++i) {
        // Titles count from 1, so monitor 0 gets the number 1. Dialog 200 has no tab control, and
        // there the insert message has no effect.
        WString text = FormatNumbers(title, {int(i + 1)});
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        // pszText wants a writable pointer, hence data(). The string need only live until the
        // message returns, because the tab control keeps its own copy.
        item.pszText = text.data();
        SendDlgItemMessageW(dialog, IdTabs, TCM_INSERTITEMW, WPARAM(i), LPARAM(&item));
    }
    // The adapters are copied by value before any control can change them; copies of the pointers
    // would follow the edits and leave Cancel nothing to restore.
    DisplayCopies& copies = Copies();
    copies.adapters.clear();
    for (const auto& a : app.adapters) copies.adapters.push_back(*a);
    copies.allScreensSame = app.allScreensSame;
    Refresh(dialog, app);
    // This value belongs to the application and not to one monitor, so it is set once here and not
    // on each tab change.
    CheckDlgButton(dialog, IdReverseOrder, app.allScreensSame ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void ChooseMode(HWND dialog, CZedezScreensaver& app) {
    AdapterInfo* a = AdapterOf(app, CurrentMonitor(dialog));
    if (!a) return;
    LRESULT item = SendDlgItemMessageW(dialog, IdModes, CB_GETCURSEL, 0, 0);
    // A negative answer means that nothing is selected, and the preference stays as it is.
    if (item < 0) return;
    LRESULT data = SendDlgItemMessageW(dialog, IdModes, CB_GETITEMDATA, WPARAM(item), 0);
    const std::vector<ModeChoice>* modes =
        a->currentDevice < a->devices.size() ? &a->devices[a->currentDevice].modes : nullptr;
    // A size of 0 x 0 with D3DFMT_UNKNOWN stands for the automatic choice. An index outside the
    // current device's modes also ends here, so the access below stays within the list.
    if (item == 0 || data < 0 || !modes || std::size_t(data) >= modes->size()) {
        a->preferredWidth = a->preferredHeight = 0;
        a->preferredFormat = D3DFMT_UNKNOWN;
        return;
    }
    const ModeChoice& m = (*modes)[std::size_t(data)];
    a->preferredWidth = m.width;
    a->preferredHeight = m.height;
    a->preferredFormat = m.format;
}

}  // namespace

INT_PTR CALLBACK DisplayDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    CZedezScreensaver* app = App();
    if (!app) return FALSE;
    if (message == WM_INITDIALOG) return DisplayInit(dialog, *app);
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == UINT_PTR(IdTabs) && header->code == TCN_SELCHANGE)
            Refresh(dialog, *app);
        return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    int monitor = CurrentMonitor(dialog);
    AdapterInfo* a = AdapterOf(*app, monitor);
    switch (LOWORD(wParam)) {
        case IdHelp: {
            // CurrentMonitor gives no negative number, so the upper bound is the only test needed.
            const MonitorEntry* m = std::size_t(monitor) < app->monitors.size()
                                        ? &app->monitors[std::size_t(monitor)]
                                        : nullptr;
            WString caption = m ? m->adapterName : WString();
            MessageBoxW(dialog, LoadText(HelpText(m, a)).c_str(), caption.c_str(),
                        MB_ICONINFORMATION);
            return TRUE;
        }
        case IdDisableHardware:
            if (a)
                a->disableHardware = IsDlgButtonChecked(dialog, IdDisableHardware) == BST_CHECKED;
            // Disabling hardware can change the rendering text, whether the monitor is usable and
            // which controls are enabled, so the whole page is filled again.
            Refresh(dialog, *app);
            return TRUE;
        case IdShowOnMonitor:
        case IdNothingOnMonitor: {
            // The radio buttons are not automatic: the one clicked is checked here.
            CheckRadioButton(dialog, IdShowOnMonitor, IdNothingOnMonitor, LOWORD(wParam));
            bool nothing = IsDlgButtonChecked(dialog, IdNothingOnMonitor) == BST_CHECKED;
            // The preferred mode is not touched, so it still applies when the monitor is switched
            // back on.
            if (a) a->leaveBlack = nothing;
            EnableModeControls(dialog, !nothing);
            return TRUE;
        }
        case IdModes:
            // A combo box also sends WM_COMMAND for other events, such as opening its list; only a
            // changed selection counts.
            if (HIWORD(wParam) == CBN_SELCHANGE) ChooseMode(dialog, *app);
            return TRUE;
        case IdReverseOrder:
            app->allScreensSame = IsDlgButtonChecked(dialog, IdReverseOrder) == BST_CHECKED ? 1 : 0;
            return TRUE;
        case IDOK:
            // The adapters already hold the changes, so only the copies are dropped. Storing is
            // left to the OK of the settings dialog.
            Copies() = {};
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL: {
            DisplayCopies& copies = Copies();
            // Assigns into the existing objects, so pointers to the adapters stay valid. The loop
            // ends with the shorter of the two lists.
            for (std::size_t i = 0; i < copies.adapters.size() && i < app->adapters.size(); ++i)
                *app->adapters[i] = copies.adapters[i];
            app->allScreensSame = copies.allScreensSame;
            copies = {};
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
    }
    return FALSE;
}

// ---- sound dialog 2214 ----------------------------------------------------------------

INT_PTR CALLBACK SoundDialogForwarder(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    CZedezScreensaver* app = App();
    return app ? app->SoundDialogProc(dialog, message, wParam, lParam) : FALSE;
}

INT_PTR RunSoundDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SoundValues& values = DialogSoundValues();
        ReadSoundValues(values);
        SendDlgItemMessageW(dialog, IdVolume, TBM_SETTICFREQ, 10, 0);
        // The range is set before the position, because a trackbar limits the position to its
        // current range.
        SendDlgItemMessageW(dialog, IdVolume, TBM_SETRANGE, FALSE, MAKELONG(0, 100));
        // Position 0 is at the top, so the volume is reversed: 80 is shown at position 20, and OK
        // turns 20 back into 80.
        SendDlgItemMessageW(dialog, IdVolume, TBM_SETPOS, TRUE, LPARAM(100 - values.volume));
        CheckDlgButton(dialog, IdMute, values.mute ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDOK: {
            // Only the values the dialog shows are written: the balance has no control here
            // and keeps its stored value.
            LRESULT position = SendDlgItemMessageW(dialog, IdVolume, TBM_GETPOS, 0, 0);
            // The clamp keeps the subtraction between 0 and 100, so it cannot wrap round in the
            // unsigned DWORD.
            DWORD volume = DWORD(100 - std::clamp<LRESULT>(position, 0, 100));
            DWORD mute = IsDlgButtonChecked(dialog, IdMute) == BST_CHECKED ? 1 : 0;
            WriteSoundVolume(volume);
            WriteMuteSound(mute);
            // Keeps the shared values equal to those just written.
            DialogSoundValues().volume = volume;
            DialogSoundValues().mute = mute;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        // Moving the trackbar or clicking mute writes nothing, so there is nothing to undo.
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
    }
    return FALSE;
}

// ---- website ----------------------------------------------------------------------------

bool OpenUrlInBrowser(const WString& address) {
    if (address.empty()) return false;
    WString line = platform::process::JoinCommandLine({u"xdg-open", address});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may modify the command line, so it gets the string's own writable buffer.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    // Closing the handles does not end the process. Nothing waits for it either, so true means
    // that the opener was started, not that a page was shown.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

WString FormatNumbers(const WString& pattern, std::initializer_list<int> numbers) {
    WString out;
    auto next = numbers.begin();
    // With the number 50, "%d%%" gives "50%": the first pair takes the number, the second becomes
    // a single sign. With just 800, "%d x %d" gives "800 x %d". Numbers left over are ignored.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (pattern[i + 1] == u'd' && next != numbers.end()) {
                out += platform::Utf8ToUtf16(std::to_string(*next++));
                ++i;
                continue;
            }
        }
        // Also reached by a "%" at the very end or before another letter; only the sign is copied
        // here, and the letter follows in the next round.
        out += pattern[i];
    }
    return out;
}
