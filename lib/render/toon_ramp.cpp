#include "render/toon_ramp.h"

#include <windows.h>

#include <cstdio>

#include "core/system/com_release.h"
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

}  // namespace KXL
