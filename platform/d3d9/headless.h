// Test hooks of the Direct3D 9 layer: injected device loss, and what a device has presented
// and holds. (Adapters follow the display module's monitors, simulated in headless mode by
// platform::display.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/d3d9/d3d9.h"

namespace platform::d3d9 {

// Makes a device lost: TestCooperativeLevel and Present report D3DERR_DEVICELOST and Reset
// fails until SimulateDeviceNotReset, after which they report D3DERR_DEVICENOTRESET until
// a Reset succeeds. False when the device is not one of ours.
bool SimulateDeviceLost(IDirect3DDevice9* device);
bool SimulateDeviceNotReset(IDirect3DDevice9* device);

// The presents that succeeded on the device so far (0 for a device that is not ours).
std::uint64_t PresentCount(IDirect3DDevice9* device);
// The device's live objects that hold GL names: textures, surfaces and buffers, and the
// programs, vertex layouts and samplers it has cached (0 for a device that is not ours).
std::size_t ObjectCount(IDirect3DDevice9* device);

// Whether the device's Present paces itself: its interval waits for the display's refresh and
// the window's swap cannot. *hz (when given) receives the rate it paces to.
bool PresentsPaced(IDirect3DDevice9* device, unsigned* hz);
// Replaces the clock (seconds) and the sleep that pacing uses, so that a test steps a
// simulated clock; false when the device is not one of ours.
bool SetPresentClock(IDirect3DDevice9* device, std::function<double()> now,
                     std::function<void(double)> sleep);
// The sleeps pacing has taken on the device so far.
std::uint64_t PresentSleeps(IDirect3DDevice9* device);

}  // namespace platform::d3d9
