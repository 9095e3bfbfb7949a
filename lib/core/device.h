// The Direct3D 9 device as the window layer and the main loop see it.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

namespace KXL {

extern IDirect3D9* D3D;              // null until created
extern IDirect3DDevice9* Device;     // null without a device
extern uint8_t DeviceLost;
extern uint8_t DeviceObjectsInited;
extern uint8_t DeviceObjectsRestored;

// Draws (SceneRender) and presents one frame, and detects and recovers from a
// lost device.
HRESULT FramePresent();
// Releases the device objects and the device.
void DeviceRelease();

}  // namespace KXL
