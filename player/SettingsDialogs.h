// The settings dialogs: 106 (picture position, antialiasing, the display and sound dialogs,
// the website), the display dialogs 200 (one adapter) and 201 (a tab per monitor), the sound
// dialog 2214, and the website button's launch of the desktop's URL opener.
#pragma once

#include <string>

#include "platform/win32/types.h"
#include "platform/win32/wstring.h"

constexpr int DisplayDialog = 200;
constexpr int DisplayDialogMonitors = 201;
constexpr int SoundDialog = 2214;

INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DisplayDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Dialog 2214's procedure: it hands every message to the application's SoundDialogProc.
INT_PTR CALLBACK SoundDialogForwarder(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The sound dialog itself: volume (the top of the trackbar is loudest) and mute.
INT_PTR RunSoundDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Opens the address with the desktop's URL opener ("xdg-open"), as one argument of its own;
// no command is ever taken from the settings. False when it cannot be started.
bool OpenUrlInBrowser(const WString& address);

// `pattern` with each "%d" replaced by the next number, in order; "%%" gives "%". Other text,
// and "%d" beyond the numbers given, stays as it is.
WString FormatNumbers(const WString& pattern, std::initializer_list<int> numbers);
