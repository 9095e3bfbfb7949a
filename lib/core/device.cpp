// Until the device framework lands, the window runs without a device: there is
// nothing to draw or release.
#include "device.h"

namespace KXL {

IDirect3D9* D3D = nullptr;
IDirect3DDevice9* Device = nullptr;
uint8_t DeviceLost = 0;
uint8_t DeviceObjectsInited = 0;
uint8_t DeviceObjectsRestored = 0;

HRESULT DeviceSettingsChoose() { return S_OK; }
HRESULT DeviceInit() { return S_OK; }
HRESULT DeviceReset() { return S_OK; }
HRESULT FullscreenToggle() { return S_OK; }
void DeviceChange() {}
HRESULT FramePresent() { return S_OK; }
void DeviceRelease() {}

}  // namespace KXL
