// The 2D part of the per-pass animation update: 2D objects, bone meshes,
// effect instances and particles advanced by one step of the frame clock,
// then posed. Platform-free.
#pragma once

#include "anim2d/bone_mesh_table.h"
#include "anim2d/effect_store.h"
#include "anim2d/obj2_list.h"

namespace KXL {

// Clocks: every 2D object in use and every bone mesh advances by `step`
// frames (a key search per whole frame); the effect instances advance by
// `step`, finished ones are deleted; the particles tick once.
ParticleUpdateReport Anim2DAdvance(Obj2List* objects, BoneMeshTable* meshes, EffectStore* effects,
                                   float step);
// Poses: part values of every 2D object in use; bone matrices and skinned
// vertices of every loaded bone mesh (not while `skin` is false).
void Anim2DPose(Obj2List* objects, BoneMeshTable* meshes, bool skin);

}  // namespace KXL
