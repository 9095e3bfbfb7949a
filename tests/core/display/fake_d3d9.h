// A scripted IDirect3D9 for enumeration tests: adapters, display modes, device
// types and every capability check come from plain data the test sets, so
// trees that this machine cannot produce (no HAL device, several adapters,
// missing formats, depth/multisample conflicts) can be built. It creates no
// devices; the frame tests stand it in for the real one while a real device
// asks it which formats it supports.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace kxtest {

struct FakeDevice {
  D3DDEVTYPE type;
  D3DCAPS9 caps;
};

struct FakeAdapter {
  const char* description = "Fake Display Adapter";
  D3DDISPLAYMODE desktop{1280, 1024, 0, D3DFMT_X8R8G8B8};
  std::vector<D3DDISPLAYMODE> modes;  // any formats, any order
  std::vector<FakeDevice> devices;    // types missing here fail GetDeviceCaps
};

// Capabilities of a device type: hardware T&L, the given extra device caps
// and presentation intervals, alpha texture caps.
inline D3DCAPS9 FakeCaps(D3DDEVTYPE type, DWORD dev_caps = D3DDEVCAPS_HWTRANSFORMANDLIGHT,
                         DWORD intervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE) {
  D3DCAPS9 caps{};
  caps.DeviceType = type;
  caps.DevCaps = dev_caps;
  caps.PresentationIntervals = intervals;
  caps.TextureCaps = D3DPTEXTURECAPS_ALPHA;
  return caps;
}

class FakeD3D9 : public IDirect3D9 {
 public:
  std::vector<FakeAdapter> adapters;

  // CheckDeviceType: by default a back buffer of the adapter format, or
  // A8R8G8B8 on X8R8G8B8, both windowed and full screen.
  std::function<bool(UINT, D3DDEVTYPE, D3DFORMAT adapter, D3DFORMAT back_buffer, BOOL windowed)>
      device_type_ok = [](UINT, D3DDEVTYPE, D3DFORMAT adapter, D3DFORMAT back_buffer, BOOL) {
        return back_buffer == adapter ||
               (adapter == D3DFMT_X8R8G8B8 && back_buffer == D3DFMT_A8R8G8B8);
      };
  // Depth-stencil formats that pass CheckDeviceFormat and, unless listed in
  // depth_mismatch, CheckDepthStencilMatch.
  std::set<D3DFORMAT> depth_formats{D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D16};
  std::set<std::pair<D3DFORMAT, D3DFORMAT>> depth_mismatch;  // (back buffer, depth)
  // Multisample types offered on colour formats, with their quality counts.
  std::vector<std::pair<D3DMULTISAMPLE_TYPE, DWORD>> multisample{
      {D3DMULTISAMPLE_NONE, 1}, {D3DMULTISAMPLE_4_SAMPLES, 2}};
  // Colour formats on which no multisampling at all is offered.
  std::set<D3DFORMAT> no_multisample_formats;
  // (depth format, type) pairs refused: the enumeration's conflicts.
  std::set<std::pair<D3DFORMAT, D3DMULTISAMPLE_TYPE>> depth_multisample_refused;
  // Formats CheckDeviceFormat refuses for every other use (render targets,
  // textures): a device without them.
  std::set<D3DFORMAT> formats_refused;

  // IUnknown: the object lives on the test's stack.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE RegisterSoftwareDevice(void*) override { return D3DERR_NOTAVAILABLE; }
  UINT STDMETHODCALLTYPE GetAdapterCount() override { return static_cast<UINT>(adapters.size()); }
  HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT a, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
    if (a >= adapters.size()) return D3DERR_INVALIDCALL;
    *id = D3DADAPTER_IDENTIFIER9{};
    std::strncpy(id->Description, adapters[a].description, sizeof(id->Description) - 1);
    std::strncpy(id->Driver, "fake.dll", sizeof(id->Driver) - 1);
    return D3D_OK;
  }
  UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT a, D3DFORMAT format) override {
    return static_cast<UINT>(ModesOf(a, format).size());
  }
  HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT a, D3DFORMAT format, UINT i, D3DDISPLAYMODE* mode) override {
    std::vector<D3DDISPLAYMODE> modes = ModesOf(a, format);
    if (i >= modes.size()) return D3DERR_INVALIDCALL;
    *mode = modes[i];
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* mode) override {
    if (a >= adapters.size()) return D3DERR_INVALIDCALL;
    *mode = adapters[a].desktop;
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT a, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                            D3DFORMAT back_buffer, BOOL windowed) override {
    if (Device(a, type) == nullptr) return D3DERR_NOTAVAILABLE;
    return device_type_ok(a, type, adapter_format, back_buffer, windowed) ? D3D_OK
                                                                           : D3DERR_NOTAVAILABLE;
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT a, D3DDEVTYPE type, D3DFORMAT, DWORD usage,
                                              D3DRESOURCETYPE, D3DFORMAT format) override {
    if (Device(a, type) == nullptr) return D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
      return depth_formats.count(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    return formats_refused.count(format) ? D3DERR_NOTAVAILABLE : D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT a, D3DDEVTYPE type, D3DFORMAT surface, BOOL,
                                                       D3DMULTISAMPLE_TYPE ms, DWORD* qualities) override {
    if (Device(a, type) == nullptr) return D3DERR_NOTAVAILABLE;
    if (depth_formats.count(surface) || surface == D3DFMT_D16 || surface == D3DFMT_D32) {
      return depth_multisample_refused.count({surface, ms}) ? D3DERR_NOTAVAILABLE : D3D_OK;
    }
    if (no_multisample_formats.count(surface)) return D3DERR_NOTAVAILABLE;
    for (const auto& entry : multisample) {
      if (entry.first == ms) {
        if (qualities) *qualities = entry.second;
        return D3D_OK;
      }
    }
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT a, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT back_buffer,
                                                   D3DFORMAT depth) override {
    if (Device(a, type) == nullptr) return D3DERR_NOTAVAILABLE;
    return depth_mismatch.count({back_buffer, depth}) ? D3DERR_NOTAVAILABLE : D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override {
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT a, D3DDEVTYPE type, D3DCAPS9* caps) override {
    const FakeDevice* device = Device(a, type);
    if (device == nullptr) return D3DERR_NOTAVAILABLE;
    *caps = device->caps;
    return D3D_OK;
  }
  HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT) override { return nullptr; }
  HRESULT STDMETHODCALLTYPE CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                                         IDirect3DDevice9** device) override {
    if (device) *device = nullptr;
    return D3DERR_NOTAVAILABLE;
  }

 private:
  const FakeDevice* Device(UINT a, D3DDEVTYPE type) const {
    if (a >= adapters.size()) return nullptr;
    for (const FakeDevice& device : adapters[a].devices) {
      if (device.type == type) return &device;
    }
    return nullptr;
  }
  std::vector<D3DDISPLAYMODE> ModesOf(UINT a, D3DFORMAT format) const {
    std::vector<D3DDISPLAYMODE> out;
    if (a >= adapters.size()) return out;
    for (const D3DDISPLAYMODE& mode : adapters[a].modes) {
      if (mode.Format == format) out.push_back(mode);
    }
    return out;
  }
};

// One adapter with a HAL and a REF device (same caps), the desktop mode
// 1280x1024 X8R8G8B8 and a few full-screen modes in X8R8G8B8 and R5G6B5,
// deliberately out of order.
inline FakeAdapter FakeStandardAdapter() {
  FakeAdapter adapter;
  adapter.modes = {
      {1280, 1024, 60, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_X8R8G8B8},
      {800, 600, 60, D3DFMT_X8R8G8B8},   {640, 480, 60, D3DFMT_X8R8G8B8},
      {1024, 768, 60, D3DFMT_R5G6B5},    {1280, 1024, 0, D3DFMT_X8R8G8B8},
  };
  adapter.devices = {{D3DDEVTYPE_HAL, FakeCaps(D3DDEVTYPE_HAL)},
                     {D3DDEVTYPE_REF, FakeCaps(D3DDEVTYPE_REF)}};
  return adapter;
}

}  // namespace kxtest
