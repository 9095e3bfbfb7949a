// The blob's square, the flattened copy of a model and the darkening quad's
// colour and corners.
#include "render/shadow_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/model_fixture.h"

namespace KXL {
namespace {

using kxtest::FaceOf;

// Only 1 and 11 are blob kinds and only 2 and 21 are planar kinds. Nearby values such as 12, 20
// and 22 are rejected, and neither 1 nor 2 counts for the other pass.
TEST(ShadowGeometry, TheKindsOfEachPass) {
  for (int32_t kind : {1, 11}) EXPECT_TRUE(ShadowKindBlob(kind)) << kind;
  for (int32_t kind : {2, 21}) EXPECT_TRUE(ShadowKindPlanar(kind)) << kind;
  for (int32_t kind : {0, 2, 3, 12, -1}) EXPECT_FALSE(ShadowKindBlob(kind)) << kind;
  for (int32_t kind : {0, 1, 3, 22, 20}) EXPECT_FALSE(ShadowKindPlanar(kind)) << kind;
}

TEST(ShadowGeometry, EachObjectsBlobLiesALittleAboveThePreviousOne) {
  Corner3D first[4], second[4];
  // Scale 1 and base height -0.01, for object 0 and then object 1. Each later object's square is
  // raised by 0.001, so successive blobs stack instead of sharing one height.
  BlobShadowCorners(1.0f, -0.01f, 0, first);
  BlobShadowCorners(1.0f, -0.01f, 1, second);
  // At scale 1 the square spans ±5 in x and z, and u and v run from 0 to 1 around it.
  const float corners[4][4] = {{-5, 5, 0, 0}, {5, 5, 1, 0}, {5, -5, 1, 1}, {-5, -5, 0, 1}};  // x, z, u, v
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(first[i].x, corners[i][0]) << i;
    EXPECT_EQ(first[i].z, corners[i][1]) << i;
    EXPECT_EQ(first[i].u, corners[i][2]) << i;
    EXPECT_EQ(first[i].v, corners[i][3]) << i;
    EXPECT_EQ(first[i].y, -0.01f) << i;
    EXPECT_EQ(second[i].y, -0.01f + 0.001f) << i;
    EXPECT_EQ(first[i].ny, 1.0f);
    // The four colour channels must add up to 4·255, which full-intensity channels give.
    EXPECT_EQ(first[i].r + first[i].g + first[i].b + first[i].a, 4 * 255);
  }
  Corner3D small[4];
  // Scale 0.5 halves the half-width from 5 to 2.5.
  BlobShadowCorners(0.5f, 0, 0, small);
  EXPECT_EQ(small[1].x, 2.5f);
}

// A quad face, a triangle, a line and a point, each corner with its own uv.
std::unique_ptr<ModelData> PlanarModel() {
  // Builds faces of four, three, two and one corners. Each position has its own uv, so any output
  // vertex can be traced back to its source index. ShadowHeight 0.25 is the plane that every
  // shadow vertex is flattened onto.
  std::unique_ptr<ModelData> m = kxtest::EmptyModel();
  m->Positions = {{0, 3, 0}, {2, 5, 0}, {2, 1, 2}, {0, 7, 2}, {4, 9, 4}};
  m->PositionCount = 5;
  m->Uvs = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}, {0.9f, 1.0f}};
  m->Faces = {FaceOf({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0), FaceOf({{1, 1}, {4, 4}, {2, 2}}, 0),
              FaceOf({{0, 0}, {4, 4}}, 0), FaceOf({{3, 3}}, 0)};
  m->FaceCount = 4;
  m->ShadowHeight = 0.25f;
  return m;
}

// Holds one vector per flush, in the order the flushes happen.
struct Flushed {
  std::vector<std::vector<WorldVertex>> calls;
};

// Copies the flushed range, because the pointer aims into the scratch buffer that Gathered owns
// and frees when it returns.
void Record(void* context, const WorldVertex* vertices, int32_t count) {
  static_cast<Flushed*>(context)->calls.emplace_back(vertices, vertices + count);
}

// Runs the gather into a scratch buffer of `capacity` vertices. It joins every flushed batch in
// order and hands the gather's polygon count back through `polygons`. Only flushed vertices appear
// in the result, so vertices the gather leaves in scratch without flushing are lost.
std::vector<WorldVertex> Gathered(const ModelData& model, int32_t capacity, Flushed* flushed, int32_t* polygons) {
  std::vector<WorldVertex> scratch(static_cast<size_t>(capacity));
  TriangleOut<WorldVertex> out(scratch.data(), capacity, Record, flushed);
  *polygons = PlanarShadowGather(model, &out);
  std::vector<WorldVertex> all;
  for (const std::vector<WorldVertex>& call : flushed->calls) all.insert(all.end(), call.begin(), call.end());
  return all;
}

TEST(ShadowGeometry, APlanarShadowIsTheModelFlattenedOntoItsPlaneInBlack) {
  std::unique_ptr<ModelData> m = PlanarModel();
  Flushed flushed;
  int32_t polygons = 0;
  const std::vector<WorldVertex> v = Gathered(*m, 300, &flushed, &polygons);
  // Four polygons are counted even though only the quad and the triangle produce vertices.
  EXPECT_EQ(polygons, 4);  // one per face, the line and the point included
  ASSERT_EQ(flushed.calls.size(), 1u);
  // The quad's fans (0, 1, 2) and (0, 2, 3), then the triangle (1, 4, 2).
  const int32_t corners[9] = {0, 1, 2, 0, 2, 3, 1, 4, 2};
  // The quad is fanned from corner 0 into two triangles and the triangle adds three more vertices,
  // for 9 in total. The line and the point add nothing.
  ASSERT_EQ(v.size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    const Vec3 p = m->Positions[size_t(corners[i])];
    const ModelUv t = m->Uvs[size_t(corners[i])];
    EXPECT_EQ(v[i].x, p.x) << i;
    // Every y becomes ShadowHeight while x and z keep the model's values. The normal points
    // straight down, the colour is opaque black and each vertex keeps its source uv.
    EXPECT_EQ(v[i].y, 0.25f) << i;
    EXPECT_EQ(v[i].z, p.z) << i;
    EXPECT_EQ(v[i].nx, 0.0f);
    EXPECT_EQ(v[i].ny, -1.0f);
    EXPECT_EQ(v[i].nz, 0.0f);
    EXPECT_EQ(v[i].Color, 0xFF000000u) << i;
    EXPECT_EQ(v[i].u, t.u) << i;
    EXPECT_EQ(v[i].v, t.v) << i;
  }
}

TEST(ShadowGeometry, APlanarShadowLargerThanTheScratchIsDrawnInWholeTriangles) {
  std::unique_ptr<ModelData> m = PlanarModel();
  Flushed whole, pieces;
  int32_t polygons = 0;
  const std::vector<WorldVertex> all = Gathered(*m, 300, &whole, &polygons);
  // Room for one triangle and a bit: each triangle goes on its own.
  const std::vector<WorldVertex> cut = Gathered(*m, 5, &pieces, &polygons);
  ASSERT_EQ(pieces.calls.size(), 3u);
  for (const std::vector<WorldVertex>& call : pieces.calls) EXPECT_EQ(call.size(), 3u);
  ASSERT_EQ(cut.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(cut[i].x, all[i].x);
    EXPECT_EQ(cut[i].z, all[i].z);
  }
  EXPECT_EQ(polygons, 4);
}

TEST(ShadowGeometry, AnAnimatedModelsPlanarShadowFollowsItsSkinnedPositions) {
  std::unique_ptr<ModelData> m = PlanarModel();
  m->Animated = 1;
  m->SkinnedPositions = m->Positions;
  for (Vec3& p : m->SkinnedPositions) p.x += 10;
  Flushed flushed;
  int32_t polygons = 0;
  const std::vector<WorldVertex> v = Gathered(*m, 300, &flushed, &polygons);
  ASSERT_EQ(v.size(), 9u);
  // v[1] comes from position 1 (x = 2) and v[7] from position 4 (x = 4). Both are shifted by the
  // +10 in SkinnedPositions once Animated is set.
  EXPECT_EQ(v[1].x, 12.0f);
  EXPECT_EQ(v[7].x, 14.0f);
}

TEST(ShadowGeometry, APreparedMeshGivesThePlanarShadowItsTrianglesWithoutTextureCoordinates) {
  std::unique_ptr<ModelData> m = PlanarModel();
  ModelShadowVolume& volume = m->ShadowVolume;
  volume.Built = 1;
  // The volume's single four-corner face replaces the model's faces and is fanned into two
  // triangles. Here the polygon count is per triangle rather than per face.
  volume.Vertices = {{{1, 1, 1}, 0}, {{3, 1, 1}, 1}, {{3, 1, 3}, 2}, {{1, 1, 3}, 3}};
  volume.VertexCount = 4;
  volume.SkinnedPositions = {{-1, 0, -1}, {-3, 0, -1}, {-3, 0, -3}, {-1, 0, -3}};
  volume.Faces = {FaceOf({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 0)};
  volume.FaceCount = 1;
  EXPECT_TRUE(PreparedVolumeUsed(*m));
  Flushed flushed;
  int32_t polygons = 0;
  std::vector<WorldVertex> v = Gathered(*m, 300, &flushed, &polygons);
  EXPECT_EQ(polygons, 2);  // one per triangle
  ASSERT_EQ(v.size(), 6u);
  // v[2] is the face's third corner, taken from the volume's vertex (3, 1, 3), and its u and v are
  // both zero.
  EXPECT_EQ(v[2].x, 3.0f);
  EXPECT_EQ(v[2].z, 3.0f);
  EXPECT_EQ(v[2].u + v[2].v, 0.0f);
  m->Animated = 1;
  flushed.calls.clear();
  v = Gathered(*m, 300, &flushed, &polygons);
  ASSERT_EQ(v.size(), 6u);
  // With Animated set, the volume's SkinnedPositions replace its vertex positions, so the same
  // corner now has x = -3.
  EXPECT_EQ(v[2].x, -3.0f);

  // Marked built with no faces: the model's own faces.
  volume.FaceCount = 0;
  EXPECT_FALSE(PreparedVolumeUsed(*m));
  EXPECT_TRUE(PreparedVolumeMissing(*m));
  flushed.calls.clear();
  // The model falls back to its own faces, giving the same 9 vertices and 4 polygons as with no
  // volume at all.
  v = Gathered(*m, 300, &flushed, &polygons);
  EXPECT_EQ(v.size(), 9u);
  EXPECT_EQ(polygons, 4);
}

// Packs alpha, red, green and blue from the high byte down. Each channel is multiplied by 255,
// truncated, and clamped to 0..255, and NaN becomes 0. For example, 0.25·255 = 63.75 gives 0x3F,
// and 0.125·255 = 31.875 gives 0x1F.
TEST(ShadowGeometry, TheQuadColourKeepsEachChannelInItsOwnByte) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float rgba[4];
    uint32_t want;
  } cases[] = {
      {{0, 0, 0, 0.2f}, 0x33000000u},   // the default shadow colour
      {{0, 0, 0, 0.25f}, 0x3F000000u},  // shadow_sample's
      {{1, 1, 1, 1}, 0xFFFFFFFFu},
      {{0.5f, 0.25f, 0.125f, 0.5f}, 0x7F7F3F1Fu},  // truncated toward zero
      {{2, 0, 0, 0.2f}, 0x33FF0000u},               // red above 1 stays in red
      {{0, 0, 1.5f, 3}, 0xFF0000FFu},
      {{-1, -0.5f, 0, -2}, 0x00000000u},
      {{nan, 0.5f, nan, nan}, 0x00007F00u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShadowQuadColor(c.rgba), c.want) << std::hex << c.want;
  }
}

TEST(ShadowGeometry, TheQuadCoversTheBackBufferAsAStrip) {
  ShadowQuadVertex v[4];
  ShadowQuadFill(640, 480, 0x3F000000u, v);
  // In strip order the corners are bottom-left, top-left, bottom-right and top-right, so the
  // strip's two triangles cover the whole 640×480 buffer in pixel coordinates.
  const float xy[4][2] = {{0, 480}, {0, 0}, {640, 480}, {640, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, xy[i][0]) << i;
    EXPECT_EQ(v[i].y, xy[i][1]) << i;
    EXPECT_EQ(v[i].z, 0.0f);
    EXPECT_EQ(v[i].rhw, 1.0f);
    EXPECT_EQ(v[i].color, 0x3F000000u);
  }
}

}  // namespace
}  // namespace KXL
