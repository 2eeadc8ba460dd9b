/*
 * Keeps a separate last-error code for each thread and builds the message of an HresultError from
 * its code and optional description.
 */
#include <cstdio>

#include "platform/win32/types.h"

namespace {
thread_local DWORD lastError = 0;

std::string Describe(HRESULT hr, const std::string& what) {
    // Ten characters and the terminator fit.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return what.empty() ? std::string("HRESULT ") + code : what + " (HRESULT " + code + ")";
}
}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

HresultError::HresultError(HRESULT hr, const std::string& what)
    : std::runtime_error(Describe(hr, what)), hr(hr) {}
