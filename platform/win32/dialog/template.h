// Dialog templates in our text form, as stored in RT_DIALOG resources (UTF-8):
//
//   # comment
//   dialog 106 0 0 241 224                       id, position and size in dialog units
//   caption "Settings"
//   font 8 "MS Shell Dlg"
//   style modalframe center caption sysmenu
//   defpushbutton 1 184 9 50 14 "OK"
//   droplist 1023 97 20 54 12
//   ltext - 31 20 60 12 "Picture position:"      "-" is a control without an id (-1)
//   trackbar 1021 25 12 29 82 vertical both autoticks
//
// Control lines are `kind id x y width height ["text"] [flag ...]`. Kinds: defpushbutton,
// pushbutton, checkbox, radiobutton, groupbox, ltext, ctext, rtext, droplist, trackbar,
// tabcontrol. Flags: hidden, disabled, group, tabstop, notabstop, noprefix, vertical, both,
// autoticks. Texts take the escapes \" \\ and \n. Controls are listed in creation order,
// the first one on top.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/wstring.h"

namespace platform::dialog {

struct ControlTemplate {
    WString className;  // one of the window classes of dialog.h
    DWORD style = 0;    // WS_CHILD and WS_VISIBLE included unless hidden
    DWORD exStyle = 0;
    int id = -1;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    WString text;
};

struct DialogTemplate {
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    WString caption;
    int pointSize = 8;
    WString faceName = u"MS Shell Dlg";
    std::vector<ControlTemplate> controls;
};

// Parses one template; false with "line N: reason" in *error at the first fault.
bool ParseDialogTemplate(std::string_view text, DialogTemplate* out, std::string* error);

}  // namespace platform::dialog
