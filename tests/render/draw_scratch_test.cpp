// The draw calls from the draw scratch on the library's frame: every path
// that gathers triangles into the scratch (a material drawn from the model
// arrays, flat or curved, an outline, a planar shadow) sends them in
// batches of kDrawBatchVertices at most, whatever the scratch's size, and
// the picture is the one calls of two triangles each draw.
#include "render/material_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/pn_triangles.h"
#include "render/sphere_fixture.h"
#include "render/triangle_out.h"

namespace {

using KXL::WorldVertex;

constexpr uint8_t kUnwritten = 0xA5;

class DrawScratchTest : public kxtest::SphereFrameTest {
 protected:
  // The vertices of the scratch up to the last one written since the
  // scratch was marked.
  int32_t Written() const {
    WorldVertex unwritten;
    std::memset(&unwritten, kUnwritten, sizeof unwritten);
    for (size_t i = scratch_.size(); i > 0; --i)
      if (std::memcmp(&scratch_[i - 1], &unwritten, sizeof unwritten) != 0) return int32_t(i);
    return 0;
  }
  void Mark() { std::memset(scratch_.data(), kUnwritten, scratch_.size() * sizeof(WorldVertex)); }
};

// The points of a curved patch at level 8.
constexpr int32_t kPatchPoints = 10 * 11 / 2;

TEST_F(DrawScratchTest, EveryPathSendsBatchesOfTheSameSizeAndThePictureOfCallsOfTwoTriangles) {
  KXL::PnTablesBuild();  // LibInit's
  struct Case {
    const char* name;
    int32_t type;
    void (*set)(KXL::ModelData* model, KXL::OBJECT* object);
    int32_t batch;  // the vertices of the scratch a batch fills
  };
  const Case cases[] = {
      {"flat material", KXL::VB_TYPE::OFF, [](KXL::ModelData*, KXL::OBJECT*) {}, KXL::kDrawBatchVertices},
      {"curved material", KXL::VB_TYPE::OFF,
       [](KXL::ModelData* m, KXL::OBJECT*) {
         m->Materials[0].DrawMode = 5;
         m->Subdivision = 8;
       },
       KXL::kDrawBatchVertices / kPatchPoints * kPatchPoints},  // whole patches, their points once
      {"outline", KXL::VB_TYPE::ON,
       [](KXL::ModelData* m, KXL::OBJECT*) {
         KXL::ModelImmediateDrawSet(m, 1);
         KXL::ModelNormalOffsetSet(m, 20.0f);
       },
       KXL::kDrawBatchVertices},
      {"planar shadow", KXL::VB_TYPE::ON,
       [](KXL::ModelData* m, KXL::OBJECT* object) {
         KXL::ModelShadowKindSet(m, KXL::SHADOW_KIND::PLANAR);
         m->ShadowHeight = -2;
         object->Visible = 0;  // only its shadow shows
         KXL::KX.CameraPosSet(0, 12, -10);
       },
       KXL::kDrawBatchVertices},
  };
  const int32_t capacity = KXL::LibCapacity;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KXL::SceneObjectsFree();
    KXL::KX.CameraPosSet(0, 0, -15);
    const int32_t id = SpherePlace(KXL::ModelColor{200, 0, 0, 255}, c.type);
    ASSERT_GE(id, 0);
    c.set(KXL::ModelGet(id), KXL::SceneObjects().Get(id));
    // Far more than a batch: 768 triangles, and 62,208 small ones curved.
    ASSERT_GT(KXL::DrawScratchCapacity(), 2304);

    Mark();
    Frame([] {});
    EXPECT_EQ(Written(), c.batch);
    const std::vector<uint32_t> batched = pixels_;

    KXL::LibCapacity = 1;  // a scratch of six vertices: two triangles a call
    Frame([] {});
    KXL::LibCapacity = capacity;
    int32_t differing = 0, drawn = 0;
    for (size_t i = 0; i < pixels_.size(); ++i) {
      differing += pixels_[i] != batched[i];
      drawn += batched[i] != kxtest::Rgb(0, 0, 200);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(drawn, 1000);

    KXL::SceneObjectsFree();
    KXL::ModelDelete(id);
    KXL::ModelPurge();
    models_.clear();
  }
}

}  // namespace
