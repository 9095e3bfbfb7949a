/*
 * Loads, releases and reloads the toon ramp texture, and sets stage 1's texture matrix so that
 * camera-space normals index the ramp by their angle to the light. ToonLoaded marks a ramp that
 * must be loaded again on a new device.
 */
#include "render/toon_ramp.h"

#include <windows.h>
#include <d3dx9.h>

#include <cmath>
#include <cstdio>

#include "core/display/device.h"
#include "core/system/com_release.h"
#include "core/system/lib_scene.h"
#include "core/texture/texture_loader.h"
#include "kxlib/kx.h"

namespace KXL {

TextureSlot ToonTextureSlot;
uint8_t ToonLoaded = 0;

bool ToonRampLoad(IDirect3DDevice9* device) {
  if (!device) return false;
  char path[MAX_PATH];
  std::snprintf(path, sizeof path, "%s\\System\\Toon.JPG", KX.DataFolder);
  TextureLoad(device, ToonTextureSlot.Texture, path, &ToonTextureSlot.Info);
  if (ToonTextureSlot.Texture) {
    ToonLoaded = 1;
    return true;
  }
  // A failed load leaves ToonLoaded as it was and the slot reporting 32 x 32.
  ToonTextureSlot.Info.Width = 32;
  ToonTextureSlot.Info.Height = 32;
  return false;
}

void ToonRampRelease() { ComRelease(ToonTextureSlot.Texture); }

void ToonRampReload(IDirect3DDevice9* device) {
  if (!ToonLoaded) return;
  // A ramp that no longer loads turns toon shading off, as at start-up.
  ToonLoaded = 0;
  ToonRampLoad(device);
}

void ToonShadeSetup() {
  if (!Device) return;
  const D3DXVECTOR3 light(Light.Position[0], Light.Position[1], Light.Position[2]);
  if (light.x != 0 || light.y != 0 || light.z != 0) {
    // Straight above or below, the usual up lies along the light.
    const D3DXVECTOR3 up = light.x == 0 && light.z == 0 ? D3DXVECTOR3(-light.y, 0, 0) : D3DXVECTOR3(0, 1, 0);
    const D3DXVECTOR3 eye(0, 0, 0);
    D3DXMATRIX view, turn, scale, shift, m;
    D3DXMatrixLookAtLH(&view, &eye, &light, &up);
    // Composed as view, a quarter turn about x, then a scale by 0.49 with v flipped and a shift by
    // 0.5. A normal along the light (n . l = 1) lands at v = 0.01, and one facing away at 0.99, so
    // v stays within 0.01..0.99.
    D3DXMatrixRotationX(&turn, -1.570796f);
    D3DXMatrixScaling(&scale, 0.49f, -0.49f, 1.0f);
    D3DXMatrixTranslation(&shift, 0.5f, 0.5f, 0.0f);
    D3DXMatrixMultiply(&m, &view, &turn);
    D3DXMatrixMultiply(&m, &m, &scale);
    D3DXMatrixMultiply(&m, &m, &shift);
    bool finite = true;
    // Non-finite entries, as from a non-finite light position, keep the previous matrix.
    for (int i = 0; i < 16; ++i) finite = finite && std::isfinite(static_cast<const float*>(m)[i]);
    if (finite) Device->SetTransform(D3DTS_TEXTURE1, &m);
  }
  Device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
  Device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
}

}  // namespace KXL
