// A graph's event queue and its completion watch. The mixer thread reports voices that
// ended; once every stream of a running graph is at its end, EC_COMPLETE is queued once and
// posted to the notification window.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/dshow/dshow.h"
#include "platform/dsound/audio/mixer.h"

namespace platform::dshow {

class GraphEvents final : public audio::EndListener {
public:
    void SetNotifyWindow(HWND window, UINT message, LONG_PTR instance);
    // The voices of the connected renderers. A voice leaves this list before it is destroyed.
    void SetStreams(std::vector<audio::Voice*> voices);
    // The position changed: a completion is due again (once running). Call after the voices
    // were moved.
    void Restart();
    void SetRunning(bool running);
    HRESULT Take(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs);

    void VoiceEnded() override;

private:
    struct Event {
        LONG code;
        LONG_PTR param1;
        LONG_PTR param2;
    };
    // Events that nobody takes (a graph without a window whose owner never asks) are dropped
    // oldest first beyond this many.
    static constexpr std::size_t MaxQueued = 256;

    // Called with the lock held; releases it before posting.
    void CompleteIfDone(std::unique_lock<std::mutex>& guard);

    std::mutex lock;
    std::condition_variable arrived;
    std::deque<Event> queue;
    HWND window = nullptr;
    UINT message = 0;
    LONG_PTR instance = 0;
    std::vector<audio::Voice*> streams;
    bool running = false;
    bool completed = false;
};

}  // namespace platform::dshow
