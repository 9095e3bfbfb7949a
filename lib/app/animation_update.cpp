/*
 * Advances the 2D clocks of objects, bone meshes, effects and particles, then poses the objects
 * and skins the meshes; AnimationUpdate calls Anim2DAdvance first so that Anim2DPose reads clocks
 * that have already moved.
 */
#include "app/animation_update.h"

#include "anim2d/obj2_animation.h"

namespace KXL {

ParticleUpdateReport Anim2DAdvance(Obj2List* objects, BoneMeshTable* meshes, EffectStore* effects,
                                   float step) {
  for (int32_t id = 0; id < objects->Count(); ++id) Obj2_FrameAdvance(objects->Get(id), step);
  // A null table skips every slot, and empty slots are passed over.
  for (int32_t slot = 0; meshes && slot < kKxbSlotMax; ++slot) {
    if (BoneMesh2D* mesh = meshes->Mesh(slot)) KXB_FrameAdvance(mesh, step);
  }
  effects->InstanceUpdateAll(step);
  return effects->ParticlesUpdate(step);
}

void Anim2DPose(Obj2List* objects, BoneMeshTable* meshes, bool skin) {
  Obj2_UpdateAll(objects);
  if (skin && meshes) meshes->SkinAll();
}

}  // namespace KXL
