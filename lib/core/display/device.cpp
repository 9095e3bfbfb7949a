// The Direct3D 9 device: creation with the reference fallback, reset, release,
// the full-screen toggle, the settings dialog, presentation with device-loss
// recovery, and the V-sync and anti-aliasing setters.
#include "core/display/device.h"

#include "core/display/app_window.h"
#include "core/display/device_resource.h"
#include "core/display/display_host.h"
#include "core/display/settings_dialog.h"
#include "core/media/media.h"
#include "core/system/com_release.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"

namespace KXL {

namespace {


constexpr HRESULT kErrFileNotFound = static_cast<HRESULT>(0x80070002);

DWORD VertexProcessingFlags(int32_t type) {
  switch (type) {
    case SOFTWARE_VP: return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    case MIXED_VP: return D3DCREATE_MIXED_VERTEXPROCESSING;
    case HARDWARE_VP: return D3DCREATE_HARDWARE_VERTEXPROCESSING;
    case PURE_HARDWARE_VP: return D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    default: return 0;
  }
}

void BackBufferDescRefresh() {
  IDirect3DSurface9* back = nullptr;
  if (Device && SUCCEEDED(Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
    back->GetDesc(&BackBufferDesc);
    back->Release();
  }
}

void CursorClipApply() {
  if (!Windowed && ClipCursorWhenFullscreen && MainWindow) {
    RECT bounds;
    GetWindowRect(MainWindow, &bounds);
    ClipCursor(&bounds);
  } else {
    ClipCursor(nullptr);
  }
}

void WindowToBounds(const RECT& r) {
  if (!MainWindow) return;
  SetWindowPos(MainWindow, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_SHOWWINDOW);
}

void SingleStepAfterChange() {
  if (!FrameMoving) {
    SingleStep = 1;
    KX.FrameTimer(kTimerStart);
    KX.FrameTimer(kTimerStop);
  }
}

// The device cannot present until it is reset: FramePresent tests the
// cooperative level each frame from now on and resets it once it may. The
// loss is logged once, however it was found.
void DeviceLostMark() {
  if (DeviceLost) return;
  DeviceLost = 1;
  KX.LogPrint("デバイスロスト発生");
}

// A full-screen device is deactivated whenever another program's window
// takes the foreground, and until its window is active again every reset
// answers D3DERR_DEVICELOST. For a mode or size change that is no failure:
// the change stands, the device was marked lost by the reset, and the
// recovery in FramePresent resets it with the same parameters later.
HRESULT LossTolerated(HRESULT hr) { return hr == D3DERR_DEVICELOST ? S_OK : hr; }

// Leaving windowed mode: the rectangle to come back to. While an earlier
// way back is still pending, the window stands where the platform put it,
// and the rectangle of that way back stays.
void WindowedBoundsSave() {
  if (!Display.WindowedBoundsPending) Display.WindowedBounds = WindowBounds;
  Display.WindowedBoundsPending = 0;
}

// A way back to windowed mode that found the device lost ends here: once the
// device is reset and the window is no longer minimised, the window returns
// to the rectangle it left.
void WindowedBoundsReturn() {
  if (!Display.WindowedBoundsPending || DeviceLost || !Windowed) return;
  if (!MainWindow || IsIconic(MainWindow)) return;
  Display.WindowedBoundsPending = 0;
  WindowToBounds(Display.WindowedBounds);
}

// A failed toggle or settings change: the code to report, and back to
// windowed mode when the failed mode was full screen.
HRESULT ModeChangeFailed(HRESULT hr) {
  if (hr != D3DERR_OUTOFVIDEOMEMORY) hr = kErrResetFailed;
  IgnoreSizeChange = 0;
  if (!Windowed) {
    Windowed = 1;
    ActiveSettings.Windowed = 1;
    WindowStyleApply();
    WindowToBounds(WindowBounds);
  }
  return ErrorReport(hr, kReportFatal);
}

// After a mode change the flags read what is presented: anti-aliasing is the
// 4-sample multisampling in force (always off in full screen, where
// AntiAliasSet cannot change it), V-sync in windowed mode is the waiting
// interval. In full screen V-sync stays what the program asked for: there it
// only rules the updates.
void PresentFlagsFollow() {
  KX.AntiAlias = Windowed && PresentParams.MultiSampleType == D3DMULTISAMPLE_4_SAMPLES ? 1 : 0;
  if (!Windowed) return;
  const bool waits = PresentParams.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE;
  if ((Scene.V_Sync == 1) != waits) Scene.V_Sync = waits ? 1 : 0;
}

// Same adapter and device type: a reset can switch the mode; otherwise the
// device must be made anew.
bool SameDevice(const DeviceCombo* a, const DeviceCombo* b) {
  return a && b && a->AdapterOrdinal == b->AdapterOrdinal && a->DevType == b->DevType;
}

HRESULT ResetAttempt(bool* refused);

// Resets with the present parameters after `change` was applied; when the
// reset fails, `undo` puts the previous values back and the device is reset
// with them, so the device keeps presenting with settings that work. Returns
// the first reset's result. A device that the undo's reset restored was never
// lost to the program: it is marked lost only when that reset fails too, and
// FramePresent then keeps retrying with the restored parameters. Between the
// two resets the device is not called.
template <class Change, class Undo>
HRESULT ResetOrRestore(Change change, Undo undo) {
  change();
  bool refused = false;
  const HRESULT hr = ResetAttempt(&refused);
  if (FAILED(hr)) {
    undo();
    ResetAttempt(&refused);
    if (refused) DeviceLostMark();
  }
  return hr;
}

// A device made anew. Whatever lives on the old device lets go of it before
// it is released (every texture holds a reference to the device that made
// it) and is made again on the new one.
HRESULT DeviceRecreate() {
  DeviceRelease();
  return DeviceInit();
}

// A new device releases what the layers above keep on the old one, and they
// may still be making such objects on another thread. Until the host allows
// it, the command that asks for the change is put back in the window's
// queue, yielding, as a close is, and the caller goes on as if it had run.
bool DeviceChangeDeferred(WORD command) {
  if (HostDeviceChangeAllowed() || !MainWindow) return false;
  Sleep(1);
  PostMessageA(MainWindow, WM_COMMAND, command, 0);
  return true;
}

}  // namespace

void Direct3DRelease() {
  ComRelease(D3D);
  DeviceEnumeration.D3D = nullptr;
}

HRESULT DeviceInit() {
  Windowed = ActiveSettings.Windowed;
  WindowStyleApply();
  PresentParamsBuild();

  const DeviceSettingsHalf& half = ActiveSettings.Current();
  if (!half.Combo || !half.Device) return kErrNoCompatibleDevices;
  if (half.Device->Caps.PrimitiveMiscCaps & D3DPMISCCAPS_NULLREFERENCE) {
    ErrorReport(kErrNullRefDevice, kReportWarning);
  }
  const DWORD flags = VertexProcessingFlags(half.VertexProcessing) | D3DCREATE_MULTITHREADED;
  if (!D3D) return -1;

  HRESULT hr = D3D->CreateDevice(static_cast<UINT>(half.Combo->AdapterOrdinal), half.Combo->DevType,
                                 FocusWindow, flags, &PresentParams, &Device);
  if (SUCCEEDED(hr)) {
    if (Windowed) WindowToBounds(WindowBounds);
    BackBufferDescRefresh();
    if (half.Device->DevType == D3DDEVTYPE_REF) {
      KX.GPU_Info.GeForce = 0;
      KX.AntiAlias = 0;
    }
    CursorClipApply();
    hr = DeviceResourcesCreate(Device);
    if (FAILED(hr)) {
      DeviceResourcesDestroy();
      DeviceRelease();
    } else {
      DeviceObjectsInited = 1;
      hr = DeviceResourcesRestore(Device);
      if (FAILED(hr)) {
        DeviceResourcesInvalidate();
        DeviceRelease();
      } else {
        DeviceObjectsRestored = 1;
        return S_OK;
      }
    }
  }

  if (hr != kErrMediaNotFound && hr != kErrFileNotFound &&
      half.Device->DevType == D3DDEVTYPE_HAL && WindowedSettingsFind(false, true)) {
    Windowed = 1;
    WindowStyleApply();
    WindowToBounds(WindowBounds);
    ErrorReport(hr, kReportSwitchToRef);
    return DeviceInit();
  }
  return hr;
}

void DeviceRelease() {
  if (!Device) return;
  if (DeviceObjectsRestored) {
    DeviceObjectsRestored = 0;
    DeviceResourcesInvalidate();
  }
  if (DeviceObjectsInited) {
    DeviceObjectsInited = 0;
    DeviceResourcesDestroy();
  }
  Device->Release();
  Device = nullptr;
}

namespace {

// DeviceReset without marking the device lost: `refused` tells whether the
// device refused the reset itself (rather than something restored after it).
HRESULT ResetAttempt(bool* refused) {
  *refused = false;
  if (!Device) return S_OK;
  ClientSizeCheck();
  if (DeviceObjectsRestored) {
    DeviceObjectsRestored = 0;
    DeviceResourcesInvalidate();
  }
  if (!Device) DeviceInit();
  if (!Device) return -1;

  HRESULT hr = Device->Reset(&PresentParams);
  if (FAILED(hr)) {
    *refused = true;
    return hr;
  }

  BackBufferDescRefresh();
  CursorClipApply();
  hr = DeviceResourcesRestore(Device);
  if (FAILED(hr)) {
    DeviceResourcesInvalidate();
    return hr;
  }
  DeviceObjectsRestored = 1;
  SingleStepAfterChange();
  return S_OK;
}

}  // namespace

HRESULT DeviceReset() {
  bool refused = false;
  const HRESULT hr = ResetAttempt(&refused);
  // Whatever the reason, a device that refused a reset takes nothing but
  // another reset, TestCooperativeLevel and releases until a reset succeeds:
  // any other call may fault. FramePresent then draws no frame on it and
  // resets it once it may.
  if (refused) DeviceLostMark();
  return hr;
}

void ClientSizeCheck() {
  // A minimised window has no client area to size the back buffer by (a
  // full-screen window is minimised when it loses the foreground); the
  // restore's WM_SIZE brings the check back.
  if (IgnoreSizeChange || !MainWindow || IsIconic(MainWindow)) return;
  const RECT old_client = ClientRect;
  GetWindowRect(MainWindow, &WindowBounds);
  GetClientRect(MainWindow, &ClientRect);
  if (old_client.right - old_client.left == ClientRect.right - ClientRect.left &&
      old_client.bottom - old_client.top == ClientRect.bottom - ClientRect.top) {
    return;
  }
  AppPause(true);
  PresentParams.BackBufferWidth = static_cast<UINT>(ClientRect.right - ClientRect.left);
  PresentParams.BackBufferHeight = static_cast<UINT>(ClientRect.bottom - ClientRect.top);
  if (Device) {
    HRESULT hr = LossTolerated(DeviceReset());
    if (FAILED(hr)) {
      ErrorReport(hr == D3DERR_OUTOFVIDEOMEMORY ? hr : kErrResetFailed, kReportFatal);
    }
  }
  AppPause(false);
}

HRESULT FullscreenToggle() {
  const DeviceCombo* before = ActiveSettings.Current().Combo;
  const DeviceCombo* next = (Windowed ? ActiveSettings.FullscreenSettings : ActiveSettings.WindowedSettings).Combo;
  if (next && !SameDevice(before, next) && DeviceChangeDeferred(kCommandFullscreenToggle)) return S_OK;
  AppPause(true);
  IgnoreSizeChange = 1;
  Windowed = !Windowed;
  ActiveSettings.Windowed = Windowed;
  WindowStyleApply();

  const DeviceCombo* after = ActiveSettings.Current().Combo;
  HRESULT hr;
  if (!after) {
    hr = kErrNoCompatibleDevices;  // no full-screen choice exists
  } else if (SameDevice(before, after)) {
    PresentParamsBuild();
    hr = LossTolerated(DeviceReset());
  } else {
    hr = DeviceRecreate();
  }
  if (FAILED(hr)) {
    hr = ModeChangeFailed(hr);
    AppPause(false);
    return hr;
  }

  IgnoreSizeChange = 0;
  if (!Windowed) {
    WindowedBoundsSave();
  } else {
    WindowToBounds(Display.WindowedBounds);
    // A device still lost counts as full screen until its reset, and the
    // platform may size its window as such when it is active again.
    Display.WindowedBoundsPending = DeviceLost;
  }
  PresentFlagsFollow();
  KX.WindowSizeUpdate();
  AppPause(false);
  return S_OK;
}

HRESULT DeviceChange() {
  // The dialog may choose another device: it waits too.
  if (DeviceChangeDeferred(kCommandDeviceChange)) return S_OK;
  if (!Windowed && FAILED(FullscreenToggle())) {
    ErrorReport(kErrResetFailed, kReportFatal);
    return E_FAIL;
  }
  SettingsDialog dialog(&DeviceEnumeration, ActiveSettings);
  if (dialog.Show(MainWindow) != IDOK) return S_OK;

  const DeviceCombo* before = ActiveSettings.Current().Combo;
  const int32_t before_vp = ActiveSettings.Current().VertexProcessing;
  // Leaving windowed mode here, as in the toggle: the next toggle back
  // returns to this rectangle.
  if (Windowed && !dialog.Settings().Windowed) WindowedBoundsSave();
  ActiveSettings = dialog.Settings();
  Windowed = ActiveSettings.Windowed;
  HRESULT hr;
  if (SameDevice(before, ActiveSettings.Current().Combo) &&
      before_vp == ActiveSettings.Current().VertexProcessing) {
    // The same device can take the new settings by a reset; textures and
    // buffers that others created on it stay valid. A device deactivated by
    // another program takes them when its window is active again.
    WindowStyleApply();
    PresentParamsBuild();
    hr = LossTolerated(DeviceReset());
  } else {
    hr = DeviceRecreate();
  }
  if (FAILED(hr)) return ModeChangeFailed(hr);
  SingleStepAfterChange();
  PresentFlagsFollow();
  KX.WindowSizeUpdate();
  return S_OK;
}

HRESULT FramePresent() {
  if (!Device || MediaVideoPlaying()) return S_OK;
  if (DeviceLost) {
    HRESULT hr = Device->TestCooperativeLevel();
    if (FAILED(hr)) {
      if (hr == D3DERR_DEVICENOTRESET) {
        if (Windowed) {
          D3DDISPLAYMODE& mode = ActiveSettings.WindowedSettings.DisplayMode;
          const AdapterInfo* adapter = ActiveSettings.Current().Adapter;
          D3D->GetAdapterDisplayMode(adapter ? static_cast<UINT>(adapter->AdapterOrdinal) : 0, &mode);
          PresentParams.BackBufferFormat = mode.Format;
        }
        // The client size may have changed while the device was lost, and
        // the reset follows it: screen positions must too.
        if (SUCCEEDED(DeviceReset())) KX.WindowSizeUpdate();
      }
      return hr;
    }
    DeviceLost = 0;
    KX.LogPrint("デバイスロストから復帰");
  }
  WindowedBoundsReturn();

  if (KX.FrameTimer(kTimerElapsed) == 0.0f && FrameMoving) return S_OK;
  SingleStep = 0;

  HostFrameRender();
  HRESULT hr = Device->Present(nullptr, nullptr, nullptr, nullptr);
  if (hr == D3DERR_DEVICELOST) DeviceLostMark();
  return hr;
}

void KXLib::V_SyncSet(uint8_t on) {
  uint8_t state = on;
  const UINT interval = on == 1 ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
  if (!Windowed) {
    // Full screen keeps its interval; the windowed settings take the new one,
    // so that the way back to windowed mode presents as the flag says.
    ActiveSettings.WindowedSettings.PresentInterval = static_cast<int32_t>(interval);
  } else {
    const UINT old_interval = PresentParams.PresentationInterval;
    const int32_t old_setting = ActiveSettings.WindowedSettings.PresentInterval;
    // What lives on the device lets go before this reset and comes back
    // after it through the device-resource walk.
    const HRESULT hr = ResetOrRestore(
        [&] {
          PresentParams.PresentationInterval = interval;
          ActiveSettings.WindowedSettings.PresentInterval = static_cast<int32_t>(interval);
        },
        [&] {
          PresentParams.PresentationInterval = old_interval;
          ActiveSettings.WindowedSettings.PresentInterval = old_setting;
        });
    if (FAILED(hr)) state = Scene.V_Sync;  // the old presentation stays in force
  }
  Scene.V_Sync = state;
  LogPrint(state ? "垂直同期を待つ KX.V_SyncSet()" : "垂直同期を待たない KX.V_SyncSet()");
  FrameTimerReset();
}

void KXLib::AntiAliasSet(uint8_t on) {
  const uint8_t wanted = (GPU_Info.AntiAlias4Sample && on) ? 1 : 0;
  if (Windowed) {
    const uint8_t old_state = AntiAlias;
    const D3DMULTISAMPLE_TYPE old_type = PresentParams.MultiSampleType;
    const DWORD old_quality = PresentParams.MultiSampleQuality;
    const int32_t old_setting = ActiveSettings.WindowedSettings.MultisampleType;
    const D3DMULTISAMPLE_TYPE type = wanted ? D3DMULTISAMPLE_4_SAMPLES : D3DMULTISAMPLE_NONE;
    ResetOrRestore(
        [&] {
          AntiAlias = wanted;
          PresentParams.MultiSampleType = type;
          ActiveSettings.WindowedSettings.MultisampleType = type;
          if (!wanted) PresentParams.MultiSampleQuality = 0;
        },
        [&] {
          AntiAlias = old_state;
          PresentParams.MultiSampleType = old_type;
          PresentParams.MultiSampleQuality = old_quality;
          ActiveSettings.WindowedSettings.MultisampleType = old_setting;
        });
  } else {
    // Off in full screen; the windowed settings take the wish for the way
    // back to windowed mode.
    AntiAlias = 0;
    ActiveSettings.WindowedSettings.MultisampleType = wanted ? D3DMULTISAMPLE_4_SAMPLES : D3DMULTISAMPLE_NONE;
  }
  LogPrint(AntiAlias ? "アンチエイリアス ON" : "アンチエイリアス OFF");
}

}  // namespace KXL
