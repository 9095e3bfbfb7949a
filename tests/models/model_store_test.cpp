// The model store without files: reservations, release marks, the purge and
// the render companions' life across a reused id.
#include "models/model_store.h"

#include <gtest/gtest.h>

#include "kxlib/kx.h"
#include "models/model_loader.h"

namespace KXL {
namespace {

// Reserves a slot and marks its model loaded, as the load road's last write
// does, with `materials` materials and `bones` bones.
int32_t LoadedModel(int32_t materials, int32_t bones) {
  const int32_t id = ModelSlotReserve();
  ModelData* m = ModelGet(id);
  m->Materials.resize(size_t(materials));
  m->MaterialCount = materials;
  m->BoneCount = bones;
  RenderCompanionSize(RenderCompanionGet(id));
  m->Loaded.store(1);
  return id;
}

TEST(ModelStore, ReadyOnlyAfterThePollAndFreedOnlyByThePurge) {
  const int32_t id = LoadedModel(3, 5);
  ASSERT_GE(id, 0);
  ModelData* m = ModelGet(id);
  EXPECT_TRUE(ModelLoadedCheck(id));
  EXPECT_FALSE(ModelReadyCheck(m));
  ModelReadinessPoll();
  EXPECT_TRUE(ModelReadyCheck(m));

  const int32_t count = ModelCount();
  EXPECT_EQ(ModelDelete(id), m);
  EXPECT_EQ(ModelGet(id), m);  // marked, still there
  // A reservation meanwhile does not take the marked slot.
  const int32_t other = ModelSlotReserve();
  EXPECT_NE(other, id);
  ModelDelete(other);
  ModelPurge();
  EXPECT_EQ(ModelGet(id), nullptr);
  EXPECT_EQ(ModelGet(other), nullptr);
  EXPECT_FALSE(ModelLoadedCheck(id));
  EXPECT_EQ(ModelDelete(id), nullptr);
  EXPECT_GE(ModelCount(), count);
  EXPECT_EQ(RenderCompanionGet(id)->Built, 0);
}

TEST(ModelStore, AReusedIdGetsItsCompanionClearedAndSizedToTheNewModel) {
  const int32_t id = LoadedModel(3, 5);
  ModelReadinessPoll();
  RenderCompanion* c = RenderCompanionGet(id);
  ASSERT_EQ(c->Pose.Bones.size(), 5u);
  c->Pose.Blend.Factor = 0.5f;
  c->Pose.Blend.Blending = 1;
  ModelDelete(id);
  ModelPurge();
  // The first free slot is taken again, with the same companion record.
  ASSERT_EQ(ModelSlotReserve(), id);
  EXPECT_EQ(RenderCompanionGet(id), c);
  EXPECT_EQ(c->Built, 1);
  EXPECT_EQ(c->Ready, 0);
  EXPECT_EQ(c->ModelId, id);
  EXPECT_EQ(c->Pose.Bones.size(), 2u);
  EXPECT_EQ(c->Textures.size(), 1u);
  EXPECT_EQ(c->ImageInfo.size(), 1u);
  EXPECT_EQ(c->Pose.Blend.Factor, 0.0f);
  EXPECT_EQ(c->Pose.Blend.Blending, 0);
  // New bone matrices are identities.
  EXPECT_EQ(c->Pose.Bones[1].Pose.m[0][0], 1.0f);
  EXPECT_EQ(c->Pose.Bones[1].Bind.m[3][0], 0.0f);
  EXPECT_FALSE(ModelReadyCheck(ModelGet(id)));
  ModelDelete(id);
  ModelPurge();
}

TEST(ModelStore, ACompanionAlwaysHoldsOneBoneMatrix) {
  const int32_t id = LoadedModel(1, 0);
  EXPECT_EQ(RenderCompanionGet(id)->Pose.Bones.size(), 1u);
  ModelDelete(id);
  ModelPurge();
}

TEST(ModelStore, OutOfRangeIdsFindNothing) {
  for (int32_t id : {-1, ModelCount(), kModelIdMax, 0x7fffffff}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(ModelGet(id), nullptr);
    EXPECT_EQ(RenderCompanionGet(id), nullptr);
    EXPECT_FALSE(ModelLoadedCheck(id));
    EXPECT_EQ(ModelDelete(id), nullptr);
  }
  EXPECT_FALSE(ModelReadyCheck(nullptr));
  EXPECT_FALSE(ModelSoundLoad(nullptr, 1, "a.wav"));
}

TEST(ModelStore, MotionChangesBlendInTheCompanionOfTheModelsId) {
  const int32_t id = LoadedModel(1, 2);
  ModelData* m = ModelGet(id);
  ModelMotionsResize(&m->Motions, 3);
  RenderCompanion* c = RenderCompanionGet(id);
  ASSERT_TRUE(ModelMotionChange(m, 2, 0.5f));
  EXPECT_EQ(m->CurrentMotion, 2);
  EXPECT_EQ(c->Pose.Blend.Blending, 1);
  EXPECT_FALSE(ModelMotionSet(m, 2));  // already playing while blending
  EXPECT_FALSE(ModelMotionSet(nullptr, 0));
  ModelDelete(id);
  ModelPurge();
}

}  // namespace
}  // namespace KXL
