// The operating system as the player asks about it: its version (an NT-family system),
// sleeping, thread priority, the process heap, and GDI+ start-up.
#pragma once

#include "platform/win32/types.h"

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

// Reports version 6.1, build 7601, of the NT family (so the Windows 9x paths are never taken).
BOOL GetVersionExW(LPOSVERSIONINFOW info);

// Milliseconds; 0 gives up the rest of the time slice, INFINITE never returns.
void Sleep(DWORD milliseconds);

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// The pseudo-handle of the calling thread.
HANDLE GetCurrentThread();
// Only the calling thread's pseudo-handle is accepted. The priority becomes the thread's
// nice value (IDLE 19, LOWEST 10, BELOW_NORMAL 5, NORMAL 0, ABOVE_NORMAL -5, HIGHEST -10,
// TIME_CRITICAL -20); raising it above what the user may fails with ERROR_ACCESS_DENIED.
BOOL SetThreadPriority(HANDLE thread, int priority);

// The process's heap. HeapCompact hands the heap's free pages back to the system (a saver
// that has loaded its scene keeps none of the load's freed memory resident) and returns 0:
// the size of the largest free block is not known here.
HANDLE GetProcessHeap();
SIZE_T HeapCompact(HANDLE heap, DWORD flags);

// Text in a code page. The ANSI code page here is UTF-8, the encoding of the system's text.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LONG ERROR_NO_UNICODE_TRANSLATION = 1113;

// A byteCount of -1 converts up to and including the terminator; a wideCount of 0 returns
// the size needed. Returns the characters written, or 0 (with the last error) on failure.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteCount, LPWSTR wide,
                        int wideCount);

// GDI+: only start-up is used, and nothing is drawn with it.
namespace Gdiplus {
enum Status { Ok = 0, GenericError = 1, InvalidParameter = 2, UnsupportedGdiplusVersion = 17 };
struct GdiplusStartupInput {
    UINT GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
    void* NotificationHook;
    void* NotificationUnhook;
};
}  // namespace Gdiplus
Gdiplus::Status GdiplusStartup(ULONG_PTR* token, const Gdiplus::GdiplusStartupInput* input,
                               Gdiplus::GdiplusStartupOutput* output);
