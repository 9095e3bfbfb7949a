// The toon ramp ("<DataFolder>\System\Toon.JPG"): stage 1 of the materials
// while it is loaded, which also turns the fixed-function lighting off; the
// light then reaches the picture through the ramp's texture coordinates.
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

// The ramp's texture coordinates, before each frame of toon shading: stage 1
// generates them from the camera-space normal through a texture matrix that
// turns the light's direction into the top of the ramp, v = 0.5 - 0.49 (n . l)
// with l the light position normalised. A light at the origin has no
// direction: the matrix of the last frame stays.
void ToonShadeSetup();

}  // namespace KXL
