#include "render/effect_slots.h"

#include <cstdio>
#include <string>

#include "core/display/device.h"
#include "core/display/device_resource.h"
#include "core/system/com_release.h"
#include "core/system/platform_seams.h"
#include "kxlib/kx.h"

namespace KXL {

uint8_t ShaderTargetsMade = 0;

namespace {

constexpr int kRenderTargetSlotCount = 8;
constexpr int32_t kShaderTargetSize = 1024;

EffectSlot g_slots[kEffectSlotCount];
EffectSlot g_spare_slot;
ShaderTargets g_targets;
RenderTargetSlot g_rt_slots[kRenderTargetSlotCount];

bool RenderTargetIndexValid(int i) { return i >= 0 && i < kRenderTargetSlotCount; }

// One attempt of the effect loader. When it returns error text, that text
// replaces *error_text; a missing file returns none and keeps what an earlier
// attempt said, so a source that does not compile is reported by its
// compiler's text even when no precompiled file exists either.
ID3DXEffect* EffectFromFile(const char* path, std::string* error_text) {
  ID3DXEffect* effect = nullptr;
  ID3DXBuffer* errors = nullptr;
  const HRESULT hr =
      D3DXCreateEffectFromFileA(Device, path, nullptr, nullptr, D3DXSHADER_DEBUG, nullptr, &effect, &errors);
  if (errors) {
    const char* text = static_cast<const char*>(errors->GetBufferPointer());
    const DWORD size = errors->GetBufferSize();
    if (text && size) error_text->assign(text, strnlen(text, size));
    errors->Release();
  }
  if (FAILED(hr)) ComRelease(effect);
  return effect;
}

// A level-0 surface of `texture`, or null.
IDirect3DSurface9* LevelZero(IDirect3DTexture9* texture) {
  IDirect3DSurface9* surface = nullptr;
  if (texture && FAILED(texture->GetSurfaceLevel(0, &surface))) surface = nullptr;
  return surface;
}

IDirect3DTexture9* RenderTexture(IDirect3DDevice9* device, int32_t width, int32_t height, D3DFORMAT format) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1, D3DUSAGE_RENDERTARGET,
                                   format, D3DPOOL_DEFAULT, &texture, nullptr))) {
    texture = nullptr;
  }
  return texture;
}

IDirect3DTexture9* WhiteTexel() {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(Device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr))) return nullptr;
  D3DLOCKED_RECT locked;
  if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
    ComRelease(texture);
    return nullptr;
  }
  *static_cast<uint32_t*>(locked.pBits) = 0xFFFFFFFFu;
  texture->UnlockRect(0);
  return texture;
}

// Whether Direct3D says the device can render into a texture of `format`.
// Without anyone to ask, the creation decides.
bool RenderTargetFormatSupported(D3DFORMAT format) {
  D3DDEVICE_CREATION_PARAMETERS creation;
  D3DDISPLAYMODE mode;
  if (!D3D || FAILED(Device->GetCreationParameters(&creation)) || FAILED(Device->GetDisplayMode(0, &mode))) {
    return true;
  }
  return SUCCEEDED(D3D->CheckDeviceFormat(creation.AdapterOrdinal, creation.DeviceType, mode.Format,
                                          D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, format));
}

IDirect3DSurface9* DepthSurface(int32_t width, int32_t height, D3DFORMAT format) {
  IDirect3DSurface9* surface = nullptr;
  if (FAILED(Device->CreateDepthStencilSurface(static_cast<UINT>(width), static_cast<UINT>(height), format,
                                               D3DMULTISAMPLE_NONE, 0, TRUE, &surface, nullptr))) {
    surface = nullptr;
  }
  return surface;
}

void ShaderTargetsReleaseAll() {
  for (int i = 0; i < 6; ++i) {
    ComRelease(g_targets.surface[i]);
    ComRelease(g_targets.texture[i]);
  }
  ComRelease(g_targets.depth);
  ComRelease(g_targets.shadow_surface);
  ComRelease(g_targets.shadow_map);
  ComRelease(g_targets.shadow_depth);
  ComRelease(g_targets.cube);
  ComRelease(g_targets.blank);
}

void EffectSlotsRelease() {
  for (EffectSlot& slot : g_slots) {
    slot.reload = 1;
    ComRelease(slot.effect);
  }
}

// Effects and default-pool targets hold the device: a DEFAULT-pool texture
// alive across Reset makes the reset fail, so everything goes before each
// reset and before the device is released, and the render-target slots come
// back after. A new device marks the effect slots too, so that a program
// starting in full screen (no reset during start-up) loads its effects.
struct EffectSlotsFollow : DeviceResource {
  HRESULT DeviceCreate(IDirect3DDevice9*) override {
    for (EffectSlot& slot : g_slots) slot.reload = 1;
    return S_OK;
  }
  HRESULT DeviceRestore(IDirect3DDevice9* device) override {
    RenderTargetCreateAll(device);
    RenderTargetFlagSet(0);
    return S_OK;
  }
  void DeviceInvalidate() override {
    ShaderResourcesRelease();
    RenderTargetReleaseAll();
  }
  void DeviceDestroy() override { DeviceInvalidate(); }
  // Whatever a program leaves loaded goes at exit.
  ~EffectSlotsFollow() {
    for (EffectSlot& slot : g_slots) ComRelease(slot.effect);
  }
};

}  // namespace

DeviceResource& EffectSlotsResource() {
  static EffectSlotsFollow* const resource = new EffectSlotsFollow();
  return *resource;
}

EffectSlot& EffectSlotGet(int slot) {
  if (slot < 0 || slot >= kEffectSlotCount) {
    ComRelease(g_spare_slot.effect);
    g_spare_slot.reload = 0;
    return g_spare_slot;
  }
  return g_slots[slot];
}

void EffectSlotLoad(int slot, const char* name, bool try_precompiled) {
  if (slot < 0 || slot >= kEffectSlotCount || !name || !Device) return;
  EffectSlot& s = g_slots[slot];
  if (!s.reload) return;
  s.reload = 0;

  char path[MAX_PATH + 64];
  std::string error_text;
  std::snprintf(path, sizeof path, "%s/System/HLSL/%s.fx", KX.DataFolder, name);
  ID3DXEffect* effect = EffectFromFile(path, &error_text);
  if (!effect && try_precompiled) {
    std::snprintf(path, sizeof path, "%s/System/HLSL/%s.fxo", KX.DataFolder, name);
    effect = EffectFromFile(path, &error_text);
  }
  if (effect) {
    // A marked slot normally holds nothing; one given an effect by hand keeps
    // no second reference.
    ComRelease(s.effect);
    s.effect = effect;
    return;
  }
  if (slot == kEffectHlsl3D) KX.LogPrint("*** ERROR *** HLSL_3D.fxo");
  seams::MessageBoxShow(nullptr, error_text.empty() ? path : error_text.c_str(), "ERROR", MB_OK);
}

const ShaderTargets& ShaderTargetsGet() { return g_targets; }

void ShaderTargetsCreate() {
  KX.LogPrint("Shader 初期化");
  g_targets.width = kShaderTargetSize;
  g_targets.height = kShaderTargetSize;
  const int32_t w = g_targets.width, h = g_targets.height;
  KX.LogPrint("Shader TexSize %d×%d", w, h);
  if (!Device) return;

  for (int i = 0; i < 6; ++i) {
    ComRelease(g_targets.surface[i]);
    ComRelease(g_targets.texture[i]);
    g_targets.texture[i] = RenderTexture(Device, w, h, D3DFMT_A8R8G8B8);
    g_targets.surface[i] = LevelZero(g_targets.texture[i]);
    // A new target holds whatever the memory held; a frame that draws
    // nothing into it (no HLSL_3D effect) must not show that.
    if (g_targets.surface[i]) Device->ColorFill(g_targets.surface[i], nullptr, D3DCOLOR_ARGB(255, 0, 0, 0));
  }
  ComRelease(g_targets.depth);
  g_targets.depth = DepthSurface(w, h, D3DFMT_D24X8);

  ComRelease(g_targets.shadow_surface);
  ComRelease(g_targets.shadow_map);
  g_targets.shadow_map = ShadowMapCreate([w, h](D3DFORMAT format) {
    return RenderTargetFormatSupported(format) ? RenderTexture(Device, w, h, format) : nullptr;
  });
  g_targets.shadow_surface = LevelZero(g_targets.shadow_map);

  ComRelease(g_targets.shadow_depth);
  g_targets.shadow_depth = DepthSurface(w, h, D3DFMT_D16);

  ComRelease(g_targets.blank);
  g_targets.blank = WhiteTexel();

  ComRelease(g_targets.cube);
  if (FAILED(Device->CreateCubeTexture(static_cast<UINT>(w), 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                       D3DPOOL_DEFAULT, &g_targets.cube, nullptr))) {
    g_targets.cube = nullptr;
  }
}

IDirect3DTexture9* ShadowMapCreate(const std::function<IDirect3DTexture9*(D3DFORMAT)>& make) {
  KX.LogPrint("ShadowMap D3DFMT_R32F");
  if (IDirect3DTexture9* map = make(D3DFMT_R32F)) return map;
  KX.LogPrint("ShadowMap D3DFMT_R16F");
  if (IDirect3DTexture9* map = make(D3DFMT_R16F)) return map;
  KX.LogPrint("ShadowMap 未対応");
  return nullptr;
}

void ShaderResourcesRelease() {
  ShaderTargetsMade = 0;
  EffectSlotsRelease();
  ShaderTargetsReleaseAll();
}

const RenderTargetSlot& RenderTargetSlotGet(int i) {
  static const RenderTargetSlot empty;
  return RenderTargetIndexValid(i) ? g_rt_slots[i] : empty;
}

void RenderTargetRelease(int i) {
  if (!RenderTargetIndexValid(i)) return;
  ComRelease(g_rt_slots[i].surface);
  ComRelease(g_rt_slots[i].texture);
}

void RenderTargetCreate(IDirect3DDevice9* device, int i) {
  if (!RenderTargetIndexValid(i) || !device) return;
  RenderTargetSlot& slot = g_rt_slots[i];
  RenderTargetRelease(i);
  slot.state = 0;
  // A slot without a size asks for nothing: the device would refuse it.
  if (slot.width <= 0 || slot.height <= 0) return;
  slot.texture = RenderTexture(device, slot.width, slot.height, D3DFMT_A8R8G8B8);
  slot.surface = LevelZero(slot.texture);
}

void RenderTargetFlagSet(int i) {
  if (RenderTargetIndexValid(i)) g_rt_slots[i].flag = 1;
}

void RenderTargetReleaseAll() {
  for (int i = 0; i < kRenderTargetSlotCount; ++i) RenderTargetRelease(i);
}

void RenderTargetCreateAll(IDirect3DDevice9* device) {
  for (int i = 0; i < kRenderTargetSlotCount; ++i) RenderTargetCreate(device, i);
}

}  // namespace KXL
