// The scene's 2D objects, bone-mesh slots and effect store, their loaders
// (file reading, the loaders' texts, the textures their files name) and the
// device side of their textures. Main thread.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "anim2d/bone_mesh_table.h"
#include "anim2d/effect_store.h"
#include "anim2d/obj2_list.h"

namespace KXL {

// The tables, made on first use and never destroyed: the Scene empties them
// at exit (Anim2DTablesFree).
Obj2List& Obj2Objects();
BoneMeshTable& BoneMeshes();
EffectStore& Effects();
// The bone-mesh table when something has made it, else null: what only reads
// it each frame leaves a game that loads no bone mesh without its 550 KB.
BoneMeshTable* BoneMeshesMade();

// The library's shutdown of the 2D tables that were made: the effect data,
// instances and particles, every 2D object with its textures, every
// bone-mesh slot.
void Anim2DTablesFree();

// Around a device made anew: the 2D object and bone-mesh textures let go of
// the old device, then load again on `device` from the files they came
// from, and the device resource that does so. (Effect textures live in the
// texture table, which reloads its own.)
void Anim2DTexturesRelease();
void Anim2DTexturesReload(IDirect3DDevice9* device);
class DeviceResource;
DeviceResource& Anim2DTexturesResource();

}  // namespace KXL

