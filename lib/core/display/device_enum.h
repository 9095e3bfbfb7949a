// The adapter enumeration: a tree of everything Direct3D 9 offers that the
// library can use, built once before the device is created. The device layer
// picks its settings from it and the "Direct3D Settings" dialog offers it.
//
// Ownership: the DeviceEnum owns every AdapterInfo, each AdapterInfo its
// DeviceInfos, each DeviceInfo its DeviceCombos, and each record its lists.
// DeviceSettings and the dialog hold plain pointers into the tree, which stay
// valid until the DeviceEnum is freed (at exit).
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

#include "core/base/array_list.h"

namespace KXL {

// Vertex-processing types of a combination and of DeviceSettings.
enum VertexProcessingType : int32_t {
  SOFTWARE_VP = 0,       // D3DCREATE_SOFTWARE_VERTEXPROCESSING
  MIXED_VP = 1,          // D3DCREATE_MIXED_VERTEXPROCESSING (never offered)
  HARDWARE_VP = 2,       // D3DCREATE_HARDWARE_VERTEXPROCESSING
  PURE_HARDWARE_VP = 3,  // hardware + D3DCREATE_PUREDEVICE
};

// A depth-stencil format that Direct3D refuses with a multisample type.
struct DepthMultisampleConflict {
  D3DFORMAT DepthStencilFormat;
  D3DMULTISAMPLE_TYPE MultiSampleType;
};

// One usable (adapter format, back-buffer format, windowed or not) set of a
// device type, with what may go with it. Every list holds values:
//   DepthStencilFormats    D3DFORMAT (empty while no depth buffer is used)
//   MultiSampleTypes       D3DMULTISAMPLE_TYPE
//   MultiSampleQualities   DWORD, the number of quality levels of the type
//                          at the same index of MultiSampleTypes
//   Conflicts              DepthMultisampleConflict
//   VertexProcessingTypes  int32_t (VertexProcessingType)
//   PresentIntervals       UINT (D3DPRESENT_INTERVAL_*)
struct DeviceCombo {
  DeviceCombo();

  int32_t AdapterOrdinal = 0;
  D3DDEVTYPE DevType = D3DDEVTYPE_HAL;
  D3DFORMAT AdapterFormat = D3DFMT_UNKNOWN;
  D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
  uint8_t IsWindowed = 0;
  ArrayList<D3DFORMAT> DepthStencilFormats;
  ArrayList<D3DMULTISAMPLE_TYPE> MultiSampleTypes;
  ArrayList<DWORD> MultiSampleQualities;
  ArrayList<DepthMultisampleConflict> Conflicts;
  ArrayList<int32_t> VertexProcessingTypes;
  ArrayList<UINT> PresentIntervals;

  // True when the pair is listed as conflicting.
  bool Conflicting(D3DFORMAT depth_stencil, D3DMULTISAMPLE_TYPE type) const;
};

// One device type of an adapter. Combos: DeviceCombo pointers (owned).
struct DeviceInfo {
  DeviceInfo();
  ~DeviceInfo();
  DeviceInfo(const DeviceInfo&) = delete;
  DeviceInfo& operator=(const DeviceInfo&) = delete;

  int32_t AdapterOrdinal = 0;
  D3DDEVTYPE DevType = D3DDEVTYPE_HAL;
  D3DCAPS9 Caps{};
  ArrayList<DeviceCombo*> Combos;
};

// One adapter. DisplayModes: D3DDISPLAYMODE values of at least the minimum
// size in an allowed format, sorted by width, height, format, refresh rate.
// Devices: DeviceInfo pointers (owned).
struct AdapterInfo {
  AdapterInfo();
  ~AdapterInfo();
  AdapterInfo(const AdapterInfo&) = delete;
  AdapterInfo& operator=(const AdapterInfo&) = delete;

  int32_t AdapterOrdinal = 0;
  D3DADAPTER_IDENTIFIER9 AdapterIdentifier{};
  ArrayList<D3DDISPLAYMODE> DisplayModes;
  ArrayList<DeviceInfo*> Devices;
};

// The device layer's acceptance test of a device type for a vertex-processing
// type, adapter format and back-buffer format; null accepts everything.
using DeviceAcceptFn = bool (*)(const D3DCAPS9& caps, int32_t vertex_processing,
                                D3DFORMAT adapter_format, D3DFORMAT back_buffer_format);

class DeviceEnum {
 public:
  constexpr DeviceEnum() = default;
  ~DeviceEnum();  // frees the tree
  DeviceEnum(const DeviceEnum&) = delete;
  DeviceEnum& operator=(const DeviceEnum&) = delete;

  // Builds the tree from D3D. Returns 0; E_FAIL without a Direct3D object;
  // E_OUTOFMEMORY; or the failing code of a list operation. A tree built
  // before is freed first. Adapters, device types and combinations that
  // Direct3D refuses are left out silently.
  HRESULT DeviceEnumerate();
  // Frees the adapters with everything below them and both lists.
  void Free();

  IDirect3D9* D3D = nullptr;  // not owned; set before DeviceEnumerate
  ArrayList<AdapterInfo*> Adapters;
  DeviceAcceptFn AcceptCallback = nullptr;
  uint32_t MinFullscreenWidth = 640;
  uint32_t MinFullscreenHeight = 480;
  uint32_t MinColorChannelBits = 5;
  uint32_t MinAlphaChannelBits = 0;
  uint32_t MinDepthBits = 15;    // LibInit: 16 with the stencil flag
  uint32_t MinStencilBits = 0;   // LibInit: 4 with the stencil flag
  uint8_t UsesDepthBuffer = 0;   // LibInit: 1; depth-stencil formats required
  ArrayList<D3DFORMAT> AllowedAdapterFormats;

 private:
  HRESULT AdapterEnumerate(UINT ordinal, AdapterInfo* adapter, ArrayList<D3DFORMAT>* adapter_formats);
  HRESULT DevicesEnumerate(AdapterInfo* adapter, const ArrayList<D3DFORMAT>& adapter_formats);
  HRESULT CombosEnumerate(DeviceInfo* device, const ArrayList<D3DFORMAT>& adapter_formats);
  HRESULT DepthStencilFormatsBuild(DeviceCombo* combo);
  HRESULT MultiSampleTypesBuild(DeviceCombo* combo);
  HRESULT ConflictsBuild(DeviceCombo* combo);
  HRESULT VertexProcessingTypesBuild(const DeviceInfo& device, DeviceCombo* combo);
  HRESULT PresentIntervalsBuild(const DeviceInfo& device, DeviceCombo* combo);
};

// The library's one enumeration, built by AppWindowCreate; the Scene frees
// its tree at exit. Made at static construction and never destroyed (no
// exit-time destructor of its own runs in an order the link chooses); no
// constructor of another global may use it.
extern DeviceEnum& DeviceEnumeration;

// Bit counts of formats; 0 for formats not in the tables.
uint32_t ColorChannelBits(D3DFORMAT format);
uint32_t AlphaChannelBits(D3DFORMAT format);
uint32_t DepthBits(D3DFORMAT format);
uint32_t StencilBits(D3DFORMAT format);

// Name of a D3DFORMAT constant ("D3DFMT_A8R8G8B8", or "A8R8G8B8" without the
// prefix); "Unknown format" for a value that names no format. The text is
// static.
const char* FormatName(D3DFORMAT format, bool with_prefix);

// Copies at most `length` bytes of `source` and always ends `destination`
// with a zero at index length - 1 (or earlier). E_INVALIDARG for a null
// pointer or a length below 1, else 0.
HRESULT StrCopySafe(char* destination, const char* source, int32_t length);

}  // namespace KXL
