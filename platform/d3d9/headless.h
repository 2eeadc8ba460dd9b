// Hooks of the Direct3D 9 layer for tests and for running without a display module:
// the simulated adapter list and injected device loss.
#pragma once

#include <vector>

#include "platform/d3d9/d3d9.h"

namespace platform::d3d9 {

struct HeadlessAdapter {
  UINT width;
  UINT height;
  UINT refreshRate;
  HMONITOR monitor;
};

// The adapters offered when no display module lists monitors: by default one per entry
// of VX_HEADLESS_MONITORS ("1920x1080,1280x1024"), else one 1920x1080 adapter; monitor
// handles are 1, 2, 3 ... in list order. An empty list restores the default. Enumerators
// made afterwards see the new list.
void SetHeadlessAdapters(std::vector<HeadlessAdapter> adapters);
std::vector<HeadlessAdapter> HeadlessAdapters();

// Makes a device lost: TestCooperativeLevel and Present report D3DERR_DEVICELOST and Reset
// fails until SimulateDeviceNotReset, after which they report D3DERR_DEVICENOTRESET until
// a Reset succeeds. False when the device is not one of ours.
bool SimulateDeviceLost(IDirect3DDevice9* device);
bool SimulateDeviceNotReset(IDirect3DDevice9* device);

}  // namespace platform::d3d9
