// Long image work of the D3DX texture loaders (decoding a file, resampling a large image) run
// beside a thread that must keep answering, such as a message loop loading a scene. While a
// ScopedBusyWait lives on a thread, that thread's loaders hand such work to a worker thread
// and call the wait every few milliseconds until it is done; the device stays on the calling
// thread. A wait that answers false makes the loader give up at once with E_ABORT (the worker
// finishes alone on data of its own and its result is dropped). Without one the work runs on
// the calling thread, as before.
#pragma once

#include <functional>

namespace platform::d3dx9 {

class ScopedBusyWait {
public:
    explicit ScopedBusyWait(std::function<bool()> keepGoing);
    ~ScopedBusyWait();
    ScopedBusyWait(const ScopedBusyWait&) = delete;
    ScopedBusyWait& operator=(const ScopedBusyWait&) = delete;

private:
    std::function<bool()> keepGoing;
    const std::function<bool()>* previous;
};

}  // namespace platform::d3dx9
