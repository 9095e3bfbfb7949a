#include "render/toon_ramp.h"

#include <windows.h>

#include <cstdio>

#include "core/display/device.h"
#include "core/system/com_release.h"
#include "core/texture/texture_loader.h"
#include "kxlib/kx.h"

namespace KXL {

TextureSlot ToonTextureSlot;
uint8_t ToonLoaded = 0;

bool ToonRampLoad() {
  if (!Device) return false;
  char path[MAX_PATH];
  std::snprintf(path, sizeof path, "%s\\System\\Toon.JPG", KX.DataFolder);
  TextureFileLoad(ToonTextureSlot.Texture, KX.DataFolder, path, &ToonTextureSlot.Info);
  if (ToonTextureSlot.Texture) {
    ToonLoaded = 1;
    return true;
  }
  ToonTextureSlot.Info.Width = 32;
  ToonTextureSlot.Info.Height = 32;
  return false;
}

void ToonRampRelease() { ComRelease(ToonTextureSlot.Texture); }

void ToonRampReload() {
  if (!ToonLoaded) return;
  // A ramp that no longer loads turns toon shading off, as at start-up.
  ToonLoaded = 0;
  ToonRampLoad();
}

}  // namespace KXL
