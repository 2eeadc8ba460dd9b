// Loaded into the program under test (LD_PRELOAD): every frame the program presents through
// SDL_GL_SwapWindow appends the steady clock's time in seconds to the file $VX_PRESENT_LOG, so
// that a test counts the frames presented over a stretch of its own steady clock.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

std::mutex logLock;
std::FILE* logFile = nullptr;

}  // namespace

extern "C" void SDL_GL_SwapWindow(void* window) {
    using Swap = void (*)(void*);
    static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (real) real(window);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::lock_guard lock(logLock);
    if (!logFile) {
        const char* path = std::getenv("VX_PRESENT_LOG");
        if (!path || !*path) return;
        logFile = std::fopen(path, "w");
        if (!logFile) return;
    }
    std::fprintf(logFile, "%lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
    std::fflush(logFile);
}
