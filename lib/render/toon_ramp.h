// The toon ramp ("<DataFolder>\System\Toon.JPG"): stage 1 of the materials
// while it is loaded, which also turns the fixed-function lighting off.
// LibInit loads it when the program's LibConfig asks for toon shading.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "core/texture/texture_table.h"

namespace KXL {

// The ramp and its image size; ToonLoaded is 1 once it loaded.
extern TextureSlot ToonTextureSlot;
extern uint8_t ToonLoaded;

// Loads the ramp on `device`; false without a device or when it does not
// load (the slot then reports 32 x 32).
bool ToonRampLoad(IDirect3DDevice9* device);
// Around a device made anew: the ramp lets go of the old device (ToonLoaded
// stays: it says to load the ramp again), and loads again on the new one. A
// ramp that no longer loads turns toon shading off (ToonLoaded 0).
void ToonRampRelease();
void ToonRampReload(IDirect3DDevice9* device);

}  // namespace KXL
