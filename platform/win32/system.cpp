#include "platform/win32/system.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/win32/wstring.h"

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 7601;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->szCSDVersion[0] = 0;
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// One heap stands for the process's: the C library's allocator with all its arenas.
HANDLE GetProcessHeap() { return reinterpret_cast<HANDLE>(std::intptr_t(-3)); }

SIZE_T HeapCompact(HANDLE heap, DWORD) {
    if (heap != GetProcessHeap()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    malloc_trim(0);
    SetLastError(ERROR_SUCCESS);
    return 0;
}

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(std::intptr_t(-2)); }

BOOL SetThreadPriority(HANDLE thread, int priority) {
    if (thread != GetCurrentThread()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    int nice;
    switch (priority) {
        case THREAD_PRIORITY_IDLE:
            nice = 19;
            break;
        case THREAD_PRIORITY_LOWEST:
            nice = 10;
            break;
        case THREAD_PRIORITY_BELOW_NORMAL:
            nice = 5;
            break;
        case THREAD_PRIORITY_NORMAL:
            nice = 0;
            break;
        case THREAD_PRIORITY_ABOVE_NORMAL:
            nice = -5;
            break;
        case THREAD_PRIORITY_HIGHEST:
            nice = -10;
            break;
        case THREAD_PRIORITY_TIME_CRITICAL:
            nice = -20;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    // On Linux the nice value of a thread id applies to that thread alone.
    if (setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), nice) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

Gdiplus::Status GdiplusStartup(ULONG_PTR* token, const Gdiplus::GdiplusStartupInput* input,
                               Gdiplus::GdiplusStartupOutput* output) {
    static std::atomic<ULONG_PTR> next{1};
    if (!token || !input) return Gdiplus::InvalidParameter;
    if (input->GdiplusVersion != 1) return Gdiplus::UnsupportedGdiplusVersion;
    if (input->SuppressBackgroundThread && !output) return Gdiplus::InvalidParameter;
    *token = next++;
    if (output) *output = Gdiplus::GdiplusStartupOutput{nullptr, nullptr};
    return Gdiplus::Ok;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteCount, LPWSTR wide,
                        int wideCount) {
    if ((codePage != CP_ACP && codePage != CP_UTF8) || !bytes || byteCount == 0 || byteCount < -1 ||
        wideCount < 0 || (wideCount > 0 && !wide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::size_t n = byteCount == -1 ? std::strlen(bytes) + 1 : std::size_t(byteCount);
    WString text = platform::Utf8ToUtf16(std::string_view(bytes, n));
    if ((flags & MB_ERR_INVALID_CHARS) && text.find(u'\uFFFD') != WString::npos &&
        platform::Utf16ToUtf8(text) != std::string_view(bytes, n)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (wideCount == 0) return int(text.size());
    if (text.size() > std::size_t(wideCount)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.begin(), text.end(), wide);
    return int(text.size());
}
