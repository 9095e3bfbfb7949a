/*
 * Tests the KXL model-mesh routines: face and vertex normals, the shared normal table of
 * displacement models, face deletion, splitting quads into four, bone bind positions and automatic
 * skin binding. The helpers Face, Mesh and Skeleton build small models straight into ModelData's
 * arrays and counts, bypassing any loader. Each test then calls the routine and checks exact float
 * values. Vertex normals are read from SkinnedNormals, and bone centres from BoneCentres and
 * BoneCentreCounts, which ModelAutoBind fills.
 */
#include "models/model_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace KXL {
namespace {

// Passed to every ModelNew call here.
const ModelDefaults kDefaults = {"", false};

// Every index of each corner (position, normal, colour, uv) equals that corner's position index,
// so one list describes the face completely.
ModelFace Face(std::vector<int32_t> positions, int32_t material = 0) {
  ModelFace f{};
  f.CornerCount = uint8_t(positions.size());
  for (size_t c = 0; c < positions.size() && c < 4; ++c) {
    const int32_t p = positions[c];
    f.Corners[c] = ModelCorner{p, p, p, p};
  }
  f.Material = material;
  return f;
}

// A model with exactly these positions (normals, colours and uvs of the same
// count) and faces; no spare room in any array.
std::unique_ptr<ModelData> Mesh(std::vector<Vec3> positions, std::vector<ModelFace> faces) {
  std::unique_ptr<ModelData> m = ModelNew(kDefaults);
  const int32_t n = int32_t(positions.size());
  m->Positions = positions;
  m->PositionCount = m->NormalCount = m->ColorCount = m->UvCount = n;
  m->Normals.assign(size_t(n), Vec3{0, 0, 1});
  m->Colors.assign(size_t(n), ModelColor{1, 2, 3, 4});
  m->Uvs.resize(size_t(n));
  // Uvs copy each position's x and y, so interpolated uvs can be checked against the interpolated
  // positions.
  for (int32_t i = 0; i < n; ++i) m->Uvs[size_t(i)] = ModelUv{positions[size_t(i)].x, positions[size_t(i)].y};
  // Every vertex starts bound wholly to bone 0 with weight 1.
  m->Skin.assign(size_t(n), ModelSkin{0, 0, 1.0f, 0});
  m->SkinnedPositions.assign(size_t(n), Vec3{0, 0, 0});
  m->SkinnedNormals.assign(size_t(n), Vec3{0, 0, 0});
  m->Faces = faces;
  m->FaceCount = int32_t(faces.size());
  return m;
}

// Compares with exact float equality, so expected values must be exactly representable or be the
// float nearest the true result.
void ExpectVec(Vec3 v, float x, float y, float z) {
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
  EXPECT_EQ(v.z, z);
}

TEST(ModelNormalCalc, FaceAndVertexNormals) {
  // Two faces meet at position 0: one faces +Z, the other +X.
  auto m = Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}},
                {Face({0, 1, 2}), Face({0, 3, 4})});
  // Face 0 gives (1,0,0) x (1,1,0) = (0,0,1) and face 1 gives (0,1,0) x (0,0,1) = (1,0,0).
  // Position 0 belongs to both, so its vertex normal is (1,0,1) normalised.
  ASSERT_TRUE(ModelNormalCalc(m.get()));
  ExpectVec(m->Faces[0].Normal, 0, 0, 1);
  ExpectVec(m->Faces[1].Normal, 1, 0, 0);
  // 1 / sqrt(2) in float, 0.7071068 to seven digits.
  ExpectVec(m->SkinnedNormals[0], 0.70710677f, 0, 0.70710677f);
  ExpectVec(m->SkinnedNormals[1], 0, 0, 1);
  ExpectVec(m->SkinnedNormals[4], 1, 0, 0);
  // A null model is refused with false.
  EXPECT_FALSE(ModelNormalCalc(nullptr));
}

// Only a face of no area (or with a coordinate that is not finite) has no
// direction; small faces light like large ones.
TEST(FaceNormalCalc, EveryFaceOfNonZeroFiniteAreaGetsItsUnitNormal) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    Vec3 p0, p1, p2;
    Vec3 want;
  };
  // For legs of 1e-20 and 1e-30 the plain cross product is 1e-40 (subnormal) and 1e-60 (zero in
  // float). For legs of 1e30 it is 1e60, and the largest-floats edge of 6e38 already overflows,
  // yet every one must still give (0,0,1). Swapping p1 and p2 flips the sign, so the normal
  // follows (p1 - p0) x (p2 - p0).
  const Case cases[] = {
      {"legs 3e-4", {0, 0, 0}, {3e-4f, 0, 0}, {0, 3e-4f, 0}, {0, 0, 1}},
      {"legs 5e-4", {0, 0, 0}, {5e-4f, 0, 0}, {0, 5e-4f, 0}, {0, 0, 1}},
      {"legs 1e-20", {0, 0, 0}, {1e-20f, 0, 0}, {1e-20f, 1e-20f, 0}, {0, 0, 1}},
      {"legs 1e-30", {0, 0, 0}, {1e-30f, 0, 0}, {1e-30f, 1e-30f, 0}, {0, 0, 1}},
      {"legs 1e30", {0, 0, 0}, {1e30f, 0, 0}, {1e30f, 1e30f, 0}, {0, 0, 1}},
      {"the largest floats", {-3e38f, 0, 0}, {3e38f, 0, 0}, {3e38f, 3e38f, 0}, {0, 0, 1}},
      {"turned over", {0, 0, 0}, {0, 3e-4f, 0}, {3e-4f, 0, 0}, {0, 0, -1}},
      // (1, 0, 0) x (0, 3, 4) = (0, -4, 3), five long.
      {"slanted", {0, 0, 0}, {1, 0, 0}, {1, 3, 4}, {0, -0.8f, 0.6f}},
      {"collinear", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}},
      {"repeated corner", {1, 1, 1}, {1, 1, 1}, {2, 0, 0}, {0, 0, 0}},
      {"one point", {3e-4f, 3e-4f, 3e-4f}, {3e-4f, 3e-4f, 3e-4f}, {3e-4f, 3e-4f, 3e-4f}, {0, 0, 0}},
      {"NaN corner", {0, 0, 0}, {1, 0, 0}, {0, nan, 0}, {0, 0, 0}},
      {"infinite corner", {0, 0, 0}, {inf, 0, 0}, {0, 1, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SCOPED_TRACE labels any failure with the case name.
    ExpectVec(FaceNormalCalc(c.p0, c.p1, c.p2), c.want.x, c.want.y, c.want.z);
  }
}

// The model's face and vertex normals follow the same rule.
TEST(ModelNormalCalc, SmallFacesLightAndDegenerateOnesGiveZeroNeverNaN) {
  struct Case {
    const char* name;
    std::vector<Vec3> positions;
    Vec3 want;
  };
  const Case cases[] = {
      {"legs 3e-4", {{0, 0, 0}, {3e-4f, 0, 0}, {0, 3e-4f, 0}}, {0, 0, 1}},
      {"legs 1e-20", {{0, 0, 0}, {1e-20f, 0, 0}, {1e-20f, 1e-20f, 0}}, {0, 0, 1}},
      {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 0, 0}},
      {"repeated corner", {{1, 1, 1}, {1, 1, 1}, {2, 0, 0}}, {0, 0, 0}},
      {"one point", {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}}, {0, 0, 0}},
      {"NaN corner", {{0, 0, 0}, {1, 0, 0}, {0, std::numeric_limits<float>::quiet_NaN(), 0}}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = Mesh(c.positions, {Face({0, 1, 2})});
    // The preset 9s show that a degenerate face gets its normal overwritten with zero rather than
    // left alone.
    m->Faces[0].Normal = Vec3{9, 9, 9};
    ModelNormalCalc(m.get());
    ExpectVec(m->Faces[0].Normal, c.want.x, c.want.y, c.want.z);
    // With one face, each of its three vertex normals must equal the face normal, zero included.
    for (int i = 0; i < 3; ++i) ExpectVec(m->SkinnedNormals[size_t(i)], c.want.x, c.want.y, c.want.z);
  }
}

TEST(ModelNormalCalc, QuadsUseThreeCornersAndReachAllFour) {
  auto m = Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 5, 7}, {9, 9, 9}},
                {Face({0, 1, 2, 3}), Face({4, 0})});
  m->Faces[1].Normal = Vec3{5, 5, 5};
  ModelNormalCalc(m.get());
  // Corners 0, 1 and 2 give (0,0,1). The fourth corner (0,5,7) lies off that plane and would tilt
  // the result if it were used.
  ExpectVec(m->Faces[0].Normal, 0, 0, 1);
  // Position 3 is reached only through the quad's fourth corner, yet it still receives the face
  // normal.
  ExpectVec(m->SkinnedNormals[3], 0, 0, 1);
  // A two-cornered face (a line) neither gets nor gives a normal.
  ExpectVec(m->Faces[1].Normal, 5, 5, 5);
  ExpectVec(m->SkinnedNormals[4], 0, 0, 0);
}

TEST(ModelNormalCalc, DisplacementModelsShareEqualNormalsInATable) {
  // Two triangles facing +Z and one facing -Z; the Normals array starts with
  // a single entry, too short for the table.
  auto m = Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {0, 0, 3},
                 {1, 1, 3}, {1, 0, 3}},
                {Face({0, 1, 2}), Face({3, 4, 5}), Face({6, 7, 8})});
  // Cutting Normals to one entry checks that building the table grows the array.
  m->Normals.assign(1, Vec3{0, 0, 0});
  m->NormalCount = 1;
  ModelVBTypeSet(m.get(), VB_TYPE::DISPLACEMENT, false);
  ModelNormalCalc(m.get());
  ASSERT_EQ(m->NormalCount, 2);
  ASSERT_GE(m->Normals.size(), 2u);
  ExpectVec(m->Normals[0], 0, 0, 1);
  // Face 2 gives (1,1,0) x (1,0,0) = (0,0,-1). Table entries appear in the order faces first
  // produce them, and equal normals share one entry.
  ExpectVec(m->Normals[1], 0, 0, -1);
  for (int f = 0; f < 2; ++f)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m->Faces[size_t(f)].Corners[c].Normal, 0);
  EXPECT_EQ(m->Faces[2].Corners[1].Normal, 1);
}

TEST(ModelNormalCalc, OnlyDisplacementModelsRebuildTheNormalTable) {
  auto m = Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {Face({0, 1, 2})});
  m->Faces[0].Corners[2].Normal = 1;
  ModelNormalCalc(m.get());
  // Without the displacement type, NormalCount and the corners' normal indices stay as they were.
  EXPECT_EQ(m->NormalCount, 3);
  EXPECT_EQ(m->Faces[0].Corners[2].Normal, 1);
}

TEST(ModelFaceDelete, MovesLaterFacesDown) {
  auto m = Mesh({{0, 0, 0}}, {Face({0}, 1), Face({0}, 2), Face({0}, 3)});
  // Index 3 equals FaceCount, so it is out of range, like -1 and a null model. None of these
  // changes the face count.
  EXPECT_FALSE(ModelFaceDelete(m.get(), 3));
  EXPECT_FALSE(ModelFaceDelete(m.get(), -1));
  EXPECT_FALSE(ModelFaceDelete(nullptr, 0));
  EXPECT_EQ(m->FaceCount, 3);
  ASSERT_TRUE(ModelFaceDelete(m.get(), 0));
  EXPECT_EQ(m->FaceCount, 2);
  EXPECT_EQ(m->Faces[0].Material, 2);
  EXPECT_EQ(m->Faces[1].Material, 3);
  ASSERT_TRUE(ModelFaceDelete(m.get(), 1));
  EXPECT_EQ(m->FaceCount, 1);
  EXPECT_EQ(m->Faces.size(), 3u);  // the list keeps its length
  // Deleting faces leaves the position arrays untouched.
  EXPECT_EQ(m->PositionCount, 1);
}

TEST(ModelQuadSplit, UnitSquareIntoFourQuads) {
  auto m = Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}},
                {Face({0, 1, 2, 3}, 7), Face({0, 1, 4}, 2)});
  m->Colors[1] = ModelColor{9, 9, 9, 9};
  m->Normals[2] = Vec3{0, 1, 0};
  // A second argument of 0 splits without recomputing normals; the last test compares this with 1.
  ASSERT_TRUE(ModelQuadSplit(m.get(), 0));
  ASSERT_EQ(m->FaceCount, 5);
  // The split quad is removed and its four children are appended, so the untouched triangle moves
  // to the front.
  EXPECT_EQ(m->Faces[0].CornerCount, 3);  // the triangle comes first
  EXPECT_EQ(m->Faces[0].Material, 2);
  // Each child gets four fresh entries in each of the four arrays, so one quad adds 16 positions,
  // normals, colours and uvs.
  EXPECT_EQ(m->PositionCount, 5 + 16);
  EXPECT_EQ(m->NormalCount, 5 + 16);
  EXPECT_EQ(m->ColorCount, 5 + 16);
  EXPECT_EQ(m->UvCount, 5 + 16);
  // Child k keeps original corner k in slot k, so the winding is kept. For k = 1 the corners are
  // the midpoint of edge 0-1, corner 1, the midpoint of edge 1-2, and the centre.
  const Vec3 expected[4][4] = {
      {{0, 0, 0}, {0.5f, 0, 0}, {0.5f, 0.5f, 0}, {0, 0.5f, 0}},
      {{0.5f, 0, 0}, {1, 0, 0}, {1, 0.5f, 0}, {0.5f, 0.5f, 0}},
      {{0.5f, 0.5f, 0}, {1, 0.5f, 0}, {1, 1, 0}, {0.5f, 1, 0}},
      {{0, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 1, 0}, {0, 1, 0}},
  };
  std::vector<int32_t> used;
  for (int k = 0; k < 4; ++k) {
    const ModelFace& f = m->Faces[size_t(1 + k)];
    EXPECT_EQ(f.CornerCount, 4);
    EXPECT_EQ(f.Material, 7);
    for (int j = 0; j < 4; ++j) {
      const ModelCorner& c = f.Corners[j];
      const Vec3 p = m->Positions[size_t(c.Position)];
      ExpectVec(p, expected[k][j].x, expected[k][j].y, expected[k][j].z);
      // The uvs were the positions' x and y: their midpoints follow.
      EXPECT_EQ(m->Uvs[size_t(c.Uv)].u, expected[k][j].x);
      EXPECT_EQ(m->Uvs[size_t(c.Uv)].v, expected[k][j].y);
      used.push_back(c.Position);
    }
  }
  // Every corner has its own entries; face k takes corner k's colour and normal.
  std::sort(used.begin(), used.end());
  EXPECT_EQ(std::unique(used.begin(), used.end()), used.end());
  // Faces[2] is child 1. Its corner 3 is the centre, yet it still carries corner 1's colour of 9.
  EXPECT_EQ(m->Colors[size_t(m->Faces[2].Corners[3].Color)].r, 9.0f);
  // Faces[3] is child 2, and its normal entry copies original normal 2, which was set to (0,1,0).
  ExpectVec(m->Normals[size_t(m->Faces[3].Corners[0].Normal)], 0, 1, 0);
  EXPECT_GE(m->Skin.size(), 21u);
  EXPECT_GE(m->SkinnedNormals.size(), 21u);
}

TEST(ModelQuadSplit, LeavesFacesOfFewerCornersAndSplitsOncePerCall) {
  auto m = Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                {Face({0, 1}), Face({0, 1, 2, 3}), Face({3}), Face({1, 2, 3, 0})});
  ModelQuadSplit(m.get(), 0);
  // The two quads become 8 faces; the two-cornered and one-cornered faces stay in front, in their
  // original order.
  ASSERT_EQ(m->FaceCount, 2 + 8);
  EXPECT_EQ(m->Faces[0].CornerCount, 2);
  EXPECT_EQ(m->Faces[1].CornerCount, 1);
  ModelQuadSplit(m.get(), 0);
  // The second call splits only the 8 quads that were there when it began, giving 32. Positions
  // grow by 16 per quad on each call, and old positions are kept.
  EXPECT_EQ(m->FaceCount, 2 + 32);
  EXPECT_EQ(m->PositionCount, 4 + 16 * 2 + 16 * 8);
  EXPECT_FALSE(ModelQuadSplit(nullptr, 0));
}

TEST(ModelQuadSplit, RecomputingAfterEachQuadEndsAsOneRecomputeAtTheEnd) {
  auto a = Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}},
                {Face({0, 1, 2, 3}), Face({0, 4, 3}), Face({3, 2, 1, 0})});
  // Mesh copies a's arrays, so b starts as an identical model.
  auto b = Mesh(a->Positions, a->Faces);
  ModelQuadSplit(a.get(), 1);
  ModelQuadSplit(b.get(), 0);
  ModelNormalCalc(b.get());
  ASSERT_EQ(a->FaceCount, b->FaceCount);
  for (int32_t f = 0; f < a->FaceCount; ++f) {
    const Vec3 na = a->Faces[size_t(f)].Normal, nb = b->Faces[size_t(f)].Normal;
    ExpectVec(na, nb.x, nb.y, nb.z);
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(a->Faces[size_t(f)].Corners[c].Position, b->Faces[size_t(f)].Corners[c].Position);
  }
}

// Each offset is relative to the bone's parent. parents must be at least as long as offsets.
std::unique_ptr<ModelData> Skeleton(std::vector<Vec3> offsets, std::vector<int32_t> parents) {
  std::unique_ptr<ModelData> m = ModelNew(kDefaults);
  m->BoneCount = int32_t(offsets.size());
  for (size_t b = 0; b < offsets.size(); ++b) {
    m->Bones[b].Position = offsets[b];
    m->Bones[b].Parent = parents[b];
  }
  return m;
}

TEST(ModelBindPositionsGet, ChainsOnlyOntoLowerParents) {
  auto m = Skeleton({{7, 7, 7}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {1, 1, 1}}, {0, 0, 1, 4, 2});
  Vec3 bind[kModelBoneMax];
  ModelBindPositionsGet(*m, bind);
  // Bone 0's own offset of (7,7,7) is ignored.
  ExpectVec(bind[0], 0, 0, 0);  // the root sits at the origin
  ExpectVec(bind[1], 1, 0, 0);
  // Bind 2 is offset (0,2,0) plus bind 1 (1,0,0), giving (1,2,0); bind 4 is (1,1,1) plus that,
  // giving (2,3,1).
  ExpectVec(bind[2], 1, 2, 0);
  ExpectVec(bind[3], 0, 0, 3);  // its parent comes later: not chained
  ExpectVec(bind[4], 2, 3, 1);
  // Entries past BoneCount are zero.
  ExpectVec(bind[5], 0, 0, 0);
}

TEST(ModelAutoBind, PicksTheNearestBoneCentreFromOneUp) {
  // Bones 2 and 3 have no children, so their centres are their bind
  // positions (0, 0, 0) and (4, 0, 0).
  auto m = Skeleton({{0, 0, 0}, {0, 10, 0}, {0, 0, 0}, {4, 0, 0}}, {0, 0, 0, 0});
  m->Positions = {{2, 0, 0}, {0, 0, 0}, {3.9f, 0, 0}, {100, 0, 0}};
  m->PositionCount = 4;
  // The fourth skin field requests binding: vertex 2 has 0 there and must be left as it is.
  m->Skin = {{9, 9, 0.5f, 1}, {9, 9, 0.5f, 1}, {9, 9, 0.5f, 0}, {9, 9, 0.5f, 1}};
  Vec3 bind[kModelBoneMax];
  ModelBindPositionsGet(*m, bind);
  ASSERT_TRUE(ModelAutoBind(m.get(), bind));
  // (2,0,0) is 2 from both bone 2's centre and bone 3's centre (4,0,0), and bone 1 at (0,10,0) is
  // farther. On a tie the lower index is chosen. The result binds one bone with weight 1 and
  // clears Bone1.
  EXPECT_EQ(m->Skin[0].Bone0, 2);  // halfway: the lower bone wins
  EXPECT_EQ(m->Skin[0].Bone1, 0);
  EXPECT_EQ(m->Skin[0].Weight, 1.0f);
  EXPECT_EQ(m->Skin[0].AutoBind, 1);
  EXPECT_EQ(m->Skin[1].Bone0, 2);  // at bone 0's centre, bone 0 is never picked
  EXPECT_EQ(m->Skin[2].Bone0, 9);  // not asking for it
  EXPECT_EQ(m->Skin[3].Bone0, 3);
  EXPECT_FALSE(ModelAutoBind(nullptr, bind));
}

TEST(ModelAutoBind, BoneCentresAverageChildrenExceptBoneZeros) {
  auto m = Skeleton({{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {0, 4, 0}, {1, 1, 1}}, {0, 0, 1, 1, 99});
  Vec3 bind[kModelBoneMax];
  ModelBindPositionsGet(*m, bind);
  ModelAutoBind(m.get(), bind);
  // Bone 1 at (2,0,0) with children at (4,0,0) and (2,4,0).
  ExpectVec(m->BoneCentres[1], 8.0f / 3.0f, 4.0f / 3.0f, 0);
  EXPECT_EQ(m->BoneCentreCounts[1], 3);
  ExpectVec(m->BoneCentres[0], 0, 0, 0);
  // Bone 1's parent is 0, yet bone 0's centre stays its own bind position with a count of 1.
  EXPECT_EQ(m->BoneCentreCounts[0], 1);
  EXPECT_EQ(m->BoneCentreCounts[4], 1);  // parent 99 names no bone
}

TEST(ModelAutoBind, ASingleBoneModelBindsToBoneOne) {
  auto m = Skeleton({{0, 0, 0}}, {0});
  m->Positions = {{1, 1, 1}};
  m->PositionCount = 1;
  m->Skin = {{0, 0, 0.0f, 1}};
  Vec3 bind[kModelBoneMax];
  ModelBindPositionsGet(*m, bind);
  ModelAutoBind(m.get(), bind);
  // Bone 0 is never picked, so the result is 1 even though BoneCount is 1.
  EXPECT_EQ(m->Skin[0].Bone0, 1);
}

}  // namespace
}  // namespace KXL
