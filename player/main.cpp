// The program's entry point: the command line as the shell reads it, then WinMain.
#include "platform/win32/process.h"
#include "platform/win32/resources.h"
#include "player/CZedezScreensaver.h"

int main(int argc, char** argv) {
    platform::process::SetCommandLine(argc, argv);
    return WinMain(GetModuleHandleW(nullptr), nullptr, nullptr, 1);
}
