// The player's dialogs run headless: small dialog procedures written the way the settings,
// display and sound dialogs address their controls, driven through user input.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <string>

#include "platform/win32/dialog.h"
#include "platform/win32/display.h"
#include "tests/platform/win32/dialog/dialog_templates.h"

using namespace platform::dialog;

namespace {

// Replaces each %d of a pattern with the next number.
WString Format(const WString& pattern, std::initializer_list<int> numbers) {
    // Scans left to right and never rescans what it inserted. With {640, 480, 32}, a pattern "%d
    // by %d, %d bit color" gives "640 by 480, 32 bit color". A %d left over once the numbers run
    // out is copied as it stands, and surplus numbers are ignored.
    WString out;
    auto next = numbers.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The length test comes before the look at the next character, so a '%' at the very end is
        // copied as plain text.
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u'd' &&
            next != numbers.end()) {
            out += platform::Utf8ToUtf16(std::to_string(*next++));
            // Steps over the 'd'; the loop's own increment steps over the '%'.
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Reads at most 127 characters, since the buffer also holds the terminator. For an id that is not
// in the dialog the result is an empty string, because GetDlgItemTextW then empties the buffer.
WString ItemText(HWND dialog, int id) {
    WCHAR buffer[128];
    GetDlgItemTextW(dialog, id, buffer, 128);
    return buffer;
}

// A control that cannot be read fails the test with its id but does not stop it; the caller goes
// on with whatever state was filled in so far.
ControlState StateOf(HWND dialog, int id) {
    ControlState s;
    EXPECT_TRUE(ReadControlState(GetDlgItem(dialog, id), &s)) << id;
    return s;
}

// What the dialogs edit, in place of the player's settings.
struct Monitor {
    WString adapterName;
    // True selects radio button 2008 instead of 2007 and disables 2009, 2010, 2011 and 2013.
    bool leaveBlack = false;
    // Width and height pairs. The position in this list is what the combo box 2011 keeps as item
    // data, so the list must not be reordered while the display dialog is open.
    std::vector<std::pair<int, int>> modes;
    // 0 by 0 stands for the automatic mode: it matches no listed mode, so the first item of the
    // combo box gets selected.
    int preferredWidth = 0, preferredHeight = 0;
};
struct Settings {
    // Both are item indexes of combo boxes, 1023 and 1024 in the settings dialog, and must stay in
    // step with the order in which SettingsProc adds the items.
    int picturePosition = 2, antialiasing = 0;
    // The starting balance is not 0, so the 0 that the sound dialog stores on OK can be told from
    // an untouched value.
    int volume = 100, balance = 50, mute = 0;
    bool allScreensSame = false;
    std::vector<Monitor> monitors;
    // Filled by the dialog procedures in the order things happen; the tests compare it as a whole,
    // so an added or moved entry breaks them.
    std::vector<std::string> log;
};
// The dialog procedures are plain functions without captures, so they reach the model through this
// pointer. The fixture sets it in SetUp, and it must point to a living model before a procedure
// that uses it runs.
Settings* settings = nullptr;

// The sound dialog: the volume is 100 at the top of the trackbar.
INT_PTR SoundProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The trackbar counts from the top, so position and volume are mirrored: volume 100 is
    // position 0, and position 35 is volume 65. The model changes on OK alone, which is why Cancel
    // needs nothing undone.
    switch (msg) {
        case WM_INITDIALOG:
            for (int id : {1021, 1002}) {  // 1002 is not in the dialog and answers nothing
                SendDlgItemMessageW(dialog, id, TBM_SETTICFREQ, 10, 0);
                // The range goes in before the position, because a trackbar holds its position
                // within the current range. MAKELONG puts the minimum, 0, in the low word and the
                // maximum, 100, in the high word.
                SendDlgItemMessageW(dialog, id, TBM_SETRANGE, FALSE, MAKELONG(0, 100));
                SendDlgItemMessageW(dialog, id, TBM_SETPOS, TRUE, 100 - settings->volume);
            }
            CheckDlgButton(dialog, 1022, settings->mute ? BST_CHECKED : BST_UNCHECKED);
            return TRUE;
        case WM_VSCROLL:
            // The low word is the scroll code and the high word the thumb position. A move to 30
            // logs "vscroll 4 30 from 1021" for the thumb position and then "vscroll 8 0 from
            // 1021" for the end of the scroll.
            settings->log.push_back(
                "vscroll " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)) +
                (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, 1021) ? " from 1021" : ""));
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                settings->volume = 100 - int(SendDlgItemMessageW(dialog, 1021, TBM_GETPOS, 0, 0));
                // Control 1002 does not exist, so this stores 0 whatever the balance was before.
                settings->balance = int(SendDlgItemMessageW(dialog, 1002, TBM_GETPOS, 0, 0));
                settings->mute = int(IsDlgButtonChecked(dialog, 1022));
                EndDialog(dialog, IDOK);
            } else if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
            }
            return TRUE;
    }
    return FALSE;
}

// The display dialog with one tab per monitor.
void Refresh(HWND dialog) {
    // Tabs are inserted in the order of the monitors, so the tab index is also the monitor index.
    // It is used unchecked: the tabs must be in place before the first call.
    int current = int(SendDlgItemMessageW(dialog, 2000, TCM_GETCURSEL, 0, 0));
    Monitor& m = settings->monitors[std::size_t(current)];
    SetDlgItemTextW(dialog, 2002, m.adapterName.c_str());
    CheckRadioButton(dialog, 2007, 2008, m.leaveBlack ? 2008 : 2007);
    // A monitor that stays black has no mode to choose, so the mode controls go grey with it. The
    // loop runs on each refresh because the next tab may need them enabled again.
    for (int id : {2009, 2010, 2011, 2013}) EnableWindow(GetDlgItem(dialog, id), !m.leaveBlack);
    // Empties the list first; otherwise the modes of the previously shown monitor would stay in
    // front of the new ones.
    SendDlgItemMessageW(dialog, 2011, CB_RESETCONTENT, 0, 0);
    // The labels 2012 and 2016 serve as text storage: one holds the name of the automatic choice,
    // the other the pattern for a mode.
    WString automatic = ItemText(dialog, 2012);
    WString pattern = ItemText(dialog, 2016);
    LRESULT index = SendDlgItemMessageW(dialog, 2011, CB_ADDSTRING, 0,
                                        reinterpret_cast<LPARAM>(automatic.c_str()));
    // The value -1 marks the automatic item; each mode gets its index in m.modes. With the
    // automatic item first, item 2 carries 1, and the handler of 2011 need not know about that
    // shift.
    SendDlgItemMessageW(dialog, 2011, CB_SETITEMDATA, WPARAM(index), -1);
    // Stays on the automatic item unless a mode equals the preferred size. For 1024 by 768 in the
    // first test monitor the match is modes[1], which is item 2.
    int selected = 0;
    for (std::size_t i = 0; i < m.modes.size(); ++i) {
        WString text = Format(pattern, {m.modes[i].first, m.modes[i].second, 32});
        index = SendDlgItemMessageW(dialog, 2011, CB_ADDSTRING, 0,
                                    reinterpret_cast<LPARAM>(text.c_str()));
        SendDlgItemMessageW(dialog, 2011, CB_SETITEMDATA, WPARAM(index), LPARAM(i));
        if (m.modes[i] == std::pair(m.preferredWidth, m.preferredHeight)) selected = int(index);
    }
    SendDlgItemMessageW(dialog, 2011, CB_SETCURSEL, WPARAM(selected), 0);
}

// Unlike the sound dialog, this one writes each change into the model at once, to the monitor
// whose tab is selected. OK and Cancel differ in the returned id, not in what is kept.
INT_PTR DisplayProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG: {
            WString pattern = ItemText(dialog, 2001);
            for (std::size_t i = 0; i < settings->monitors.size(); ++i) {
                // A named string, since pszText wants a writable pointer that stays valid during
                // the send. Numbers shown to the user start at 1, so index 0 becomes "Monitor 1".
                WString title = Format(pattern, {int(i + 1)});
                TCITEMW item{};
                item.mask = TCIF_TEXT;
                item.pszText = title.data();
                SendDlgItemMessageW(dialog, 2000, TCM_INSERTITEMW, i,
                                    reinterpret_cast<LPARAM>(&item));
            }
            // Must follow the loop: Refresh asks for the selected tab, and there is none until the
            // first one is inserted.
            Refresh(dialog);
            CheckDlgButton(dialog, 2015, settings->allScreensSame ? BST_CHECKED : BST_UNCHECKED);
            return TRUE;
        }
        case WM_NOTIFY: {
            auto* note = reinterpret_cast<NMHDR*>(lParam);
            // The cast to int matters: the tab codes are negative numbers kept in an unsigned
            // field, and the expected log is built with the same cast.
            settings->log.push_back("notify " + std::to_string(note->idFrom) + " " +
                                    std::to_string(int(note->code)));
            // On TCN_SELCHANGING the old tab is still the selected one, so a refresh there would
            // show the monitor being left. TCN_SELCHANGE comes once the new index can be read.
            if (note->code == TCN_SELCHANGE) Refresh(dialog);
            return TRUE;
        }
        case WM_COMMAND: {
            int current = int(SendDlgItemMessageW(dialog, 2000, TCM_GETCURSEL, 0, 0));
            Monitor& m = settings->monitors[std::size_t(current)];
            switch (LOWORD(wParam)) {
                case 2007:
                case 2008:
                    // Reads the button state instead of the command id. This relies on the radio
                    // group having already moved its mark by the time the command arrives.
                    m.leaveBlack = IsDlgButtonChecked(dialog, 2008) == BST_CHECKED;
                    for (int id : {2009, 2010, 2011, 2013})
                        EnableWindow(GetDlgItem(dialog, id), !m.leaveBlack);
                    break;
                case 2011:
                    // A combo box sends other notifications under the same id, so the high word
                    // has to be checked before the selection is taken as a user's choice.
                    if (HIWORD(wParam) == CBN_SELCHANGE) {
                        LRESULT sel = SendDlgItemMessageW(dialog, 2011, CB_GETCURSEL, 0, 0);
                        // Translates the item back through its data. Item 3 carries 2, so
                        // modes[2], 1920 by 1080, becomes the preferred size; the automatic item
                        // carries -1 and stores 0 by 0.
                        LRESULT data =
                            SendDlgItemMessageW(dialog, 2011, CB_GETITEMDATA, WPARAM(sel), 0);
                        m.preferredWidth = data < 0 ? 0 : m.modes[std::size_t(data)].first;
                        m.preferredHeight = data < 0 ? 0 : m.modes[std::size_t(data)].second;
                    }
                    break;
                case 2015:
                    settings->allScreensSame = IsDlgButtonChecked(dialog, 2015) == BST_CHECKED;
                    break;
                case IDOK:
                case IDCANCEL:
                    EndDialog(dialog, LOWORD(wParam));
                    break;
            }
            return TRUE;
        }
    }
    return FALSE;
}

// The settings dialog opens the other two.
INT_PTR SettingsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Opens the sound and display dialogs from within its own WM_COMMAND handling, so it is
    // re-entered in the middle of a click. Its own two values reach the model on OK, while what
    // the nested dialogs stored stays even if this one is cancelled.
    switch (msg) {
        case WM_INITDIALOG:
            SetWindowTextW(dialog, u"Lumen Reel");
            // The items have to be there before CB_SETCURSEL below: an index past the end of the
            // list leaves nothing selected.
            for (const char16_t* item : {u"Stretch", u"Fit", u"Fill"}) {
                SendDlgItemMessageW(dialog, 1023, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
            }
            for (const char16_t* item : {u"Off", u"2xAA", u"4xAA"}) {
                SendDlgItemMessageW(dialog, 1024, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
            }
            SetDlgItemTextW(dialog, 1028, u"Information text");
            SendDlgItemMessageW(dialog, 1023, CB_SETCURSEL, WPARAM(settings->picturePosition), 0);
            SendDlgItemMessageW(dialog, 1024, CB_SETCURSEL, WPARAM(settings->antialiasing), 0);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    settings->picturePosition =
                        int(SendDlgItemMessageW(dialog, 1023, CB_GETCURSEL, 0, 0));
                    settings->antialiasing =
                        int(SendDlgItemMessageW(dialog, 1024, CB_GETCURSEL, 0, 0));
                    EndDialog(dialog, IDOK);
                    break;
                case IDCANCEL:
                    EndDialog(dialog, IDCANCEL);
                    break;
                case 1006:
                    // DialogBoxParamW returns after the nested dialog has ended, so this entry
                    // lands behind those the nested dialog logged itself. The number is its
                    // result, 1 for IDOK.
                    settings->log.push_back(
                        "display " + std::to_string(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(201),
                                                                    dialog, DisplayProc, 0)));
                    break;
                case 1007:
                    settings->log.push_back(
                        "sound " + std::to_string(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(2214),
                                                                  dialog, SoundProc, 0)));
                    break;
            }
            return TRUE;
    }
    return FALSE;
}

// Plays the user for modal dialogs. DialogBoxParamW blocks the test body, so a test queues one
// step per expected dialog beforehand, and the shown hook runs the next step each time a dialog
// appears. A step has to end its dialog, or the call does not return.
class HeadlessDialog : public ::testing::Test {
protected:
    void SetUp() override {
        dialog_test::InstallTemplates();
        settings = &model;
        // The two monitors cover both branches of the display dialog: one with a preferred mode
        // from its list, one left black with no preferred mode.
        model.monitors = {
            {u"Adapter One", false, {{640, 480}, {1024, 768}, {1920, 1080}}, 1024, 768},
            {u"Adapter Two", true, {{800, 600}}, 0, 0}};
        SetShownHookForTesting([this](HWND dialog) {
            ASSERT_FALSE(steps.empty()) << "a dialog opened that the test did not expect";
            // Taken off the queue before it runs, because a step may click a button that opens
            // another dialog. The hook is then entered again inside this step and must find the
            // following step at the front.
            auto step = std::move(steps.front());
            steps.pop_front();
            step(dialog);
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it must be gone before the fixture is.
        SetShownHookForTesting(nullptr);
        // A step still queued means that an expected dialog never opened.
        EXPECT_TRUE(steps.empty());
    }

    Settings model;
    // In the order in which the dialogs open, which for nested dialogs differs from the order in
    // which they close.
    std::deque<std::function<void(HWND)>> steps;
};

// The first step spans the whole test: its click on 1007 runs the sound step, and its click on
// 1006 runs the display step, each to the end before Click returns. Reordering those clicks means
// reordering the queued steps too.
TEST_F(HeadlessDialog, SettingsDialogRunsItsSoundAndDisplayDialogs) {
    // Filled by the first step and read by the second to look at the owner; after the run it
    // serves to check that the window is gone.
    HWND settingsWindow = nullptr;
    steps.push_back([&](HWND dialog) {
        settingsWindow = dialog;
        WCHAR caption[64];
        GetWindowTextW(dialog, caption, 64);
        EXPECT_EQ(WString(caption), u"Lumen Reel");
        EXPECT_TRUE(IsWindowVisible(dialog));
        EXPECT_EQ(StateOf(dialog, 1023).items, (std::vector<WString>{u"Stretch", u"Fit", u"Fill"}));
        EXPECT_EQ(StateOf(dialog, 1023).selection, 2);
        EXPECT_EQ(ItemText(dialog, 1023), u"Fill");  // a drop-down list's text is its selection
        EXPECT_EQ(ItemText(dialog, 1028), u"Information text");

        EXPECT_TRUE(ChooseItem(GetDlgItem(dialog, 1024), 1));   // "2xAA"
        EXPECT_FALSE(ChooseItem(GetDlgItem(dialog, 1024), 3));  // no such item
        EXPECT_TRUE(Click(GetDlgItem(dialog, 1007)));
        EXPECT_TRUE(IsWindowEnabled(dialog));  // enabled again once the sound dialog is gone
        EXPECT_TRUE(Click(GetDlgItem(dialog, 1006)));
        EXPECT_TRUE(Click(GetDlgItem(dialog, IDOK)));
    });
    steps.push_back([&](HWND sound) {  // the sound dialog, over the settings dialog
        EXPECT_FALSE(IsWindowEnabled(settingsWindow));
        EXPECT_FALSE(
            Click(GetDlgItem(settingsWindow, IDOK)));  // the owner takes no input meanwhile
        ControlState volume = StateOf(sound, 1021);
        EXPECT_EQ(volume.rangeMax, 100);
        EXPECT_EQ(volume.tickFrequency, 10);
        EXPECT_EQ(volume.position, 0);  // full volume at the top
        EXPECT_TRUE(MoveTrackbar(GetDlgItem(sound, 1021), 30));
        // Asks for 250 but logs "vscroll 4 100", the position after clamping.
        EXPECT_TRUE(MoveTrackbar(GetDlgItem(sound, 1021), 250));  // the thumb stops at the end
        EXPECT_EQ(StateOf(sound, 1021).position, 100);
        // The last move before OK decides the stored volume: 100 - 35 = 65.
        EXPECT_TRUE(MoveTrackbar(GetDlgItem(sound, 1021), 35));
        EXPECT_TRUE(Click(GetDlgItem(sound, 1022)));
        EXPECT_EQ(StateOf(sound, 1022).check, BST_CHECKED);
        EXPECT_TRUE(Click(GetDlgItem(sound, IDOK)));
    });
    steps.push_back([&](HWND display) {
        ControlState tabs = StateOf(display, 2000);
        EXPECT_EQ(tabs.items, (std::vector<WString>{u"Monitor 1", u"Monitor 2"}));
        EXPECT_EQ(tabs.selection, 0);
        EXPECT_EQ(ItemText(display, 2002), u"Adapter One");
        ControlState modes = StateOf(display, 2011);
        EXPECT_EQ(modes.items, (std::vector<WString>{u"Automatic", u"640 by 480, 32 bit color",
                                                     u"1024 by 768, 32 bit color",
                                                     u"1920 by 1080, 32 bit color"}));
        EXPECT_EQ(modes.itemData, (std::vector<LPARAM>{-1, 0, 1, 2}));
        EXPECT_EQ(modes.selection, 2);
        EXPECT_EQ(IsDlgButtonChecked(display, 2007), BST_CHECKED);

        // Done while the first tab is selected, so it changes monitors[0]. Choosing the tab first
        // would put the mode on the other monitor.
        EXPECT_TRUE(ChooseItem(GetDlgItem(display, 2011), 3));
        EXPECT_TRUE(ChooseTab(GetDlgItem(display, 2000), 1));
        EXPECT_EQ(ItemText(display, 2002), u"Adapter Two");
        EXPECT_EQ(IsDlgButtonChecked(display, 2008), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(display, 2007), BST_UNCHECKED);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(display, 2011)));
        EXPECT_FALSE(
            ChooseItem(GetDlgItem(display, 2011), 1));  // disabled: the user cannot reach it
        // Also clears leaveBlack of the second monitor through the command handler, which is what
        // enables the combo box again.
        EXPECT_TRUE(Click(GetDlgItem(display, 2007)));  // the radio group follows the click
        EXPECT_EQ(IsDlgButtonChecked(display, 2008), BST_UNCHECKED);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(display, 2011)));
        EXPECT_FALSE(Click(GetDlgItem(display, 2012)));  // hidden
        EXPECT_TRUE(Click(GetDlgItem(display, 2015)));
        EXPECT_TRUE(Click(GetDlgItem(display, IDOK)));
    });

    model.picturePosition = 2;
    model.volume = 100;
    model.mute = 0;
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(106), nullptr, SettingsProc, 0), IDOK);
    EXPECT_FALSE(IsWindow(settingsWindow));

    EXPECT_EQ(model.picturePosition, 2);
    EXPECT_EQ(model.antialiasing, 1);
    EXPECT_EQ(model.volume, 65);
    EXPECT_EQ(model.balance, 0);  // the missing control answers 0
    EXPECT_EQ(model.mute, 1);
    EXPECT_EQ(model.monitors[0].preferredWidth, 1920);
    EXPECT_EQ(model.monitors[0].preferredHeight, 1080);
    EXPECT_FALSE(model.monitors[1].leaveBlack);
    EXPECT_TRUE(model.allScreensSame);
    const std::string changing = "notify 2000 " + std::to_string(int(TCN_SELCHANGING));
    const std::string changed = "notify 2000 " + std::to_string(int(TCN_SELCHANGE));
    // Three trackbar moves give two entries each, then the sound dialog's result follows. The tab
    // change gives its two notifications, and the display dialog's result closes the list. Refused
    // input, such as the click on the disabled owner, leaves no entry.
    EXPECT_EQ(model.log,
              (std::vector<std::string>{"vscroll 4 30 from 1021", "vscroll 8 0 from 1021",
                                        "vscroll 4 100 from 1021", "vscroll 8 0 from 1021",
                                        "vscroll 4 35 from 1021", "vscroll 8 0 from 1021",
                                        "sound 1", changing, changed, "display 1"}));
}

TEST_F(HeadlessDialog, ClosingTheWindowIsCancel) {
    steps.push_back([](HWND sound) {
        // On OK this would store volume 10, so the unchanged 40 below shows that closing took the
        // Cancel path.
        EXPECT_TRUE(MoveTrackbar(GetDlgItem(sound, 1021), 90));
        EXPECT_TRUE(RequestClose(sound));
    });
    model.volume = 40;
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(2214), nullptr, SoundProc, 0), IDCANCEL);
    EXPECT_EQ(model.volume, 40);

    // A disabled Cancel button keeps the dialog open.
    steps.push_back([](HWND sound) {
        // Closing goes through the Cancel button, so disabling the button blocks it. The step then
        // has to end the dialog with OK, or the modal call would not return.
        EnableWindow(GetDlgItem(sound, IDCANCEL), FALSE);
        RequestClose(sound);
        EXPECT_TRUE(IsWindowVisible(sound));
        Click(GetDlgItem(sound, IDOK));
    });
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(2214), nullptr, SoundProc, 0), IDOK);
}

// Returns the start parameter as the dialog's result, so a caller can tell whether the procedure
// ran: passing 42 gives 42, while a dialog that could not be created gives -1.
INT_PTR EndsAtOnce(HWND dialog, UINT msg, WPARAM, LPARAM lParam) {
    if (msg == WM_INITDIALOG) EndDialog(dialog, lParam);
    return msg == WM_INITDIALOG;
}

// No steps are queued, so the hook itself would fail the test if one of these dialogs were shown.
TEST_F(HeadlessDialog, MissingTemplatesAndEarlyEnds) {
    // A template the resources do not hold: -1 at once, nothing shown.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(109), nullptr, EndsAtOnce, 5), -1);
    // Ended in WM_INITDIALOG: never shown, the result comes back.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(2214), nullptr, EndsAtOnce, 42), 42);
    EXPECT_FALSE(EndDialog(nullptr, 1));

    // A template that is not in the text form.
    const char garbage[] = "not a dialog";
    // A resource of type 5, the Win32 number for dialogs, with id 300. The size leaves out the
    // terminating null of the literal, so the data is the bare text.
    std::vector<platform::resources::PackItem> items{
        {platform::resources::ResourceKey::Number(5), platform::resources::ResourceKey::Number(300),
         std::vector<BYTE>(garbage, garbage + sizeof garbage - 1)}};
    std::vector<BYTE> pack = platform::resources::WritePack(items);
    platform::resources::SetProgramPackForTesting(pack.data(), pack.size());
    // The failure must also be reported: the message on stderr has to name the dialog by its
    // number.
    testing::internal::CaptureStderr();
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(300), nullptr, EndsAtOnce, 1), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("dialog 300"), std::string::npos);
}

TEST_F(HeadlessDialog, LaysOutInDialogUnits) {
    steps.push_back([](HWND sound) {
        // 4 horizontal and 8 vertical units are the base units of the 8-point dialog font, 6 and 13
        // pixels.
        RECT client;
        // Pixels are units times 6/4 across and 13/8 down, rounded to the nearest. A width of 134
        // units gives 201, and a height of 107 units gives 173.875, hence 174.
        GetClientRect(sound, &client);
        EXPECT_EQ(client.right, 201);
        EXPECT_EQ(client.bottom, 174);
        RECT ok;
        GetWindowRect(GetDlgItem(sound, IDOK), &ok);
        // GetWindowRect answers in screen coordinates. The RECT is passed as its two corner
        // points, so the count is 2, and the result no longer depends on where the dialog was
        // placed.
        MapWindowPoints(nullptr, sound, reinterpret_cast<POINT*>(&ok), 2);
        EXPECT_EQ((std::array{ok.left, ok.top, ok.right, ok.bottom}),
                  (std::array<LONG, 4>{116, 15, 191, 38}));
        // Centred on the work area of the one simulated 1920x1080 monitor.
        RECT outer;
        GetWindowRect(sound, &outer);
        // A tolerance of one pixel, since a window of odd size cannot be centred exactly.
        EXPECT_NEAR((outer.left + outer.right) / 2.0, 960, 1);
        EXPECT_NEAR((outer.top + outer.bottom) / 2.0, 540, 1);
        Click(GetDlgItem(sound, IDCANCEL));
    });
    DialogBoxParamW(nullptr, MAKEINTRESOURCEW(2214), nullptr, SoundProc, 0);
}

TEST_F(HeadlessDialog, ControlsAnswerAsTheCommonControlsDo) {
    steps.push_back([](HWND dialog) {
        HWND combo = GetDlgItem(dialog, 1023);
        EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
        // A stored value outside the list leaves no selection.
        EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 3, 0), CB_ERR);
        // The failed call is not without effect: it clears the selection of item 2 that was there
        // before.
        EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
        EXPECT_EQ(GetWindowTextLengthW(combo), 0);
        EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 7, 0), CB_ERR);
        EXPECT_EQ(SendMessageW(combo, CB_SETITEMDATA, 7, 1), CB_ERR);
        EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 1, 0), 3);
        // CB_GETLBTEXT takes no buffer size, so the buffer must be large enough beforehand: "Fit"
        // needs three characters and the terminator.
        WCHAR text[8];
        EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text)), 3);
        EXPECT_EQ(WString(text), u"Fit");
        EXPECT_EQ(SendMessageW(combo, CB_RESETCONTENT, 0, 0), CB_OKAY);
        EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);

        // Push buttons have no check state; a missing control answers 0 to everything.
        EXPECT_FALSE(CheckDlgButton(dialog, 999, BST_CHECKED));
        CheckDlgButton(dialog, IDOK, BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDOK), BST_UNCHECKED);
        EXPECT_EQ(SendDlgItemMessageW(dialog, 999, CB_GETCOUNT, 0, 0), 0);
        WCHAR missing[4] = u"xyz";
        EXPECT_EQ(GetDlgItemTextW(dialog, 999, missing, 4), 0u);
        EXPECT_EQ(missing[0], 0);
        EXPECT_FALSE(SetDlgItemTextW(dialog, 999, u"x"));
        WCHAR shortBuffer[5];
        // The size counts the terminator, so five places hold four characters of "Information
        // text".
        EXPECT_EQ(GetDlgItemTextW(dialog, 1028, shortBuffer, 5), 4u);
        EXPECT_EQ(WString(shortBuffer), u"Info");
        // Hidden controls and group boxes take no clicks; a shown control can be hidden.
        ShowWindow(GetDlgItem(dialog, 1017), SW_HIDE);
        EXPECT_FALSE(Click(GetDlgItem(dialog, 1017)));
        EXPECT_FALSE(ChooseTab(GetDlgItem(dialog, 1023), 0));  // not a tab control
        // Ends with Cancel on purpose of the model: the combo box is empty by now, and OK would
        // store its CB_ERR as the picture position.
        Click(GetDlgItem(dialog, IDCANCEL));
    });
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(106), nullptr, SettingsProc, 0), IDCANCEL);
}

INT_PTR VetoesTabs(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        auto insert = [dialog](WPARAM at, WString name) {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = name.data();
            SendDlgItemMessageW(dialog, 2000, TCM_INSERTITEMW, at, reinterpret_cast<LPARAM>(&item));
        };
        // B goes in first, A is put before it, and C asks for place 5 of a list of two, giving A,
        // B, C. The selection stays with B, whose index moves from 0 to 1.
        insert(0, u"B");
        insert(0, u"A");
        insert(5, u"C");  // past the end: appended
        return TRUE;
    }
    // The answer travels through DWLP_MSGRESULT, because returning TRUE says just that the message
    // was handled. A value of 1 refuses the change and 0 allows it; the old tab is still selected
    // here, so the query tells which tab is being left.
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == TCN_SELCHANGING) {
        // Leaving tab 0 is refused.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT,
                          SendDlgItemMessageW(dialog, 2000, TCM_GETCURSEL, 0, 0) == 0);
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(dialog, IDOK);
    return FALSE;
}

TEST_F(HeadlessDialog, TabSelectionAndVeto) {
    steps.push_back([](HWND dialog) {
        HWND tab = GetDlgItem(dialog, 2000);
        ControlState s = StateOf(dialog, 2000);
        EXPECT_EQ(s.items, (std::vector<WString>{u"A", u"B", u"C"}));
        EXPECT_EQ(s.selection, 1);  // the first tab inserted stays selected as others go before it
        EXPECT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 3);
        // TCM_SETCURSEL answers with the previous index, here 1. A selection set by the program
        // does not ask the dialog, so the later step from tab 0 back to 1 gets past the veto that
        // stops ChooseTab.
        EXPECT_EQ(SendMessageW(tab, TCM_SETCURSEL, 0, 0), 1);
        EXPECT_FALSE(ChooseTab(tab, 2));  // vetoed
        EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
        SendMessageW(tab, TCM_SETCURSEL, 1, 0);
        EXPECT_TRUE(ChooseTab(tab, 2));
        EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 2);
        EXPECT_FALSE(ChooseTab(tab, 3));
        Click(GetDlgItem(dialog, IDOK));
    });
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(201), nullptr, VetoesTabs, 0), IDOK);
}

TEST_F(HeadlessDialog, TemplatesComeFromTheProgramsOwnResources) {
    // The test binary carries the templates in its pack, built from a manifest.
    platform::resources::SetProgramPackForTesting(nullptr, 0);
    // SoundProc serves all four templates, since messages to controls a dialog lacks go
    // unanswered. One step is queued per pass and used up by that pass's dialog; closing it must
    // come back as Cancel.
    for (int id : {106, 200, 201, 2214}) {
        steps.push_back([](HWND dialog) { RequestClose(dialog); });
        EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(id), nullptr, SoundProc, 0), IDCANCEL)
            << id;
    }
}

TEST(HeadlessMessageBox, IsRecordedAndAnswered) {
    // Taking the records also empties the list, which drops boxes left by earlier tests and keeps
    // the count below exact.
    TakeMessageBoxesForTesting();
    EXPECT_EQ(MessageBoxW(nullptr, u"Something failed.", u"Lumen Reel", MB_ICONERROR), IDOK);
    // The answer stays set for the boxes that follow. It is used for the next one, whose type 1 is
    // MB_OKCANCEL and so has a Cancel button, and not for the MB_OK box after it.
    SetMessageBoxAnswerForTesting(IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", nullptr, MB_ICONINFORMATION | 1), IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"Only OK", nullptr, MB_OK),
              IDOK);  // the answer is not one of its buttons
    // Resets the shared answer, so that Cancel does not carry over into later tests.
    SetMessageBoxAnswerForTesting(0);
    std::vector<MessageBoxRecord> boxes = TakeMessageBoxesForTesting();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, u"Something failed.");
    EXPECT_EQ(boxes[0].caption, u"Lumen Reel");
    EXPECT_EQ(boxes[0].type, MB_ICONERROR);
    // A null caption is recorded as "Error", the title Win32 gives a message box without one.
    EXPECT_EQ(boxes[1].caption, u"Error");
    EXPECT_TRUE(TakeMessageBoxesForTesting().empty());
}

}  // namespace
