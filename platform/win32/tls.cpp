/*
 * Emulates Win32 thread-local slots with a fixed-size table. One process-wide array, changed under
 * a lock, records which indices are taken, while each thread has its own array of values, so
 * reading and writing values takes no lock.
 */
#include "platform/win32/tls.h"

#include <array>
#include <mutex>

namespace {
constexpr DWORD SlotCount = 64;

std::mutex slotLock;
std::array<bool, SlotCount> slotInUse{};
thread_local std::array<LPVOID, SlotCount> slotValues{};
}  // namespace

DWORD TlsAlloc() {
    std::lock_guard lock(slotLock);
    for (DWORD i = 0; i < SlotCount; ++i) {
        if (!slotInUse[i]) {
            slotInUse[i] = true;
            slotValues[i] = nullptr;
            return i;
        }
    }
    return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index) {
    std::lock_guard lock(slotLock);
    if (index >= SlotCount || !slotInUse[index]) return FALSE;
    slotInUse[index] = false;
    return TRUE;
}

LPVOID TlsGetValue(DWORD index) {
    if (index >= SlotCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A stored null is a valid result, so the cleared error tells it apart from a bad index.
    SetLastError(ERROR_SUCCESS);
    return slotValues[index];
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
    if (index >= SlotCount) return FALSE;
    slotValues[index] = value;
    return TRUE;
}
