// The per-pass animation update of every area: one movie frame, the clocks
// and poses of the 2D objects, bone meshes, effects and particles, then the
// models' clocks and poses. The 2D steps over given tables are
// platform-free; the update over the library's tables is the main loop's.
#pragma once

#include "anim2d/bone_mesh_table.h"
#include "anim2d/effect_store.h"
#include "anim2d/obj2_list.h"

namespace KXL {

// Once per pass of the main loop, before the frame is drawn: nothing while
// the animation-stop byte is set or a video plays; else, with the step of the
// pass (the frame factor while V-sync is on, else 1): one movie frame, the
// clocks of 2D objects, bone meshes, effects, particles and multi-part
// objects, the 2D poses, the multi-part objects' part matrices, the models'
// clocks and last the 3D poses.
void AnimationUpdate();

// The 2D steps of the update over the library's tables with the step of the
// pass, logging when the particle limit starts refusing spawns.
void Anim2DUpdate(float step);

// Clocks: every 2D object in use and every bone mesh advances by `step`
// frames (a key search per whole frame); the effect instances advance by
// `step`, finished ones are deleted; the particles tick once. `meshes` is
// null when no bone-mesh table was ever made (in Anim2DPose too).
ParticleUpdateReport Anim2DAdvance(Obj2List* objects, BoneMeshTable* meshes, EffectStore* effects,
                                   float step);
// Poses: part values of every 2D object in use; bone matrices and skinned
// vertices of every loaded bone mesh (not while `skin` is false).
void Anim2DPose(Obj2List* objects, BoneMeshTable* meshes, bool skin);

}  // namespace KXL
