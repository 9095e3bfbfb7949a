// The Direct3D 9 device layer: settings chosen from the adapter enumeration,
// device creation, reset, loss and presentation, and the layer's error report.
//
// Ownership: this layer owns the Direct3D object and the device (both released
// by the window's close sequence); the settings hold plain pointers into the
// enumeration tree, which outlives them. Main thread only.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

#include "core/display/device_enum.h"

namespace KXL {

// Codes of the window and device layer (HRESULT-style, negative = failure).
constexpr HRESULT kErrNoDirect3D = static_cast<HRESULT>(0x82000001);
constexpr HRESULT kErrNoCompatibleDevices = static_cast<HRESULT>(0x82000003);
constexpr HRESULT kErrNoWindowableDevices = static_cast<HRESULT>(0x82000004);
constexpr HRESULT kErrNoHardwareDevice = static_cast<HRESULT>(0x82000005);
constexpr HRESULT kErrHalNotCompatible = static_cast<HRESULT>(0x82000006);
constexpr HRESULT kErrNoWindowedHal = static_cast<HRESULT>(0x82000007);
constexpr HRESULT kErrNoDesktopHal = static_cast<HRESULT>(0x82000008);
constexpr HRESULT kErrNoHalThisMode = static_cast<HRESULT>(0x82000009);
constexpr HRESULT kErrNonZeroRefCount = static_cast<HRESULT>(0x8200000A);
constexpr HRESULT kErrMediaNotFound = static_cast<HRESULT>(0x8200000B);
constexpr HRESULT kErrResetFailed = static_cast<HRESULT>(0x8200000C);
constexpr HRESULT kErrNullRefDevice = static_cast<HRESULT>(0x8200000D);

// Kinds of ErrorReport.
constexpr int32_t kReportWarning = 0;
constexpr int32_t kReportFatal = 1;
constexpr int32_t kReportSwitchToRef = 2;  // announces the reference rasterizer

// One half of the device settings: everything that picks a device and its
// present parameters for windowed or for full-screen use. The adapter, device
// and combination are references into the enumeration tree (never owned).
struct DeviceSettingsHalf {
  AdapterInfo* Adapter;
  DeviceInfo* Device;
  DeviceCombo* Combo;
  D3DDISPLAYMODE DisplayMode;  // windowed: the desktop mode
  int32_t DepthStencilFormat;
  int32_t MultisampleType;
  int32_t MultisampleQuality;
  int32_t VertexProcessing;  // VertexProcessingType
  int32_t PresentInterval;   // a D3DPRESENT_INTERVAL value
};

// The chosen settings for windowed and for full-screen use; `Windowed` says
// which half is in use.
struct DeviceSettings {
  uint8_t Windowed;
  DeviceSettingsHalf WindowedSettings;
  int32_t WindowedWidth, WindowedHeight;  // client size when chosen
  DeviceSettingsHalf FullscreenSettings;

  DeviceSettingsHalf& Current() { return Windowed ? WindowedSettings : FullscreenSettings; }
  const DeviceSettingsHalf& Current() const {
    return Windowed ? WindowedSettings : FullscreenSettings;
  }
};

// --- device-layer state (main thread only) ---
extern IDirect3D9* D3D;              // null until created, null again after WM_CLOSE
extern IDirect3DDevice9* Device;     // null without a device
extern DeviceSettings ActiveSettings;
extern D3DPRESENT_PARAMETERS PresentParams;  // built from ActiveSettings
extern D3DSURFACE_DESC BackBufferDesc;       // read after every creation and reset
extern uint8_t DeviceLost;
extern uint8_t DeviceObjectsInited;
extern uint8_t DeviceObjectsRestored;
extern uint8_t FatalErrorShown;  // later reports show nothing
extern uint8_t UseDepthBuffer;   // ask for an automatic depth-stencil buffer
extern uint8_t ClipCursorWhenFullscreen;

// Releases Direct3D (safe when there is none); the enumeration forgets it too.
void Direct3DRelease();

// Requests the depth buffer of every device this layer creates (LibInit, before
// AppWindowCreate): with `stencil`, at least 16 depth and 4 stencil bits.
void DepthBufferRequest(bool stencil);

// The message box of the window and device layer: shows the text of `code`
// (no owner, WindowTitle as caption) and returns `code`. A fatal report (kind
// kReportFatal, and always for D3DERR_DRIVERINTERNALERROR) sends WM_CLOSE to
// the main window and silences every later report.
HRESULT ErrorReport(HRESULT code, int32_t kind);
// The message text of a code (the "generic" text for an unknown one).
const char* ErrorText(HRESULT code);

// The enumeration's acceptance callback: true when a device with `caps` can
// be used with vertex processing `vp` on these formats.
bool DeviceAccept(const D3DCAPS9& caps, int32_t vp, D3DFORMAT adapter_format,
                  D3DFORMAT back_buffer_format);

// Settings searches over the enumeration tree; each fills its half of
// ActiveSettings and returns false when nothing fits.
bool WindowedSettingsFind(bool require_hal, bool require_ref);
bool FullscreenSettingsFind(bool require_hal, bool require_ref);
// Both searches; windowed use wins. 0 or kErrNoCompatibleDevices.
HRESULT ChooseInitialSettings();

// Fills PresentParams from the half of ActiveSettings in use and Windowed.
void PresentParamsBuild();
// Creates the device from ActiveSettings (falling back to a windowed reference
// device when a HAL device fails); 0 or the failing code.
HRESULT DeviceInit();
// Releases the device objects and the device; safe without a device.
void DeviceRelease();
// Resets the device with PresentParams; 0 without a device, else 0 or the
// failing code.
HRESULT DeviceReset();
// Follows a changed client size with the back buffer (unless a full-screen
// toggle runs).
void ClientSizeCheck();
// Switches between windowed and full-screen mode; 0 or a code already
// reported (fatal).
HRESULT FullscreenToggle();
// Opens the "Direct3D Settings" dialog and applies its choice; 0, or E_FAIL
// when the switch back to windowed mode failed first.
HRESULT DeviceChange();

// One frame: device-loss detection and recovery, SceneRender, Present.
HRESULT FramePresent();

}  // namespace KXL
