// Every surface header in one source, as the player's own sources include them, and the
// error codes they share keeping their Win32 values.
#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/dshow/dshow.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/clock.h"
#include "platform/win32/crt_random.h"
#include "platform/win32/dialog.h"
#include "platform/win32/display.h"
#include "platform/win32/files.h"
#include "platform/win32/gdi.h"
#include "platform/win32/process.h"
#include "platform/win32/registry.h"
#include "platform/win32/resources.h"
#include "platform/win32/system.h"
#include "platform/win32/tls.h"
#include "platform/win32/window.h"
#include "platform/winmm/mmsystem.h"

namespace {

// Compiling is half of the test, because headers that gave one of these names conflicting
// definitions would clash before a row could run. The rows then pin the numbers, which one wrong
// definition shared by the headers would carry past the compiler.
TEST(SurfaceHeaders, ShareOneDefinitionOfEachErrorCode) {
    struct Case {
        LONG code;
        LONG win32;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, 2},     {ERROR_PATH_NOT_FOUND, 3},     {ERROR_ACCESS_DENIED, 5},
        {ERROR_SHARING_VIOLATION, 32}, {ERROR_FILE_EXISTS, 80},       {ERROR_BAD_PATHNAME, 161},
        {ERROR_FILE_TOO_LARGE, 223},   {ERROR_MORE_DATA, 234},        {ERROR_CANTWRITE, 1013},
        {ERROR_INVALID_DATA, 13},      {ERROR_INVALID_PARAMETER, 87},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run shows each wrong
    // code and not just the first.
    for (const Case& c : cases) EXPECT_EQ(c.code, c.win32);
}

}  // namespace
