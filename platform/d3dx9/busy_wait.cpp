#include "platform/d3dx9/busy_wait.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/d3dx9/beside.h"

namespace platform::d3dx9 {
namespace {

thread_local const std::function<bool()>* installed = nullptr;

// How often the calling thread's wait runs while a worker works.
constexpr auto WaitStep = std::chrono::milliseconds(10);

}  // namespace

ScopedBusyWait::ScopedBusyWait(std::function<bool()> keep)
    : keepGoing(std::move(keep)), previous(installed) {
    installed = &keepGoing;
}

ScopedBusyWait::~ScopedBusyWait() { installed = previous; }

bool BesideCaller() { return installed != nullptr; }

bool StillWanted() { return !installed || (*installed)(); }

bool RunBeside(std::function<void()> work) {
    if (!installed) {
        work();
        return true;
    }
    const std::function<bool()>& keepGoing = *installed;
    if (!keepGoing()) return false;

    // Shared with the worker, which may outlive this call when the wait gives up.
    struct State {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    auto job = std::make_shared<std::function<void()>>(std::move(work));
    try {
        std::thread([state, job] {
            std::exception_ptr error;
            try {
                (*job)();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard<std::mutex> hold(state->lock);
            state->error = error;
            state->finished = true;
            state->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the work is done here after all.
        (*job)();
        return true;
    }
    std::unique_lock<std::mutex> hold(state->lock);
    while (!state->done.wait_for(hold, WaitStep, [&] { return state->finished; })) {
        hold.unlock();
        const bool go = keepGoing();
        hold.lock();
        if (!go && !state->finished) return false;
    }
    if (state->error) std::rethrow_exception(state->error);
    return true;
}

}  // namespace platform::d3dx9
