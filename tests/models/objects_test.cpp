// 3D objects: the table, the setters and the world matrices.
#include "models/objects.h"

#include <gtest/gtest.h>

#include "models/point_check.h"

namespace KXL {
namespace {

using namespace testing_points;

::testing::AssertionResult Near(Vec3 a, Vec3 b) { return testing_points::Near(FromVec(a), FromVec(b)); }

D3 Place(const Mat4& m, Vec3 p) { return Apply(m, FromVec(p)); }

TEST(ObjectTable, CreateReusesTheFirstFreeSlotAndResetsOnlyThePlacement) {
  ObjectTable table;
  EXPECT_EQ(table.Create(), 0);
  EXPECT_EQ(table.Get(0)->ModelId, 0);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(table.Create(), i);

  OBJECT* two = table.Get(2);
  two->Position = Vec3{1, 2, 3};
  two->Rotation = Vec3{4, 5, 6};
  two->Quaternion = Quat{0, 1, 0, 0};
  two->Scale = Vec3{7, 7, 7};
  two->Visible = 0;
  two->ModelId = 9;
  two->MovieMember = 1;
  two->ScreenCull = 1;
  table.MatrixGet(2)->QuaternionMode = 1;

  EXPECT_EQ(table.Delete(2), two);
  EXPECT_EQ(two->InUse, 0);
  EXPECT_EQ(table.Get(2), two) << "a deleted object is still returned";
  EXPECT_EQ(table.Create(), 2);
  EXPECT_EQ(table.Count(), 4);
  EXPECT_EQ(two->InUse, 1);
  EXPECT_EQ(two->Visible, 1);
  EXPECT_EQ(two->Id, 2);
  EXPECT_EQ(two->ModelId, 2);
  EXPECT_TRUE(Near(two->Position, {0, 0, 0}));
  EXPECT_TRUE(Near(two->Rotation, {0, 0, 0}));
  EXPECT_EQ(two->Quaternion.w, 1.0f);
  EXPECT_EQ(two->Quaternion.y, 0.0f);
  EXPECT_TRUE(Near(two->Scale, {1, 1, 1}));
  // Kept across reuse.
  EXPECT_EQ(two->MovieMember, 1);
  EXPECT_EQ(two->ScreenCull, 1);
  EXPECT_EQ(table.MatrixGet(2)->QuaternionMode, 1);
}

TEST(ObjectTable, IdsOutOfRangeAreNoObject) {
  ObjectTable table;
  table.Create();
  table.Create();
  for (int32_t id : {-1, 2, 1000}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(table.Get(id), nullptr);
    EXPECT_EQ(table.Delete(id), nullptr);
    table.MatrixUpdate(id);  // nothing, no crash
  }
  EXPECT_EQ(table.Get(0)->InUse, 1);
  EXPECT_EQ(table.Get(1)->InUse, 1);
  EXPECT_EQ(table.Count(), 2);
}

// Renderers index the 256-entry matrix table by object id, so no id beyond it
// is ever handed out; a freed slot is still reused at the limit.
TEST(ObjectTable, RefusesAnObjectBeyondTheMatrixTable) {
  ObjectTable table;
  for (int i = 0; i < kObjectMax; ++i) ASSERT_EQ(table.Create(), i);
  EXPECT_EQ(table.Create(), -1);
  EXPECT_EQ(table.Count(), kObjectMax);
  EXPECT_EQ(table.MatrixGet(kObjectMax), nullptr);
  table.Delete(100);
  EXPECT_EQ(table.Create(), 100);
  EXPECT_EQ(table.Create(), -1);
}

TEST(ObjectSetters, StoreTheirValuesAndRefuseANullObject) {
  ObjectTable table;
  OBJECT* obj = table.Get(table.Create());
  table.MatrixGet(0)->QuaternionMode = 1;
  EXPECT_TRUE(ObjectPosSetXYZ(obj, 1, 2, 3));
  EXPECT_TRUE(ObjectScaleSet(obj, Vec3{2, 3, 4}));
  EXPECT_EQ(table.MatrixGet(0)->QuaternionMode, 1) << "only the rotation setters clear it";
  EXPECT_TRUE(obj->ObjectRotSetXYZ(10, 20, 30));
  EXPECT_EQ(table.MatrixGet(0)->QuaternionMode, 0);
  table.MatrixGet(0)->QuaternionMode = 1;
  EXPECT_TRUE(ObjectRotSet(obj, Vec3{1, 1, 1}));
  EXPECT_EQ(table.MatrixGet(0)->QuaternionMode, 0);
  EXPECT_TRUE(Near(obj->Position, {1, 2, 3}));
  EXPECT_TRUE(Near(obj->Scale, {2, 3, 4}));
  EXPECT_TRUE(Near(obj->Rotation, {1, 1, 1}));

  // The getter's null result goes straight into a setter.
  OBJECT* none = table.Get(7);
  EXPECT_FALSE(ObjectPosSet(none, Vec3{1, 1, 1}));
  EXPECT_FALSE(ObjectPosSetXYZ(none, 1, 1, 1));
  EXPECT_FALSE(ObjectRotSet(none, Vec3{1, 1, 1}));
  EXPECT_FALSE(ObjectRotSetXYZ(none, 1, 1, 1));
  EXPECT_FALSE(ObjectScaleSet(none, Vec3{1, 1, 1}));
}

// The rotation's x angle turns about Y, y about X, z about Z the other way,
// after the scale and before the translation.
TEST(ObjectMatrixUpdate, PlacesModelPointsByScaleRotationAndPosition) {
  struct Case {
    const char* name;
    Vec3 rotation, scale, position, point, want;
  } cases[] = {
      {"x angle turns about Y", {90, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}},
      {"y angle turns about X", {0, 90, 0}, {1, 1, 1}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"z angle turns about -Z", {0, 0, 90}, {1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, -1, 0}},
      {"scale before the turn", {90, 0, 0}, {2, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 0, -2}},
      {"position last", {90, 0, 0}, {1, 1, 3}, {5, 6, 7}, {0, 0, 1}, {8, 6, 7}},
  };
  ObjectTable table;
  OBJECT* obj = table.Get(table.Create());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    obj->Rotation = c.rotation;
    obj->Scale = c.scale;
    obj->Position = c.position;
    table.MatrixUpdate(0);
    EXPECT_TRUE(testing_points::Near(Place(table.MatrixGet(0)->World, c.point), FromVec(c.want)));
  }
}

TEST(ObjectMatrixUpdate, QuaternionModeUsesANormalisedCopyAndDeletedObjectsStillUpdate) {
  ObjectTable table;
  table.Create();
  OBJECT* obj = table.Get(table.Create());
  obj->Quaternion = Quat{0, 2, 0, 2};  // a quarter turn about Y, not normalised
  obj->Position = Vec3{0, 1, 0};
  table.MatrixGet(1)->QuaternionMode = 1;
  table.Delete(1);
  table.MatrixUpdate(1);
  // The library's quaternion matrix turns row vectors the inverse way.
  EXPECT_TRUE(testing_points::Near(Place(table.MatrixGet(1)->World, {1, 0, 0}), {0, 1, 1}));
  EXPECT_EQ(obj->Quaternion.y, 2.0f) << "the stored quaternion is not changed";
}

}  // namespace
}  // namespace KXL
