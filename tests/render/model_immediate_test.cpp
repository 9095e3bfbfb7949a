// The models' outline pass on the library's frame: a sphere set to be drawn
// with its outline gets a black ring outside its silhouette, as thick as its
// NormalOffset says, where its 3D object puts it; models whose object or
// model is not drawn get none.
#include "render/model_immediate.h"

#include <gtest/gtest.h>

#include "render/draw_buffers_device.h"
#include "render/sphere_fixture.h"

namespace {

using KXL::KX;
using kxtest::Rgb;

constexpr uint32_t kBlack = 0;
constexpr uint32_t kRed = Rgb(200, 0, 0);
constexpr uint32_t kBackground = Rgb(0, 0, 200);

class ModelImmediateTest : public kxtest::SphereFrameTest {
 protected:
  // The renderer's polygons of one frame.
  int32_t FramePolygons() {
    Frame([] {});
    return KXL::RendererGet().polygon_count;
  }
  // What lies on the sphere's right around `x`: inside it, in the ring a
  // NormalOffset of 20 (one unit) draws around it, beyond that.
  void ExpectRing(float x, uint32_t inside, uint32_t ring, uint32_t beyond) {
    EXPECT_EQ(AtWorld(x + kRadius * 0.6f, 0, 0), inside);
    EXPECT_EQ(AtWorld(x + kRadius + 0.5f, 0, 0), ring);
    EXPECT_EQ(AtWorld(x - kRadius - 0.5f, 0, 0), ring);
    EXPECT_EQ(AtWorld(x, kRadius + 0.5f, 0), ring);
    EXPECT_EQ(AtWorld(x + kRadius + 1.6f, 0, 0), beyond);
  }
};

TEST_F(ModelImmediateTest, AnOutlinedSphereGetsABlackRingAsThickAsItsNormalOffset) {
  const int32_t id = SpherePlace(KXL::ModelColor{200, 0, 0, 255}, KXL::VB_TYPE::ON);
  ASSERT_GE(id, 0);
  KXL::ModelData* model = KXL::ModelGet(id);
  const int32_t plain = FramePolygons();
  ExpectRing(0, kRed, kBackground, kBackground);

  ASSERT_TRUE(KXL::ModelImmediateDrawSet(model, 1));
  ASSERT_TRUE(KXL::ModelNormalOffsetSet(model, 20.0f));
  const int32_t outlined = FramePolygons();
  ExpectRing(0, kRed, kBlack, kBackground);
  // The hull adds one polygon for each of the sphere's triangles.
  EXPECT_EQ(outlined - plain, plain);
  // Mirrored materials are outlined twice, the copy mirrored in x.
  model->Materials[0].Mirror = 1;
  EXPECT_EQ(FramePolygons() - plain, 2 * plain);
  model->Materials[0].Mirror = 0;

  // A thinner outline: NormalOffset 4 is a fifth of a unit.
  ASSERT_TRUE(KXL::ModelNormalOffsetSet(model, 4.0f));
  Frame([] {});
  EXPECT_EQ(AtWorld(kRadius + 0.5f, 0, 0), kBackground);
  EXPECT_EQ(AtWorld(kRadius * 0.6f, 0, 0), kRed);

  // The pass leaves lighting on and the fill mode solid.
  DWORD lighting = 0, fill = 0;
  KXL::Device->GetRenderState(D3DRS_LIGHTING, &lighting);
  KXL::Device->GetRenderState(D3DRS_FILLMODE, &fill);
  EXPECT_EQ(lighting, DWORD(TRUE));
  EXPECT_EQ(fill, DWORD(D3DFILL_SOLID));
}

TEST_F(ModelImmediateTest, TheOutlineGoesWhereTheObjectOfTheModelsIdIsAndOnlyWhileItIsDrawn) {
  const int32_t id = SpherePlace(KXL::ModelColor{200, 0, 0, 255}, KXL::VB_TYPE::GROUP);
  ASSERT_GE(id, 0);
  KXL::ModelData* model = KXL::ModelGet(id);
  KXL::ModelImmediateDrawSet(model, 1);
  KXL::ModelNormalOffsetSet(model, 20.0f);
  KXL::OBJECT* object = KX.ObjectGet(id);
  KXL::ObjectPosSetXYZ(object, 2, 0, 0);
  KX.ObjectMatrixUpdate(id);
  Frame([] {});
  ExpectRing(2, kRed, kBlack, kBackground);

  struct Case {
    const char* name;
    void (*hide)(KXL::OBJECT* object, KXL::ModelData* model);
    void (*show)(KXL::OBJECT* object, KXL::ModelData* model);
  };
  const Case cases[] = {
      {"object not visible", [](KXL::OBJECT* o, KXL::ModelData*) { o->Visible = 0; },
       [](KXL::OBJECT* o, KXL::ModelData*) { o->Visible = 1; }},
      {"object deleted", [](KXL::OBJECT* o, KXL::ModelData*) { KX.ObjectDelete(o->Id); },
       [](KXL::OBJECT* o, KXL::ModelData*) { o->InUse = 1; }},
      {"model not visible", [](KXL::OBJECT*, KXL::ModelData* m) { m->Visible = 0; },
       [](KXL::OBJECT*, KXL::ModelData* m) { m->Visible = 1; }},
      {"outline off", [](KXL::OBJECT*, KXL::ModelData* m) { KXL::ModelImmediateDrawSet(m, 0); },
       [](KXL::OBJECT*, KXL::ModelData* m) { KXL::ModelImmediateDrawSet(m, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.hide(object, model);
    Frame([] {});
    EXPECT_EQ(AtWorld(2 + kRadius + 0.5f, 0, 0), kBackground);
    EXPECT_EQ(AtWorld(2 - kRadius - 0.5f, 0, 0), kBackground);
    c.show(object, model);
    Frame([] {});
    ExpectRing(2, kRed, kBlack, kBackground);
  }

  // A model whose id has no 3D object has nothing to place its outline with.
  KXL::SceneObjectsFree();
  Frame([] {});
  EXPECT_EQ(OtherIn(0, 0, int(width_), int(height_), kBackground), 0);
}

}  // namespace
