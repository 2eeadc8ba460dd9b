// The program's entry point: the command line as the shell reads it, then WinMain. Every mode
// draws on, or shows dialogs on, a display: without one the program says so and ends at once.
#include <cstdio>
#include <string>

#include "platform/win32/display.h"
#include "platform/win32/process.h"
#include "platform/win32/resources.h"
#include "player/CZedezScreensaver.h"

int main(int argc, char** argv) {
    std::string reason;
    if (!platform::display::OpenDisplay(&reason)) {
        std::fprintf(stderr, "No display could be opened (%s).\n", reason.c_str());
        return 1;
    }
    platform::process::SetCommandLine(argc, argv);
    return WinMain(GetModuleHandleW(nullptr), nullptr, nullptr, 1);
}
