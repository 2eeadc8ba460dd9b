/*
 * Keeps the voice list, the run and completion flags and the event queue under one mutex. Restart,
 * VoiceEnded and a SetRunning that starts the graph all go through CompleteIfDone, which decides
 * whether a completion is due. SetStreams makes no such check, so a changed list counts from the
 * next of those calls. Take sleeps on the condition variable that CompleteIfDone signals.
 */
#include "platform/dshow/events.h"

#include <chrono>

#include "platform/win32/window.h"

namespace platform::dshow {

void GraphEvents::SetNotifyWindow(HWND w, UINT msg, LONG_PTR data) {
    std::lock_guard guard(lock);
    window = w;
    message = msg;
    instance = data;
}

void GraphEvents::SetStreams(std::vector<audio::Voice*> voices) {
    std::lock_guard guard(lock);
    streams = std::move(voices);
}

void GraphEvents::Restart() {
    std::unique_lock guard(lock);
    completed = false;
    // A stream may have ended already (an empty one ends in the first mix).
    CompleteIfDone(guard);
}

void GraphEvents::SetRunning(bool run) {
    std::unique_lock guard(lock);
    running = run;
    if (run) {
        completed = false;
        CompleteIfDone(guard);
    }
}

HRESULT GraphEvents::Take(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) {
    if (!code || !param1 || !param2) return E_POINTER;
    *code = 0;
    *param1 = 0;
    *param2 = 0;
    std::unique_lock guard(lock);
    // An argument of -1 converts to INFINITE; zero and other negative values look at the queue
    // without waiting.
    if (DWORD(timeoutMs) == INFINITE) {
        arrived.wait(guard, [this] { return !queue.empty(); });
    } else if (timeoutMs > 0) {
        arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                         [this] { return !queue.empty(); });
    }
    if (queue.empty()) return E_ABORT;
    Event e = queue.front();
    queue.pop_front();
    *code = e.code;
    *param1 = e.param1;
    *param2 = e.param2;
    return S_OK;
}

void GraphEvents::VoiceEnded() {
    std::unique_lock guard(lock);
    CompleteIfDone(guard);
}

void GraphEvents::CompleteIfDone(std::unique_lock<std::mutex>& guard) {
    if (!running || completed || streams.empty()) return;
    for (audio::Voice* v : streams) {
        if (!v->HasEnded()) return;
    }
    completed = true;
    if (queue.size() >= MaxQueued) queue.pop_front();
    queue.push_back({EC_COMPLETE, S_OK, 0});
    HWND target = window;
    UINT msg = message;
    LONG_PTR data = instance;
    // The window and its message are copied first, so nothing guarded is read from here on, and a
    // woken Take can get the mutex at once.
    guard.unlock();
    arrived.notify_all();
    if (target) PostMessageW(target, msg, 0, data);
}

}  // namespace platform::dshow
