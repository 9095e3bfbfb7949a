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

// Chooses the initial device settings from the adapter enumeration; fails
// when no usable device exists.
HRESULT DeviceSettingsChoose();
// Creates the device from the chosen settings (falling back to the reference
// device).
HRESULT DeviceInit();
// Applies the current client size / settings to the device.
HRESULT DeviceReset();
// Switches between windowed and full-screen mode.
HRESULT FullscreenToggle();
// Opens the "Direct3D Settings" dialog and applies its choice.
void DeviceChange();

// Draws (SceneRender) and presents one frame, and detects and recovers from a
// lost device.
HRESULT FramePresent();
// Releases the device objects and the device.
void DeviceRelease();

}  // namespace KXL
