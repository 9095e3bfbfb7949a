// The scene's 2D objects, bone-mesh slots and effect store, their loaders
// (file reading, the loaders' texts, the textures their files name) and the
// device side of their textures. Main thread.
#pragma once

#include <cstdint>

#include "anim2d/bone_mesh_table.h"
#include "anim2d/effect_store.h"
#include "anim2d/obj2_list.h"

namespace KXL {

// The tables, made on first use and freed at exit with their textures.
Obj2List& Obj2Objects();
BoneMeshTable& BoneMeshes();
EffectStore& Effects();

// Around a device made anew: the 2D object and bone-mesh textures let go of
// the old device, then load again from the files they came from. (Effect
// textures live in the texture table, which reloads its own.)
void Anim2DTexturesRelease();
void Anim2DTexturesReload();

// The 2D steps of the per-pass animation update with the step of the pass,
// logging when the particle limit starts refusing spawns.
void Anim2DUpdate(float step);
// Its first half: the clocks of 2D objects, bone meshes, effects and
// particles, without posing.
void Anim2DClocksAdvance(float step);


}  // namespace KXL

namespace KXL {

// Once per pass of the main loop, before the frame is drawn: nothing while
// the animation-stop byte is set or a video plays; else, with the step of the
// pass (the frame factor while V-sync is on, else 1): one movie frame, the
// clocks of 2D objects, bone meshes, effects and particles, the models'
// clocks, the 2D poses and last the 3D poses.
void AnimationUpdate();

}  // namespace KXL
