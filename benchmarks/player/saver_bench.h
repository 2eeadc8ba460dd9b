// The saver application started headless for a benchmark: one simulated monitor, the mode's
// command line, its devices made.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "platform/win32/display.h"
#include "platform/win32/process.h"
#include "player/CZedezScreensaver.h"

namespace saver_bench {

// The saver on a w x h monitor in `mode` ("/s", "/t"), or null with the benchmark skipped.
inline std::unique_ptr<CZedezScreensaver> StartSaver(benchmark::State& state, DWORD w, DWORD h,
                                                     const char* mode) {
    platform::display::Monitor monitor;
    monitor.rect = {0, 0, LONG(w), LONG(h)};
    monitor.current = {w, h, 32, 60};
    platform::display::ConfigureHeadless({monitor});
    const char* args[] = {"lumen-reel", mode};
    platform::process::SetCommandLine(2, args);
    auto app = std::make_unique<CZedezScreensaver>();
    app->Create(nullptr);
    app->CreateDevices();
    if (app->errorMode || app->devices.empty()) {
        state.SkipWithError("the saver could not start");
        return nullptr;
    }
    return app;
}

}  // namespace saver_bench
