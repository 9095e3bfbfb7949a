// The bump-map shader's vertices on the processor: the tangent of a face,
// the normal each corner takes, the fans and the pieces of a full scratch.
#include "render/bump_vertices.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/gathered_pieces.h"
#include "render/model_fixture.h"

namespace KXL {
namespace {

using kxtest::FaceOf;

using Gathered = kxtest::GatheredPieces<BumpVertex>;

Gathered Gather(const ModelData& model, int32_t m, bool skinned, int32_t capacity = 300) {
  Gathered g;
  std::vector<BumpVertex> scratch(size_t(capacity > 0 ? capacity : 1));
  g.triangles = BumpGather(model, m, skinned, scratch.data(), capacity, Gathered::Collect, &g);
  return g;
}

TEST(BumpTangent, TheFaceNormalTurnedAQuarterAboutY) {
  const struct {
    Vec3 normal, tangent;
  } cases[] = {{{0, 0, -1}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 0}}};
  for (const auto& c : cases) {
    const Vec3 t = BumpTangent(c.normal);
    EXPECT_NEAR(t.x, c.tangent.x, 1e-6f);
    EXPECT_NEAR(t.y, c.tangent.y, 1e-6f);
    EXPECT_NEAR(t.z, c.tangent.z, 1e-6f);
  }
}

// The two-material model of the fixture: a quad and a triangle in material
// 0, a line and a point that make no triangles, a triangle in material 1.
// Normal i of the arrays is (0, 0, 1 + i); skinned normal i is (i, 0, 0);
// corner 2 of the quad takes normal 5.
std::unique_ptr<ModelData> BumpModel() {
  std::unique_ptr<ModelData> m = kxtest::TwoMaterialModel();
  for (size_t i = 0; i < m->Normals.size(); ++i) m->Normals[i] = Vec3{0, 0, 1.0f + float(i)};
  for (size_t i = 0; i < m->SkinnedNormals.size(); ++i) {
    m->SkinnedNormals[i] = Vec3{float(i), 0, 0};
    m->SkinnedPositions[i] = Vec3{-1, -1, -float(i)};
  }
  for (ModelFace& f : m->Faces) f.Normal = Vec3{0, 0, -1};
  m->Faces[0].Corners[2].Normal = 5;  // the normal index apart from the position index
  return m;
}

TEST(BumpGather, FansOfTheMaterialWithTheFaceTangent) {
  auto m = BumpModel();
  const Gathered g = Gather(*m, 0, false);
  // The quad (0, 1, 2), (0, 2, 3), then the triangle (1, 4, 2).
  ASSERT_EQ(g.triangles, 3);
  const int32_t corners[9] = {0, 1, 2, 0, 2, 3, 1, 4, 2};
  for (int32_t i = 0; i < 9; ++i) {
    const BumpVertex& v = g.vertices[size_t(i)];
    const Vec3 p = m->Positions[size_t(corners[i])];
    EXPECT_EQ(v.x, p.x) << i;
    EXPECT_EQ(v.y, p.y) << i;
    EXPECT_EQ(v.u, m->Uvs[size_t(corners[i])].u) << i;
    EXPECT_NEAR(v.tx, 1.0f, 1e-6f);  // (0, 0, -1) turned
    EXPECT_NEAR(v.tz, 0.0f, 1e-6f);
  }
  EXPECT_EQ(Gather(*m, 1, false).triangles, 1);
  EXPECT_EQ(Gather(*m, 2, false).triangles, 0);
  EXPECT_EQ(Gather(*m, -1, false).triangles, 0);
}

TEST(BumpGather, EachCornerTakesTheNormalItsModelAndMaterialGive) {
  struct Case {
    const char* name;
    int32_t draw_mode, normal_count;
    bool skinned;
    Vec3 position, normal;  // of corner 2 of the quad (the third vertex)
  };
  const Case cases[] = {
      {"the normals array", 4, 6, false, {1, 1, 0}, {0, 0, 6}},
      {"skinned: by the position index", 4, 6, true, {-1, -1, -2}, {2, 0, 0}},
      {"flat: the face normal", 3, 6, false, {1, 1, 0}, {0, 0, -1}},
      {"flat and skinned: the face normal", 3, 6, true, {-1, -1, -2}, {0, 0, -1}},
      {"no normals: the face normal", 4, 0, false, {1, 1, 0}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = BumpModel();
    m->Materials[0].DrawMode = c.draw_mode;
    m->NormalCount = c.normal_count;
    const BumpVertex v = Gather(*m, 0, c.skinned).vertices[2];
    EXPECT_EQ(v.x, c.position.x);
    EXPECT_EQ(v.z, c.position.z);
    EXPECT_EQ(v.nx, c.normal.x);
    EXPECT_EQ(v.nz, c.normal.z);
  }
}

TEST(BumpGather, MoreTrianglesThanTheScratchHoldsGoOutInPieces) {
  auto m = BumpModel();
  for (int32_t i = 0; i < 99; ++i) m->Faces.push_back(m->Faces[0]);
  m->FaceCount = int32_t(m->Faces.size());
  const Gathered whole = Gather(*m, 0, false, 1000);
  ASSERT_EQ(whole.triangles, 201);  // the quad 100 times, the triangle once
  ASSERT_EQ(whole.pieces.size(), 1u);
  // The scratch is exactly as long as it says: a write past it is caught by
  // the address sanitizer.
  const Gathered pieces = Gather(*m, 0, false, 100);
  EXPECT_EQ(pieces.triangles, 201);
  EXPECT_EQ(pieces.pieces.size(), 7u);  // 603 vertices, 99 at a time
  for (const int32_t n : pieces.pieces) EXPECT_LE(n, 99);
  ASSERT_EQ(pieces.vertices.size(), whole.vertices.size());
  for (size_t i = 0; i < whole.vertices.size(); ++i) EXPECT_EQ(pieces.vertices[i].y, whole.vertices[i].y);
  EXPECT_EQ(Gather(*m, 0, false, 2).triangles, 0);
}

}  // namespace
}  // namespace KXL
