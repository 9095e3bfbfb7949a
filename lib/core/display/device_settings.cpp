// Choosing device settings from the enumeration tree and turning them into
// present parameters.
#include <windows.h>
#include <d3d9.h>

#include "core/display/app_window.h"
#include "core/display/device.h"

namespace KXL {

namespace {

// A false flag imposes nothing; with both true no device passes, since a device type cannot be
// both HAL and REF.
bool DeviceTypePasses(const DeviceInfo& device, bool require_hal, bool require_ref) {
  if (require_hal && device.DevType != D3DDEVTYPE_HAL) return false;
  if (require_ref && device.DevType != D3DDEVTYPE_REF) return false;
  return true;
}

// The list's first entry as an int32, or `fallback` when it is empty.
template <class T>
int32_t FirstValue(const ArrayList<T>& list, int32_t fallback) {
  return list.Count > 0 ? static_cast<int32_t>(list.At(0)) : fallback;
}

// Fills one half from the combination's first entries.
void HalfFromCombo(DeviceSettingsHalf* half, AdapterInfo* adapter, DeviceInfo* device,
                   DeviceCombo* combo) {
  half->Adapter = adapter;
  half->Device = device;
  half->Combo = combo;
  // Without a depth buffer the format stays D3DFMT_UNKNOWN even when the combination lists depth
  // formats; PresentParamsBuild passes it on as the automatic depth-stencil format.
  half->DepthStencilFormat =
      UseDepthBuffer ? FirstValue(combo->DepthStencilFormats, D3DFMT_UNKNOWN)
                     : static_cast<int32_t>(D3DFMT_UNKNOWN);
  half->MultisampleType = FirstValue(combo->MultiSampleTypes, D3DMULTISAMPLE_NONE);
  half->MultisampleQuality = 0;
  half->VertexProcessing = FirstValue(combo->VertexProcessingTypes, SOFTWARE_VP);
}

}  // namespace

// Sets the flag that HalfFromCombo and PresentParamsBuild read, and the enumeration's own flag, so
// it must run before the settings are found for a depth format to be picked. Stencil true also
// raises the enumeration's minimums to 16 depth and 4 stencil bits; false leaves them as they
// were.
void DepthBufferRequest(bool stencil) {
  UseDepthBuffer = 1;
  DeviceEnumeration.UsesDepthBuffer = 1;
  if (stencil) {
    DeviceEnumeration.MinDepthBits = 16;
    DeviceEnumeration.MinStencilBits = 4;
  }
}

bool DeviceAccept(const D3DCAPS9& caps, int32_t vp, D3DFORMAT adapter_format,
                  D3DFORMAT back_buffer_format) {
  if (vp == PURE_HARDWARE_VP) return false;
  // The enumeration's Direct3D object is preferred, so the check also works before the global one
  // exists; with neither, every device is refused.
  IDirect3D9* d3d = DeviceEnumeration.D3D ? DeviceEnumeration.D3D : D3D;
  if (!d3d) return false;
  // The back-buffer format must be usable as a render-target surface with post-pixel-shader
  // blending on this adapter and device type, and the device must report alpha or alpha-palette
  // texture support.
  if (FAILED(d3d->CheckDeviceFormat(caps.AdapterOrdinal, caps.DeviceType, adapter_format,
                                    D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING,
                                    D3DRTYPE_SURFACE, back_buffer_format))) {
    return false;
  }
  return (caps.TextureCaps & (D3DPTEXTURECAPS_ALPHAPALETTE | D3DPTEXTURECAPS_ALPHA)) != 0;
}

// Compares every combination with the desktop format of adapter ordinal 0. On success it
// overwrites the windowed half and makes windowed use active. Without Direct3D, with an unreadable
// mode or with no windowed combination, it returns false and changes nothing.
bool WindowedSettingsFind(bool require_hal, bool require_ref) {
  IDirect3D9* d3d = DeviceEnumeration.D3D;
  if (!d3d) return false;
  D3DDISPLAYMODE desktop = {};
  if (FAILED(d3d->GetAdapterDisplayMode(0, &desktop))) return false;

  AdapterInfo* best_adapter = nullptr;
  DeviceInfo* best_device = nullptr;
  DeviceCombo* best = nullptr;
  const ArrayList<AdapterInfo*>& adapters = DeviceEnumeration.Adapters;
  for (uint32_t a = 0; a < adapters.Count; ++a) {
    AdapterInfo* adapter = adapters.At(a);
    for (uint32_t d = 0; d < adapter->Devices.Count; ++d) {
      DeviceInfo* device = adapter->Devices.At(d);
      if (!DeviceTypePasses(*device, require_hal, require_ref)) continue;
      for (uint32_t c = 0; c < device->Combos.Count; ++c) {
        DeviceCombo* combo = device->Combos.At(c);
        if (!combo->IsWindowed || combo->AdapterFormat != desktop.Format) continue;
        const bool hal = combo->DevType == D3DDEVTYPE_HAL;
        const bool same_formats = combo->AdapterFormat == combo->BackBufferFormat;
        // A combination replaces the best when there is none yet, when it is HAL and the best is
        // not, or when it is HAL with equal adapter and back-buffer formats. For example, a REF
        // combination is taken first, a HAL one with different formats replaces it, and a HAL one
        // with equal formats ends the search.
        if (best == nullptr || (best->DevType != D3DDEVTYPE_HAL && hal) || (hal && same_formats)) {
          best_adapter = adapter;
          best_device = device;
          best = combo;
          // The goto skips the empty check, which cannot fail once best is set.
          if (hal && same_formats) goto found;
        }
      }
    }
  }
  if (best == nullptr) return false;
found:
  DeviceSettingsHalf& half = ActiveSettings.WindowedSettings;
  HalfFromCombo(&half, best_adapter, best_device, best);
  half.DisplayMode = desktop;
  half.PresentInterval = static_cast<int32_t>(D3DPRESENT_INTERVAL_ONE);
  ActiveSettings.Windowed = 1;
  // Records the client size at the moment of choosing, taken from ClientRect as it stands.
  ActiveSettings.WindowedWidth = ClientRect.right - ClientRect.left;
  ActiveSettings.WindowedHeight = ClientRect.bottom - ClientRect.top;
  return true;
}

bool FullscreenSettingsFind(bool require_hal, bool require_ref) {
  IDirect3D9* d3d = DeviceEnumeration.D3D;
  if (!d3d) return false;

  AdapterInfo* best_adapter = nullptr;
  DeviceInfo* best_device = nullptr;
  DeviceCombo* best = nullptr;
  D3DDISPLAYMODE best_desktop = {};
  const ArrayList<AdapterInfo*>& adapters = DeviceEnumeration.Adapters;
  for (uint32_t a = 0; a < adapters.Count; ++a) {
    AdapterInfo* adapter = adapters.At(a);
    D3DDISPLAYMODE desktop = {};
    // An adapter whose desktop mode cannot be read is skipped instead of ending the search.
    if (FAILED(d3d->GetAdapterDisplayMode(adapter->AdapterOrdinal, &desktop))) continue;
    for (uint32_t d = 0; d < adapter->Devices.Count; ++d) {
      DeviceInfo* device = adapter->Devices.At(d);
      if (!DeviceTypePasses(*device, require_hal, require_ref)) continue;
      for (uint32_t c = 0; c < device->Combos.Count; ++c) {
        DeviceCombo* combo = device->Combos.At(c);
        if (combo->IsWindowed) continue;
        const bool hal = combo->DevType == D3DDEVTYPE_HAL;
        const bool matches_desktop = combo->AdapterFormat == desktop.Format;
        const bool same_formats = combo->AdapterFormat == combo->BackBufferFormat;
        // Same preference as the windowed search, plus one step: a HAL combination in this
        // adapter's desktop format replaces a best whose format differs from that desktop format.
        // A HAL combination in the desktop format with an equal back-buffer format ends the
        // search.
        if (best == nullptr || (best->DevType != D3DDEVTYPE_HAL && hal) ||
            (hal && matches_desktop && best->AdapterFormat != desktop.Format) ||
            (hal && matches_desktop && same_formats)) {
          best_adapter = adapter;
          best_device = device;
          best = combo;
          best_desktop = desktop;
          if (hal && matches_desktop && same_formats) goto found;
        }
      }
    }
  }
  if (best == nullptr) return false;
found:
  // The desktop's own mode if listed, else a mode of the desktop's width,
  // else the first mode of the format.
  D3DDISPLAYMODE mode = {};
  bool chosen = false;
  for (uint32_t m = 0; m < best_adapter->DisplayModes.Count; ++m) {
    const D3DDISPLAYMODE candidate = best_adapter->DisplayModes.At(m);
    if (candidate.Format != best->AdapterFormat) continue;
    if (candidate.Width == best_desktop.Width && candidate.Height == best_desktop.Height &&
        candidate.RefreshRate == best_desktop.RefreshRate) {
      mode = candidate;
      chosen = true;
      break;
    }
    // An exact desktop match ends the loop; otherwise the last mode of the desktop's width wins,
    // else the first mode of the format. With a 1280x1024 at 60 Hz desktop and modes 640x480,
    // 1280x960 and 1280x1024 at 75 Hz, the third is taken.
    if (candidate.Width == best_desktop.Width || !chosen) {
      mode = candidate;
      chosen = true;
    }
  }
  // No mode has the combination's adapter format, so the full-screen half is left as it was.
  if (!chosen) return false;

  DeviceSettingsHalf& half = ActiveSettings.FullscreenSettings;
  HalfFromCombo(&half, best_adapter, best_device, best);
  half.DisplayMode = mode;
  half.PresentInterval = static_cast<int32_t>(D3DPRESENT_INTERVAL_DEFAULT);
  ActiveSettings.Windowed = 0;
  return true;
}

// Both searches run, full screen first, so each half is filled when it can be. Since each search
// sets Windowed on success, the choice is fixed afterwards: windowed whenever found, else full
// screen, else an error with Windowed unchanged.
HRESULT ChooseInitialSettings() {
  const bool fullscreen_found = FullscreenSettingsFind(false, false);
  const bool windowed_found = WindowedSettingsFind(false, false);
  if (windowed_found) {
    ActiveSettings.Windowed = 1;
    return S_OK;
  }
  if (!fullscreen_found) return kErrNoCompatibleDevices;
  ActiveSettings.Windowed = 0;
  return S_OK;
}

// Rebuilds PresentParams from the half that ActiveSettings.Windowed selects, always with one back
// buffer and discard swapping. The size and refresh-rate branch follows the display-wide Windowed
// flag instead, and its windowed side reads ClientRect as it stands.
void PresentParamsBuild() {
  const DeviceSettingsHalf& half = ActiveSettings.Current();
  PresentParams = D3DPRESENT_PARAMETERS{};
  PresentParams.Windowed = ActiveSettings.Windowed;
  PresentParams.BackBufferCount = 1;
  PresentParams.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(half.MultisampleType);
  PresentParams.MultiSampleQuality = static_cast<DWORD>(half.MultisampleQuality);
  PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
  PresentParams.EnableAutoDepthStencil = UseDepthBuffer ? TRUE : FALSE;
  PresentParams.AutoDepthStencilFormat = static_cast<D3DFORMAT>(half.DepthStencilFormat);
  PresentParams.Flags = UseDepthBuffer ? D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL : 0;
  PresentParams.hDeviceWindow = MainWindow;
  if (Windowed) {
    PresentParams.BackBufferWidth = static_cast<UINT>(ClientRect.right - ClientRect.left);
    PresentParams.BackBufferHeight = static_cast<UINT>(ClientRect.bottom - ClientRect.top);
    // Direct3D 9 requires a refresh rate of 0 for windowed use.
    PresentParams.FullScreen_RefreshRateInHz = 0;
  } else {
    PresentParams.BackBufferWidth = half.DisplayMode.Width;
    PresentParams.BackBufferHeight = half.DisplayMode.Height;
    PresentParams.FullScreen_RefreshRateInHz = half.DisplayMode.RefreshRate;
  }
  PresentParams.BackBufferFormat = half.Combo ? half.Combo->BackBufferFormat : D3DFMT_UNKNOWN;
  PresentParams.PresentationInterval = static_cast<UINT>(half.PresentInterval);
}

}  // namespace KXL
