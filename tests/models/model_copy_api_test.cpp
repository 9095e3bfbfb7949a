// The model copies of KX by id on the model store's models, and the motion
// change a program calls on a model record from the store.
#include <gtest/gtest.h>

#include <cstring>

#include "kxlib/kx.h"
#include "models/model_records.h"
#include "models/model_store.h"

namespace {

using KXL::KX;
using KXL::ModelData;

// Two fresh models, released again at the end.
class ModelCopyApi : public ::testing::Test {
 protected:
  void SetUp() override {
    a = KXL::ModelSlotReserve();
    b = KXL::ModelSlotReserve();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ModelData* src = KXL::ModelGet(a);
    src->Version = 2005000;
    src->PositionCount = 1;
    src->Positions.assign(2, KXL::Vec3{1, 2, 3});
    std::strcpy(src->Materials[0].Name, "source");
    // An id past every model the table holds names none.
    ASSERT_LT(KXL::ModelCount(), 256);
  }
  void TearDown() override {
    KXL::ModelDelete(a);
    KXL::ModelDelete(b);
    KXL::ModelPurge();
  }
  void ExpectUntouched() {
    const ModelData* dst = KXL::ModelGet(b);
    EXPECT_EQ(dst->Version, 2009000);
    EXPECT_EQ(dst->PositionCount, 0);
    EXPECT_STRNE(dst->Materials[0].Name, "source");
  }
  int32_t a = -1, b = -1;
};

TEST_F(ModelCopyApi, CopiesBetweenModelsAndRefusesIdsWithoutAWrite) {
  const int32_t none = 255;
  EXPECT_FALSE(KX.ModelCopy(a, 256, true));
  EXPECT_FALSE(KX.ModelCopy(a, -1, true));
  EXPECT_FALSE(KX.ModelCopy(-1, b, true));
  EXPECT_FALSE(KX.ModelCopy(none, b, true));
  EXPECT_TRUE(KX.ModelCopy(a, none, true));  // nothing to copy into
  EXPECT_FALSE(KX.ModelMaterialCopy(a, 0, 256, 0));
  EXPECT_FALSE(KX.ModelMaterialCopy(a, 0, none, 0));
  EXPECT_FALSE(KX.ModelMaterialCopy(a, 1, b, 0));
  ExpectUntouched();

  ASSERT_TRUE(KX.ModelMaterialCopy(a, 0, b, 0));
  EXPECT_STREQ(KXL::ModelGet(b)->Materials[0].Name, "source");
  ASSERT_TRUE(KX.ModelCopy(a, b, false));
  EXPECT_EQ(KXL::ModelGet(b)->Version, 2005000);
  ASSERT_EQ(KXL::ModelGet(b)->PositionCount, 1);
  EXPECT_EQ(KXL::ModelGet(b)->Positions[0].y, 2.0f);
}

TEST_F(ModelCopyApi, MotionChangeOnAStoreModel) {
  ModelData* model = KXL::ModelGet(a);
  EXPECT_FALSE(KXL::ModelMotionSet(nullptr, 0));
  EXPECT_FALSE(KXL::ModelMotionSet(model, int32_t(model->Motions.size())));
  EXPECT_EQ(model->Animated, 0);
  ASSERT_TRUE(KXL::ModelMotionChange(model, 0, 0.5f));
  EXPECT_EQ(model->Animated, 1);
  // Already playing while blending: not restarted.
  EXPECT_FALSE(KXL::ModelMotionSet(model, 0));
}

}  // namespace
