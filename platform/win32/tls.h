// Thread-local slots: TlsAlloc hands out slot indices whose values are per thread.
#pragma once

#include "platform/win32/types.h"

constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFFu;

DWORD TlsAlloc();
BOOL TlsFree(DWORD index);
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);
