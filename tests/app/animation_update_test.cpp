// The 2D steps of the per-pass animation update over given tables.
#include "app/animation_update.h"

#include <gtest/gtest.h>

#include <memory>

#include "anim2d/effect_test_support.h"

namespace {

TEST(Anim2DAdvanceTest, WholeFramesOfTheStepMoveObjectsAndMeshesAndParticlesTickOnce) {
  KXL::Obj2List objects;
  const int32_t id = objects.Create();
  auto meshes = std::make_unique<KXL::BoneMeshTable>();
  meshes->Install(0, KXL::KXB_Create(), "m");
  kxtest::EffectScene fx;
  fx.Part(KXL::kEffectEmitter, {kxtest::EmitterKey(1, 2)});
  fx.Instance();
  // A step of 2.5 advances objects, meshes and effect instances by the whole 2 frames and keeps
  // 0.5 as the object's fraction, while particles get one update.
  KXL::Anim2DAdvance(&objects, meshes.get(), &fx.store, 2.5f);
  EXPECT_EQ(objects.Get(id)->Frame, 2);
  EXPECT_FLOAT_EQ(objects.Get(id)->Fraction, 0.5f);
  EXPECT_EQ(meshes->Mesh(0)->Frame, 2);
  EXPECT_EQ(fx.store.InstanceGet(0)->Frame, 2);
  EXPECT_EQ(fx.store.Particles.Count(), 2);  // one tick whatever the step
  // Another 0.5 brings the fraction to 1, giving frame 3 with fraction 0; this call's single
  // particle update emits 2 more.
  KXL::Anim2DAdvance(&objects, meshes.get(), &fx.store, 0.5f);
  EXPECT_EQ(objects.Get(id)->Frame, 3);
  EXPECT_FLOAT_EQ(objects.Get(id)->Fraction, 0.0f);
  EXPECT_EQ(fx.store.Particles.Count(), 4);
}

}  // namespace
