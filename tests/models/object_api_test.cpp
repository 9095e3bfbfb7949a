// The 3D object family of KX on the scene's object table: ids within the
// 256-entry matrix table, the trace of each creation, ids that name no object
// and the world matrix.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "kxlib/kx.h"
#include "support/log_capture.h"

namespace {

using KXL::KX;
using KXL::OBJECT;

// Every test starts with every slot free, whatever ran before it.
class ObjectApi : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int32_t id = 0; id < KX.ObjectCount(); ++id) KX.ObjectDelete(id);
  }
  void TearDown() override { SetUp(); }
};

TEST_F(ObjectApi, CreateTracesEveryIdAndRefusesTheObjectPastTheTable) {
  kxtest::Capture capture;
  for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(KX.ObjectCreate(), i);
  EXPECT_EQ(KX.ObjectCreate(), -1);
  EXPECT_EQ(KX.ObjectCount(), 256);
  EXPECT_EQ(KX.ObjectGet(256), nullptr);

  const std::vector<std::string>& traces = capture.Traces();
  ASSERT_EQ(traces.size(), 256u);
  EXPECT_EQ(traces.front(), "KX.ObjectCreate() ID:0");
  EXPECT_EQ(traces.back(), "KX.ObjectCreate() ID:255");
  // The trace hook is not the log window.
  EXPECT_TRUE(capture.Lines().empty());

  // A freed slot is taken again, in use, visible and drawing its own model.
  capture.Clear();
  OBJECT* deleted = KX.ObjectDelete(17);
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(deleted->InUse, 0);
  deleted->Visible = 0;
  deleted->ModelId = 3;
  EXPECT_EQ(KX.ObjectCreate(), 17);
  EXPECT_EQ(deleted, KX.ObjectGet(17));
  EXPECT_EQ(deleted->InUse, 1);
  EXPECT_EQ(deleted->Visible, 1);
  EXPECT_EQ(deleted->ModelId, 17);
  ASSERT_EQ(capture.Traces().size(), 1u);
  EXPECT_EQ(capture.Traces()[0], "KX.ObjectCreate() ID:17");
}

TEST_F(ObjectApi, IdsWithoutAnObjectAreRefusedWithoutAWrite) {
  const int32_t id = KX.ObjectCreate();
  ASSERT_GE(id, 0);
  OBJECT* obj = KX.ObjectGet(id);
  ASSERT_NE(obj, nullptr);
  ASSERT_TRUE(KXL::ObjectPosSetXYZ(obj, 1, 2, 3));
  KX.ObjectMatrixUpdate(id);
  const KXL::Mat4 before = obj->Matrix->World;
  obj->Position = KXL::Vec3{7, 8, 9};  // not yet in the matrix

  for (int32_t bad : {-1, KX.ObjectCount(), 256, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(KX.ObjectGet(bad), nullptr);
    EXPECT_EQ(KX.ObjectDelete(bad), nullptr);
    KX.ObjectMatrixUpdate(bad);
    EXPECT_FALSE(KXL::ObjectPosSetXYZ(KX.ObjectGet(bad), 0, 0, 0));
    EXPECT_FALSE(KXL::ObjectRotSetXYZ(KX.ObjectGet(bad), 0, 0, 0));
    EXPECT_FALSE(KXL::ObjectScaleSet(KX.ObjectGet(bad), KXL::Vec3{0, 0, 0}));
  }
  EXPECT_EQ(obj->InUse, 1);
  EXPECT_EQ(obj->Position.x, 7.0f);
  EXPECT_EQ(obj->Scale.x, 1.0f);
  EXPECT_EQ(obj->Matrix->World.m[3][0], before.m[3][0]);
  EXPECT_EQ(obj->Matrix->World.m[3][2], 3.0f);
}

TEST_F(ObjectApi, MatrixUpdatePlacesTheModelAndRotSetLeavesQuaternionMode) {
  const int32_t id = KX.ObjectCreate();
  OBJECT* obj = KX.ObjectGet(id);
  ASSERT_NE(obj, nullptr);
  obj->Quaternion = KXL::Quat{0, 0, 1, 0};
  obj->Matrix->QuaternionMode = 1;
  ASSERT_TRUE(obj->ObjectRotSetXYZ(90, 0, 0));
  ASSERT_TRUE(KXL::ObjectPosSet(obj, KXL::Vec3{10, 0, 0}));
  ASSERT_TRUE(KXL::ObjectScaleSet(obj, KXL::Vec3{1, 1, 2}));
  EXPECT_EQ(obj->Matrix->QuaternionMode, 0);
  KX.ObjectMatrixUpdate(id);
  // The model's +Z axis, stretched to 2, turns about Y onto +X, then moves.
  KXL::Vec3 p;
  KX.Vec3_Transform(&p, 0, 0, 1, obj->Matrix->World);
  EXPECT_NEAR(p.x, 12.0f, 1e-5f);
  EXPECT_NEAR(p.y, 0.0f, 1e-5f);
  EXPECT_NEAR(p.z, 0.0f, 1e-5f);
}

}  // namespace
