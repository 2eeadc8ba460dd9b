// Starting programs: CreateProcessW splits its command line into an argument vector by the
// Windows rules and starts the program directly (posix_spawn), never through a shell, so no
// text of the line is interpreted beyond the split.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/win32/types.h"
#include "platform/win32/wstring.h"

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

struct SECURITY_ATTRIBUTES;

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD STILL_ACTIVE = 259;

// The program is `applicationName` when given, else the first argument of `commandLine`.
// A program named without a folder is searched in PATH; one with a folder is a Windows path
// (files.h's TranslatePath). The new process's handles must be closed with CloseHandle.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                    SECURITY_ATTRIBUTES* processAttributes, SECURITY_ATTRIBUTES* threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation);
// Waits for a process handle to end (milliseconds, or INFINITE).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Closes a handle that CreateProcessW returned.
BOOL CloseHandle(HANDLE handle);

// The command line of this process: the program name, then every argument, each quoted
// (by the rules SplitCommandLine undoes) when it holds a blank or a quote.
LPWSTR GetCommandLineW();

namespace platform::process {

// Sets the arguments GetCommandLineW reports (the entry point passes main's); without it the
// process's own arguments are read from the system.
void SetCommandLine(int argc, const char* const* argv);
// Joins arguments into one command line that SplitCommandLine splits back into them.
WString JoinCommandLine(const std::vector<WString>& args);

// The arguments of a command line as CommandLineToArgvW splits it: blanks separate, quotes
// group, 2n backslashes before a quote give n and the quote's meaning, 2n+1 give n and a
// literal quote; the first argument ends at its first blank or closing quote.
std::vector<WString> SplitCommandLine(WStringView commandLine);

// Ending on request: while watched, SIGTERM, SIGINT and SIGHUP (what screensaver front ends,
// terminals and sessions send) no longer end the process where it stands; EndSignalled turns
// true, and the program's loop ends as it would on its own input, releasing what it holds.
// Unwatched, they end the process as by default again. Once a watched signal has come, the
// process ends within EndGrace whatever it is doing: when the loop has not ended it by then, a
// thread of its own runs the quick-exit handlers (std::at_quick_exit: what must not be left
// behind) and exits with status 0.
inline constexpr std::chrono::milliseconds EndGrace{250};
void WatchEndSignals(bool watch);
bool EndSignalled();

}  // namespace platform::process
