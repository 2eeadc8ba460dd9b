// The loaders' side of ScopedBusyWait (busy_wait.h).
#pragma once

#include <functional>

namespace platform::d3dx9 {

// Whether a wait is installed on this thread, so that RunBeside would hand work to a worker.
bool BesideCaller();
// Runs the work here when no wait is installed on this thread; else on a worker while the wait
// runs. False when the wait gave up: the work may still be running and must own what it uses
// (and leave its results where only it holds them). A failure the work throws is thrown here.
bool RunBeside(std::function<void()> work);
// Runs the installed wait once: false when it has given up, so that the caller leaves out the
// work of a large level on its own thread too. True when no wait is installed.
bool StillWanted();

}  // namespace platform::d3dx9
