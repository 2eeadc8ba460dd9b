// kvi_string: the UTF-16 string of the scene model (names, paths, texts), as the archive
// stores it. Scene code never uses wchar_t, whose width differs on Linux.
#pragma once

#include "platform/win32/wstring.h"

using kvi_string = WString;
