// Picks the video backend once per process, as a table of candidates.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/win32/window/window_state.h"

namespace platform::window {
namespace {

// A default id matches no running thread, so PumpBackendEvents does nothing until SetEventThread
// has been called.
std::atomic<std::thread::id> eventThread{};

struct Candidate {
    const char* name;
    bool (*usable)();
    std::unique_ptr<VideoBackend> (*create)();
};

// Order matters: the first usable entry wins, and sdl accepts unconditionally, so an entry placed
// after it would not be reached.
const Candidate candidates[] = {
    {"headless", [] { return IsHeadless(); }, CreateHeadlessBackend},
    {"sdl", [] { return true; }, CreateSdlBackend},
};

}  // namespace

bool IsHeadless() {
    const char* value = std::getenv("VX_HEADLESS");
    return value && std::strcmp(value, "1") == 0;
}

VideoBackend& Backend() {
    // Initialised once, even when threads race here; a later change of VX_HEADLESS alters what
    // IsHeadless returns but not the chosen backend.
    static std::unique_ptr<VideoBackend> backend = [] {
        for (const Candidate& c : candidates)
            if (c.usable()) return c.create();
        return std::unique_ptr<VideoBackend>();
    }();
    return *backend;
}

void SetEventThread() { eventThread = std::this_thread::get_id(); }

void PumpBackendEvents() {
    if (eventThread.load() == std::this_thread::get_id()) Backend().PumpEvents();
}

}  // namespace platform::window
