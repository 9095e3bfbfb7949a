// The Direct3D objects the shader drawing shares and that do not outlive a
// device reset: the six effect slots, the shader frame's render targets and
// the eight render-target slots. This unit owns all of them; users borrow the
// pointers for the current frame only.
//
// Every reset and every release of the device releases the effects and the
// targets and marks each effect slot for reload; the next user of a slot loads
// its effect again (EffectSlotLoad), the next shader frame makes the targets
// again (ShaderTargetsCreate). A new device marks the slots as well. Main
// thread only.
#pragma once

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <functional>

namespace KXL {

enum EffectSlotIndex : int {
  kEffectHlsl2D = 0,
  kEffectHlsl3D = 1,
  kEffectBone = 2,
  kEffectBumpMap = 3,
  kEffectBumpGround = 4,
  kEffectSlotCount = 6
};

struct EffectSlot {
  ID3DXEffect* effect = nullptr;  // owned by the slot; null when not loaded
  uint8_t reload = 0;             // 1: load the effect at the slot's next use
};

// Slot 0..5; any other index gives a spare record, emptied at each such
// call, that no load touches.
EffectSlot& EffectSlotGet(int slot);

// Loads "<DataFolder>/System/HLSL/<name>.fx" into `slot`, then, when that
// fails and `try_precompiled` is set, "<name>.fxo" beside it; only while the
// slot is marked for reload, and the mark is cleared first, so a file that
// does not load shows one "ERROR" box per marking, with the loader's error
// text, or the last path tried when no attempt returned any. On failure the
// slot keeps the effect it had. Nothing happens without a device (the mark
// stays).
void EffectSlotLoad(int slot, const char* name, bool try_precompiled);

// Runs the effect's current technique: Begin (which keeps the device state
// the effect changes), every pass in order with `draw` inside it, End (which
// puts that state back). A parameter set inside `draw` reaches the device
// only through CommitChanges. Nothing for a null effect or a failed Begin.
template <typename Draw>
void EffectRun(ID3DXEffect* effect, Draw&& draw) {
  UINT passes = 0;
  if (!effect || FAILED(effect->Begin(&passes, 0))) return;
  for (UINT p = 0; p < passes; ++p) {
    if (FAILED(effect->BeginPass(p))) continue;
    draw();
    effect->EndPass();
  }
  effect->End();
}

// The shader frame's targets: six 1024 x 1024 A8R8G8B8 render-target textures
// with their level-0 surfaces, the common D24X8 depth surface, the shadow map
// (R32F, else R16F, else none) with its surface, the D16 shadow depth and a
// cube target; and the white texel the frame gives untextured materials.
// Null where the device refused one.
struct ShaderTargets {
  int32_t width = 0;
  int32_t height = 0;
  IDirect3DTexture9* texture[6] = {};
  IDirect3DSurface9* surface[6] = {};
  IDirect3DSurface9* depth = nullptr;
  IDirect3DTexture9* shadow_map = nullptr;
  IDirect3DSurface9* shadow_surface = nullptr;
  IDirect3DSurface9* shadow_depth = nullptr;
  IDirect3DCubeTexture9* cube = nullptr;
  // One white texel: the texture of a material that has none, whatever the
  // data folder holds.
  IDirect3DTexture9* blank = nullptr;
};
const ShaderTargets& ShaderTargetsGet();

// 1 once the shader path's targets were made for the current device; the
// first shader-mode frame sets it before ShaderTargetsCreate, every device
// reset clears it again.
extern uint8_t ShaderTargetsMade;

// Makes the shader targets anew, with their log lines; the targets 0..5 start
// cleared to black.
void ShaderTargetsCreate();
// The shadow map's format chain: R32F, else R16F, each logged as it is
// tried, then "ShadowMap 未対応" and null when `make` (a render-target texture
// of the format, or null) refuses both. ShaderTargetsCreate makes one only of
// a format that Direct3D says the device renders to.
IDirect3DTexture9* ShadowMapCreate(const std::function<IDirect3DTexture9*(D3DFORMAT)>& make);
// Before a reset: made flag := 0, every effect slot released and marked for
// reload, every shader target released.
void ShaderResourcesRelease();

// Render-target slots 0..7 (other indices do nothing). Nothing gives a slot a
// size, so a creation leaves it empty; the slots follow the device anyway.
struct RenderTargetSlot {
  int32_t flag = 0;
  int32_t state = 0;  // set to 0 by RenderTargetCreate
  int32_t reserved[2] = {};
  int32_t width = 0;
  int32_t height = 0;
  IDirect3DTexture9* texture = nullptr;
  IDirect3DSurface9* surface = nullptr;
  int32_t reserved2 = 0;
};
const RenderTargetSlot& RenderTargetSlotGet(int i);

void RenderTargetRelease(int i);
void RenderTargetCreate(IDirect3DDevice9* device, int i);
void RenderTargetFlagSet(int i);
void RenderTargetReleaseAll();
void RenderTargetCreateAll(IDirect3DDevice9* device);

// The device resource of the effect slots and the render targets.
class DeviceResource;
DeviceResource& EffectSlotsResource();

}  // namespace KXL
