// Test hooks of the Direct3D 9 layer: injected device loss. (Adapters follow the
// display module's monitors, simulated in headless mode by platform::display.)
#pragma once

#include "platform/d3d9/d3d9.h"

namespace platform::d3d9 {

// Makes a device lost: TestCooperativeLevel and Present report D3DERR_DEVICELOST and Reset
// fails until SimulateDeviceNotReset, after which they report D3DERR_DEVICENOTRESET until
// a Reset succeeds. False when the device is not one of ours.
bool SimulateDeviceLost(IDirect3DDevice9* device);
bool SimulateDeviceNotReset(IDirect3DDevice9* device);

}  // namespace platform::d3d9
