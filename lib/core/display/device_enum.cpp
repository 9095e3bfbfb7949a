/*
 * Builds the adapter enumeration tree and provides the format helpers the device layer uses.
 * DeviceEnumerate walks the adapters. For each one, AdapterEnumerate collects the display modes
 * and their distinct formats, and DevicesEnumerate tries each device type. CombosEnumerate then
 * tries every adapter format, back-buffer format and windowed flag, filling each combination's
 * lists through the Build methods in a fixed order. A record whose required child list comes out
 * empty is deleted instead of being added, so an adapter enters the tree only with at least one
 * device, and a device only with at least one combination. All of this needs D3D to be set first.
 */
#include "core/display/device_enum.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

namespace KXL {

// Allocated with new and never deleted, so the reference stays valid through static destruction.
// Only the tree inside it is freed, by Free.
DeviceEnum& DeviceEnumeration = *new DeviceEnum();

namespace {

// Back-buffer formats tried for every adapter format, best first.
constexpr D3DFORMAT kBackBufferFormats[] = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
    D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5,
};

// Depth-stencil formats tried when a depth buffer is used; D16 is the
// untested fallback when none of these passes.
constexpr D3DFORMAT kDepthStencilFormats[] = {
    D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32,
};

// Devices are added to AdapterInfo::Devices in this order. A type whose GetDeviceCaps fails is
// skipped.
constexpr D3DDEVTYPE kDeviceTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF};

// Kept in this order in PresentIntervals, leaving out the ones that are not offered.
constexpr UINT kPresentIntervals[] = {
    D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE,
    D3DPRESENT_INTERVAL_TWO,       D3DPRESENT_INTERVAL_THREE,   D3DPRESENT_INTERVAL_FOUR,
};

// qsort comparator ordering modes by width, then height, then format value, then refresh rate. It
// returns -1/0/1 instead of a difference because UINT subtraction would wrap. Example: 800x600
// sorts before 1024x768, and two 1024x768 modes of the same format sort 60 Hz before 75 Hz.
int DisplayModeCompare(const void* a, const void* b) {
  const D3DDISPLAYMODE& x = *static_cast<const D3DDISPLAYMODE*>(a);
  const D3DDISPLAYMODE& y = *static_cast<const D3DDISPLAYMODE*>(b);
  if (x.Width != y.Width) return x.Width < y.Width ? -1 : 1;
  if (x.Height != y.Height) return x.Height < y.Height ? -1 : 1;
  if (x.Format != y.Format) return static_cast<UINT>(x.Format) < static_cast<UINT>(y.Format) ? -1 : 1;
  if (x.RefreshRate != y.RefreshRate) return x.RefreshRate < y.RefreshRate ? -1 : 1;
  return 0;
}

struct FormatNameEntry {
  D3DFORMAT format;
  const char* name;
};

// Stringizes the constant itself, so each entry's name always begins with "D3DFMT_", which
// FormatName relies on.
#define KX_FORMAT(name) {name, #name}
// Values instead of names for the formats that headers built without the
// extended interfaces leave out.
constexpr FormatNameEntry kFormatNames[] = {
    KX_FORMAT(D3DFMT_UNKNOWN),
    KX_FORMAT(D3DFMT_R8G8B8),
    KX_FORMAT(D3DFMT_A8R8G8B8),
    KX_FORMAT(D3DFMT_X8R8G8B8),
    KX_FORMAT(D3DFMT_R5G6B5),
    KX_FORMAT(D3DFMT_X1R5G5B5),
    KX_FORMAT(D3DFMT_A1R5G5B5),
    KX_FORMAT(D3DFMT_A4R4G4B4),
    KX_FORMAT(D3DFMT_R3G3B2),
    KX_FORMAT(D3DFMT_A8),
    KX_FORMAT(D3DFMT_A8R3G3B2),
    KX_FORMAT(D3DFMT_X4R4G4B4),
    KX_FORMAT(D3DFMT_A2B10G10R10),
    KX_FORMAT(D3DFMT_A8B8G8R8),
    KX_FORMAT(D3DFMT_X8B8G8R8),
    KX_FORMAT(D3DFMT_G16R16),
    KX_FORMAT(D3DFMT_A2R10G10B10),
    KX_FORMAT(D3DFMT_A16B16G16R16),
    KX_FORMAT(D3DFMT_A8P8),
    KX_FORMAT(D3DFMT_P8),
    KX_FORMAT(D3DFMT_L8),
    KX_FORMAT(D3DFMT_A8L8),
    KX_FORMAT(D3DFMT_A4L4),
    KX_FORMAT(D3DFMT_V8U8),
    KX_FORMAT(D3DFMT_L6V5U5),
    KX_FORMAT(D3DFMT_X8L8V8U8),
    KX_FORMAT(D3DFMT_Q8W8V8U8),
    KX_FORMAT(D3DFMT_V16U16),
    KX_FORMAT(D3DFMT_A2W10V10U10),
    KX_FORMAT(D3DFMT_UYVY),
    KX_FORMAT(D3DFMT_R8G8_B8G8),
    KX_FORMAT(D3DFMT_YUY2),
    KX_FORMAT(D3DFMT_G8R8_G8B8),
    KX_FORMAT(D3DFMT_DXT1),
    KX_FORMAT(D3DFMT_DXT2),
    KX_FORMAT(D3DFMT_DXT3),
    KX_FORMAT(D3DFMT_DXT4),
    KX_FORMAT(D3DFMT_DXT5),
    KX_FORMAT(D3DFMT_D16_LOCKABLE),
    KX_FORMAT(D3DFMT_D32),
    KX_FORMAT(D3DFMT_D15S1),
    KX_FORMAT(D3DFMT_D24S8),
    KX_FORMAT(D3DFMT_D24X8),
    KX_FORMAT(D3DFMT_D24X4S4),
    KX_FORMAT(D3DFMT_D16),
    KX_FORMAT(D3DFMT_D32F_LOCKABLE),
    KX_FORMAT(D3DFMT_D24FS8),
    {static_cast<D3DFORMAT>(84), "D3DFMT_D32_LOCKABLE"},
    {static_cast<D3DFORMAT>(85), "D3DFMT_S8_LOCKABLE"},
    KX_FORMAT(D3DFMT_L16),
    KX_FORMAT(D3DFMT_VERTEXDATA),
    KX_FORMAT(D3DFMT_INDEX16),
    KX_FORMAT(D3DFMT_INDEX32),
    KX_FORMAT(D3DFMT_Q16W16V16U16),
    KX_FORMAT(D3DFMT_MULTI2_ARGB8),
    KX_FORMAT(D3DFMT_R16F),
    KX_FORMAT(D3DFMT_G16R16F),
    KX_FORMAT(D3DFMT_A16B16G16R16F),
    KX_FORMAT(D3DFMT_R32F),
    KX_FORMAT(D3DFMT_G32R32F),
    KX_FORMAT(D3DFMT_A32B32G32R32F),
    KX_FORMAT(D3DFMT_CxV8U8),
    {static_cast<D3DFORMAT>(118), "D3DFMT_A1"},
    {static_cast<D3DFORMAT>(119), "D3DFMT_A2B10G10R10_XR_BIAS"},
    {static_cast<D3DFORMAT>(199), "D3DFMT_BINARYBUFFER"},
};
#undef KX_FORMAT

// Seven characters, the length of "D3DFMT_" without its terminator; FormatName skips this many to
// drop the prefix.
constexpr size_t kFormatPrefixLength = sizeof("D3DFMT_") - 1;

}  // namespace

// --- tree records ---

DeviceCombo::DeviceCombo()
 {}

// Reports only pairs that ConflictsBuild recorded; any pair not listed counts as compatible.
bool DeviceCombo::Conflicting(D3DFORMAT depth_stencil, D3DMULTISAMPLE_TYPE type) const {
  DepthMultisampleConflict pair{};  // zeroed, so padding-free byte compare holds
  pair.DepthStencilFormat = depth_stencil;
  pair.MultiSampleType = type;
  return Conflicts.Contains(pair);
}

DeviceInfo::DeviceInfo() {}

// A DeviceInfo owns its combinations, so it deletes each one before freeing the pointer list.
DeviceInfo::~DeviceInfo() {
  for (uint32_t i = 0; i < Combos.Count; ++i) delete Combos.At(i);
  Combos.Free();
}

AdapterInfo::AdapterInfo()
 {}

// Deleting each DeviceInfo cascades down to its combinations.
AdapterInfo::~AdapterInfo() {
  for (uint32_t i = 0; i < Devices.Count; ++i) delete Devices.At(i);
  Devices.Free();
}

// --- enumeration ---

DeviceEnum::~DeviceEnum() { Free(); }

// Deletes the whole tree. Any DeviceSettings pointer into it dangles afterwards.
void DeviceEnum::Free() {
  for (uint32_t i = 0; i < Adapters.Count; ++i) delete Adapters.At(i);
  Adapters.Free();
  AllowedAdapterFormats.Free();
}

HRESULT DeviceEnum::DeviceEnumerate() {
  // Returns before touching anything, so a tree built earlier survives a call made without a
  // Direct3D object.
  if (D3D == nullptr) return E_FAIL;
  Free();
  Adapters.Free();
  AllowedAdapterFormats.Free();
  // The allowed list is rebuilt on every call. Modes in any other adapter format never enter the
  // tree.
  for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10}) {
    HRESULT hr = AllowedAdapterFormats.Add(format);
    if (FAILED(hr)) return hr;
  }

  UINT adapter_count = D3D->GetAdapterCount();
  for (UINT ordinal = 0; ordinal < adapter_count; ++ordinal) {
    AdapterInfo* adapter = new (std::nothrow) AdapterInfo();
    // An early return keeps the adapters already added; the tree is left partial.
    if (adapter == nullptr) return E_OUTOFMEMORY;
    ArrayList<D3DFORMAT> adapter_formats;
    HRESULT hr = AdapterEnumerate(ordinal, adapter, &adapter_formats);
    if (SUCCEEDED(hr)) hr = DevicesEnumerate(adapter, adapter_formats);
    // Both enumerations succeeded but no device type produced a combination.
    if (SUCCEEDED(hr) && adapter->Devices.Count == 0) {
      delete adapter;  // nothing usable: left out of the tree
      continue;
    }
    if (SUCCEEDED(hr)) hr = Adapters.Add(adapter);
    // A failed step or a failed Add means the adapter is not in the list, so it is deleted here.
    // Its destructor frees whatever devices it already holds.
    if (FAILED(hr)) {
      delete adapter;
      return hr;
    }
  }
  return S_OK;
}

// The adapter's identifier and its display modes that are large enough, in
// an allowed format with enough colour bits; `adapter_formats` receives the
// distinct formats of the modes kept.
HRESULT DeviceEnum::AdapterEnumerate(UINT ordinal, AdapterInfo* adapter, ArrayList<D3DFORMAT>* adapter_formats) {
  adapter->AdapterOrdinal = static_cast<int32_t>(ordinal);
  D3D->GetAdapterIdentifier(ordinal, 0, &adapter->AdapterIdentifier);
  for (uint32_t f = 0; f < AllowedAdapterFormats.Count; ++f) {
    D3DFORMAT allowed = AllowedAdapterFormats.At(f);
    // Modes are counted and enumerated separately for each allowed format. An index whose
    // EnumAdapterModes fails is skipped, not treated as an error.
    UINT mode_count = D3D->GetAdapterModeCount(ordinal, allowed);
    for (UINT m = 0; m < mode_count; ++m) {
      D3DDISPLAYMODE mode{};
      if (FAILED(D3D->EnumAdapterModes(ordinal, allowed, m, &mode))) continue;
      // With the defaults of 640x480 and 5 colour bits, a 640x480 R5G6B5 mode is kept. A mode
      // whose format is missing from ColorChannelBits' table counts as 0 bits and is dropped.
      if (mode.Width < MinFullscreenWidth || mode.Height < MinFullscreenHeight ||
          ColorChannelBits(mode.Format) < MinColorChannelBits) {
        continue;
      }
      HRESULT hr = adapter->DisplayModes.Add(mode);
      if (FAILED(hr)) return hr;
      // Each format is recorded once, so CombosEnumerate tries each adapter format only once.
      if (!adapter_formats->Contains(mode.Format)) {
        hr = adapter_formats->Add(mode.Format);
        if (FAILED(hr)) return hr;
      }
    }
  }
  // Sorting is skipped for zero or one mode, where the list is already in order.
  if (adapter->DisplayModes.Count > 1) {
    std::qsort(adapter->DisplayModes.Data, adapter->DisplayModes.Count, sizeof(D3DDISPLAYMODE),
               DisplayModeCompare);
  }
  return S_OK;
}

HRESULT DeviceEnum::DevicesEnumerate(AdapterInfo* adapter, const ArrayList<D3DFORMAT>& adapter_formats) {
  for (D3DDEVTYPE type : kDeviceTypes) {
    DeviceInfo* device = new (std::nothrow) DeviceInfo();
    if (device == nullptr) return E_OUTOFMEMORY;
    device->AdapterOrdinal = adapter->AdapterOrdinal;
    device->DevType = type;
    // A failing GetDeviceCaps means this device type does not exist on the adapter.
    if (FAILED(D3D->GetDeviceCaps(static_cast<UINT>(adapter->AdapterOrdinal), type, &device->Caps))) {
      delete device;  // this device type does not exist here
      continue;
    }
    HRESULT hr = CombosEnumerate(device, adapter_formats);
    if (SUCCEEDED(hr) && device->Combos.Count == 0) {
      delete device;
      continue;
    }
    if (SUCCEEDED(hr)) hr = adapter->Devices.Add(device);
    // On a failed Add the device is deleted, and the error goes up to DeviceEnumerate, which
    // deletes the adapter.
    if (FAILED(hr)) {
      delete device;
      return hr;
    }
  }
  return S_OK;
}

// For one adapter format this tries up to 6 back-buffer formats times 2 windowed flags, so at most
// 12 combinations.
HRESULT DeviceEnum::CombosEnumerate(DeviceInfo* device, const ArrayList<D3DFORMAT>& adapter_formats) {
  UINT ordinal = static_cast<UINT>(device->AdapterOrdinal);
  for (uint32_t f = 0; f < adapter_formats.Count; ++f) {
    D3DFORMAT adapter_format = adapter_formats.At(f);
    for (D3DFORMAT back_buffer : kBackBufferFormats) {
      // With the default minimum of 0 every format passes. With a minimum of 1, X8R8G8B8, R5G6B5
      // and X1R5G5B5 are dropped.
      if (AlphaChannelBits(back_buffer) < MinAlphaChannelBits) continue;
      // FALSE comes first, so for the same format pair the full-screen combination precedes the
      // windowed one in Combos.
      for (BOOL windowed : {FALSE, TRUE}) {
        if (FAILED(D3D->CheckDeviceType(ordinal, device->DevType, adapter_format, back_buffer, windowed))) {
          continue;
        }
        DeviceCombo* combo = new (std::nothrow) DeviceCombo();
        if (combo == nullptr) return E_OUTOFMEMORY;
        combo->AdapterOrdinal = device->AdapterOrdinal;
        combo->DevType = device->DevType;
        combo->AdapterFormat = adapter_format;
        combo->BackBufferFormat = back_buffer;
        combo->IsWindowed = windowed ? 1 : 0;

        // The depth and multisample lists must exist before ConflictsBuild, which pairs them up,
        // and the list checks run before the combination is added.
        HRESULT hr = DepthStencilFormatsBuild(combo);
        // Every list below must hold something for the combination to be
        // usable; an empty one drops it.
        bool usable = SUCCEEDED(hr) && (!UsesDepthBuffer || combo->DepthStencilFormats.Count > 0);
        if (usable) {
          hr = MultiSampleTypesBuild(combo);
          usable = SUCCEEDED(hr) && combo->MultiSampleTypes.Count > 0;
        }
        if (usable) {
          hr = ConflictsBuild(combo);
          // An empty conflict list is fine; it just means every pair works.
          usable = SUCCEEDED(hr);
        }
        if (usable) {
          hr = VertexProcessingTypesBuild(*device, combo);
          usable = SUCCEEDED(hr) && combo->VertexProcessingTypes.Count > 0;
        }
        if (usable) {
          hr = PresentIntervalsBuild(*device, combo);
          // PresentIntervalsBuild always offers DEFAULT, so the list is never empty and only a
          // failed Add drops the combination here.
          usable = SUCCEEDED(hr);
        }
        if (usable) hr = device->Combos.Add(combo);
        // An unusable combination is simply discarded. A failing list operation also aborts the
        // whole enumeration.
        if (!usable || FAILED(hr)) delete combo;
        if (FAILED(hr)) return hr;
      }
    }
  }
  return S_OK;
}

HRESULT DeviceEnum::DepthStencilFormatsBuild(DeviceCombo* combo) {
  // Without a depth buffer the list stays empty, which CombosEnumerate accepts in that case.
  if (!UsesDepthBuffer) return S_OK;
  UINT ordinal = static_cast<UINT>(combo->AdapterOrdinal);
  for (D3DFORMAT format : kDepthStencilFormats) {
    // With the stencil flag (minimums 16 and 4), D24S8 (24/8) and D24X4S4 (24/4) pass, while D24X8
    // and D32 have 0 stencil bits and are skipped. With the defaults (15 and 0) all four pass this
    // test.
    if (DepthBits(format) < MinDepthBits || StencilBits(format) < MinStencilBits) continue;
    // The format must be usable as a depth-stencil surface with the adapter format, and must also
    // match the combination's back-buffer format.
    if (FAILED(D3D->CheckDeviceFormat(ordinal, combo->DevType, combo->AdapterFormat,
                                      D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format))) {
      continue;
    }
    if (FAILED(D3D->CheckDepthStencilMatch(ordinal, combo->DevType, combo->AdapterFormat,
                                           combo->BackBufferFormat, format))) {
      continue;
    }
    HRESULT hr = combo->DepthStencilFormats.Add(format);
    if (FAILED(hr)) return hr;
  }
  // D16 is added without any check, so with a depth buffer the list is never empty after a
  // successful return.
  if (combo->DepthStencilFormats.Count == 0) {
    D3DFORMAT fallback = D3DFMT_D16;
    return combo->DepthStencilFormats.Add(fallback);
  }
  return S_OK;
}

HRESULT DeviceEnum::MultiSampleTypesBuild(DeviceCombo* combo) {
  UINT ordinal = static_cast<UINT>(combo->AdapterOrdinal);
  // Tests every enum value from NONE through 16 samples, including NONMASKABLE: 17 types in all.
  for (int t = D3DMULTISAMPLE_NONE; t <= D3DMULTISAMPLE_16_SAMPLES; ++t) {
    D3DMULTISAMPLE_TYPE type = static_cast<D3DMULTISAMPLE_TYPE>(t);
    DWORD qualities = 0;
    if (FAILED(D3D->CheckDeviceMultiSampleType(ordinal, combo->DevType, combo->BackBufferFormat,
                                               combo->IsWindowed, type, &qualities))) {
      continue;
    }
    HRESULT hr = combo->MultiSampleTypes.Add(type);
    // The quality count is added only after its type, so on success both lists grow together and
    // keep matching indices.
    if (SUCCEEDED(hr)) hr = combo->MultiSampleQualities.Add(qualities);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT DeviceEnum::ConflictsBuild(DeviceCombo* combo) {
  UINT ordinal = static_cast<UINT>(combo->AdapterOrdinal);
  for (uint32_t d = 0; d < combo->DepthStencilFormats.Count; ++d) {
    D3DFORMAT depth = combo->DepthStencilFormats.At(d);
    for (uint32_t m = 0; m < combo->MultiSampleTypes.Count; ++m) {
      D3DMULTISAMPLE_TYPE type = combo->MultiSampleTypes.At(m);
      // Checks the depth-stencil format itself against each multisample type; a refused pair
      // becomes a conflict. For example, 2 depth formats and 3 types give 6 checks.
      if (SUCCEEDED(D3D->CheckDeviceMultiSampleType(ordinal, combo->DevType, depth,
                                                    combo->IsWindowed, type, nullptr))) {
        continue;
      }
      DepthMultisampleConflict pair{};
      pair.DepthStencilFormat = depth;
      pair.MultiSampleType = type;
      HRESULT hr = combo->Conflicts.Add(pair);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT DeviceEnum::VertexProcessingTypesBuild(const DeviceInfo& device, DeviceCombo* combo) {
  // Asks AcceptCallback, the device layer's test. A null callback accepts every type.
  auto accepts = [&](int32_t type) {
    return AcceptCallback == nullptr ||
           AcceptCallback(device.Caps, type, combo->AdapterFormat, combo->BackBufferFormat);
  };
  auto add = [&](int32_t type) { return combo->VertexProcessingTypes.Add(type); };
  HRESULT hr = S_OK;
  // Types are added best first: pure hardware (only with PUREDEVICE), then hardware (both need
  // hardware T&L), then software. MIXED_VP is never added.
  if (device.Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
    if ((device.Caps.DevCaps & D3DDEVCAPS_PUREDEVICE) && accepts(PURE_HARDWARE_VP)) {
      hr = add(PURE_HARDWARE_VP);
      if (FAILED(hr)) return hr;
    }
    if (accepts(HARDWARE_VP)) {
      hr = add(HARDWARE_VP);
      if (FAILED(hr)) return hr;
    }
  }
  // If software is refused too, the list may stay empty and the combination is dropped. A
  // successful earlier Add leaves hr at S_OK.
  if (accepts(SOFTWARE_VP)) hr = add(SOFTWARE_VP);
  return hr;
}

HRESULT DeviceEnum::PresentIntervalsBuild(const DeviceInfo& device, DeviceCombo* combo) {
  for (UINT interval : kPresentIntervals) {
    // D3DPRESENT_INTERVAL_DEFAULT is 0, so a caps-bit test could never find it; it is always
    // offered.
    bool offered = interval == D3DPRESENT_INTERVAL_DEFAULT ||
                   (device.Caps.PresentationIntervals & interval) != 0;
    // A window cannot wait for more than one retrace per frame.
    if (combo->IsWindowed && (interval == D3DPRESENT_INTERVAL_TWO ||
                              interval == D3DPRESENT_INTERVAL_THREE ||
                              interval == D3DPRESENT_INTERVAL_FOUR)) {
      offered = false;
    }
    if (!offered) continue;
    HRESULT hr = combo->PresentIntervals.Add(interval);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// --- format tables ---

uint32_t ColorChannelBits(D3DFORMAT format) {
  // Returns the narrowest colour channel, so R5G6B5 gives 5, not 6, and R3G3B2 gives 2.
  switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return 8;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      return 5;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      return 4;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8R3G3B2:
      return 2;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10:
      return 10;
    default:
      return 0;
  }
}

// Formats with an X (unused) channel or no alpha at all give 0.
uint32_t AlphaChannelBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8R3G3B2:
      return 8;
    case D3DFMT_A1R5G5B5:
      return 1;
    case D3DFMT_A4R4G4B4:
      return 4;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10:
      return 2;
    default:
      return 0;
  }
}

// D24X4S4 counts only its 24 depth bits; its padding and stencil bits are not included.
uint32_t DepthBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D32:
      return 32;
    case D3DFMT_D15S1:
      return 15;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
      return 24;
    case D3DFMT_D16:
      return 16;
    default:
      return 0;
  }
}

// Pure depth formats such as D24X8, D32 and D16 give 0.
uint32_t StencilBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D15S1:
      return 1;
    case D3DFMT_D24S8:
      return 8;
    case D3DFMT_D24X4S4:
      return 4;
    default:
      return 0;
  }
}

// A linear scan where the first matching entry wins. Without the prefix, "D3DFMT_A8R8G8B8" plus 7
// characters gives "A8R8G8B8". The unknown text has no prefix, so it is returned the same either
// way.
const char* FormatName(D3DFORMAT format, bool with_prefix) {
  for (const FormatNameEntry& entry : kFormatNames) {
    if (entry.format == format) return with_prefix ? entry.name : entry.name + kFormatPrefixLength;
  }
  return "Unknown format";
}

HRESULT StrCopySafe(char* destination, const char* source, int32_t length) {
  if (destination == nullptr || source == nullptr || length < 1) return E_INVALIDARG;
  // strncpy fills all `length` bytes, padding with zeros when the source is shorter. Forcing the
  // last byte to zero then truncates a longer source: with length 4, "abcdef" becomes "abc".
  std::strncpy(destination, source, static_cast<size_t>(length));
  destination[length - 1] = '\0';
  return S_OK;
}

}  // namespace KXL
