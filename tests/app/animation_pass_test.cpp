// The per-pass animation update over the library's tables.
#include "app/animation_update.h"

#include <gtest/gtest.h>

#include "anim2d/anim2d_scene.h"
#include "app/main_loop.h"
#include "core/media/media.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "support/log_capture.h"

namespace {

using KXL::KX;

class AnimationPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KX.LogWindowCreate();
    KXL::Obj2Objects().Clear();
  }
  void TearDown() override { KXL::Obj2Objects().Clear(); }
  kxtest::Capture capture_;
};

TEST_F(AnimationPassTest, AnimationUpdateStepsByTheFrameFactorOnlyWithVSyncAndNotWhileStopped) {
  const int32_t id = KX.Obj2_Create();
  const uint8_t v_sync = KXL::Scene.V_Sync;
  const float factor = KXL::FrameStepFactor;
  KXL::FrameStepFactor = 2.0f;
  KXL::Scene.V_Sync = 1;
  KXL::AnimationUpdate();
  EXPECT_EQ(KX.Obj2_Get(id)->Frame, 2);
  KXL::Scene.V_Sync = 0;
  KXL::AnimationUpdate();
  EXPECT_EQ(KX.Obj2_Get(id)->Frame, 3);
  KX.AnimationStop = 1;
  KXL::AnimationUpdate();
  EXPECT_EQ(KX.Obj2_Get(id)->Frame, 3);
  KX.AnimationStop = 0;
  KXL::MediaVideo = 1;
  KXL::AnimationUpdate();
  EXPECT_EQ(KX.Obj2_Get(id)->Frame, 3);
  KXL::MediaVideo = 0;
  KXL::Scene.V_Sync = v_sync;
  KXL::FrameStepFactor = factor;
}

// Keys at frames 0 and 30 of a 60-frame motion move part 1 from x = 0 to 8:
// the pass moves the clock by its step and builds the matrix of the frame it
// reached.
TEST_F(AnimationPassTest, MultiPartObjectsMoveByTheStepAndArePosedInTheSamePass) {
  const int32_t key_frames[2] = {0, 30};
  const KXL::PartsMotionDesc motion = {60, 2, key_frames};
  const KXL::PartsKey rest = {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}};
  const KXL::PartsKey moved = {{8, 0, 0}, {0, 0, 0}, {1, 1, 1}};
  const KXL::PartsKey root_keys[2] = {rest, rest}, part_keys[2] = {rest, moved};
  const KXL::PartsKey* root_motions[1] = {root_keys};
  const KXL::PartsKey* part_motions[1] = {part_keys};
  const KXL::PartsPartDesc parts[2] = {{0, -1, 1, root_motions}, {0, -1, 1, part_motions}};
  ASSERT_TRUE(KX.PartsObjectSet(3, 2, parts, 1, &motion));
  const uint8_t v_sync = KXL::Scene.V_Sync;
  const float factor = KXL::FrameStepFactor;
  KXL::FrameStepFactor = 2.5f;
  KXL::Scene.V_Sync = 1;
  KXL::AnimationUpdate();
  KXL::PartsObjectState state = {};
  ASSERT_TRUE(KX.PartsObjectStateGet(3, &state));
  EXPECT_EQ(state.Frame, 2);
  EXPECT_FLOAT_EQ(state.FrameFraction, 0.5f);
  // Frame 2: from key 0 towards key 1, a fifteenth of the way; the two
  // neighbours beyond are key 1 and key 0 again (Catmull-Rom's matrix form).
  const double t = 2.0 / 30.0;
  const double x = 0.5 * ((-t * t * t + 2 * t * t - t) * 8 + (-3 * t * t * t + 4 * t * t + t) * 8);
  KXL::Mat4 m;
  ASSERT_TRUE(KX.PartsObjectPartMatrixGet(3, 1, &m));
  EXPECT_NEAR(m.m[3][0], x, 1e-5);
  KX.AnimationStop = 1;
  KXL::AnimationUpdate();
  ASSERT_TRUE(KX.PartsObjectStateGet(3, &state));
  EXPECT_EQ(state.Frame, 2);
  KX.AnimationStop = 0;
  KXL::Scene.V_Sync = v_sync;
  KXL::FrameStepFactor = factor;
  KX.PartsObjectClear(3);
}

TEST_F(AnimationPassTest, ParticleLimitIsLoggedOnceWhenItStartsRefusing) {
  KXL::EffectStore& fx = KXL::Effects();
  const int32_t data = KX.Effect.DataCreate();
  KXL::EffectData* d = KX.Effect.DataGet(data);
  d->FrameCount = 1000;
  KXL::EffectPart& emitter = d->Parts[size_t(d->PartsCreate())];
  emitter.Type = KXL::kEffectEmitter;
  emitter.Keys[0].On = 1;
  emitter.Keys[0].EmitPeriod = 1;
  emitter.Keys[0].EmitCount = 30000;
  const int32_t instance = KX.Effect.InstanceCreate(0);
  KX.Effect.InstanceGet(instance)->DataId = data;
  KX.Effect.InstanceSetup(instance);
  for (int tick = 0; tick < 4; ++tick) KXL::Anim2DUpdate(1.0f);
  EXPECT_EQ(fx.Particles.Count(), KXL::kParticleMax);
  // 90000 asked for in three ticks, 65536 taken; the fourth tick refuses all.
  ASSERT_EQ(capture_.Lines().size(), 1u);
  EXPECT_EQ(capture_.Lines()[0], "パーティクルが上限の 65536 個に達したので、24464 個の発生を見送りました。");
  fx.Particles.Clear();
  KX.Effect.InstanceDelete(instance);
}

}  // namespace
