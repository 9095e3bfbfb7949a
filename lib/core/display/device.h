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
#include "core/display/display_state.h"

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
// failing code. Any failed reset marks the device lost (it then takes only
// resets, TestCooperativeLevel and releases), and FramePresent resets it
// again once it may.
HRESULT DeviceReset();
// Follows a changed client size with the back buffer (unless a full-screen
// toggle runs, or the window is minimised). A reset that finds the device
// lost is left to FramePresent; any other failure is reported as fatal.
void ClientSizeCheck();
// FullscreenToggle, which games call too, is declared in kxlib/kx.h.
// Opens the "Direct3D Settings" dialog and applies its choice; 0, or E_FAIL
// when the switch back to windowed mode failed first. While the host does
// not allow a device change, nothing happens now: the dialog's command is
// put back in the main window's queue (0). The full-screen toggle waits the
// same way when it needs a new device.
HRESULT DeviceChange();

// One frame: device-loss detection and recovery (and, after a way back to
// windowed mode that found the device lost, the window's return to its
// rectangle), the host's frame, Present.
HRESULT FramePresent();

}  // namespace KXL
