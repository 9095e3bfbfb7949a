#include "render/model_skin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>

#include "render/model_fixture.h"

namespace KXL {
namespace {

using kxtest::Identity;

// A quarter turn about z (x goes to y) placed at `at`.
Mat4 QuarterTurnAt(Vec3 at) {
  Mat4 m = Identity();
  m.m[0][0] = 0;
  m.m[0][1] = 1;
  m.m[1][0] = -1;
  m.m[1][1] = 0;
  m.m[3][0] = at.x;
  m.m[3][1] = at.y;
  m.m[3][2] = at.z;
  return m;
}

// Bone 0 at rest at the origin; bone 1 bound at (2, 0, 0) and turned there.
std::vector<SkinBone> StripBones() {
  return {SkinBone{Identity(), {0, 0, 0}}, SkinBone{QuarterTurnAt({2, 0, 0}), {2, 0, 0}}};
}

void ExpectVec(const Vec3& got, const Vec3& want, const char* what) {
  EXPECT_EQ(got.x, want.x) << what;
  EXPECT_EQ(got.y, want.y) << what;
  EXPECT_EQ(got.z, want.z) << what;
}

// Every case through the one-point rule, the batch and the model-array
// pass. A weight outside 0..1 reaches the skinning as a model stores it
// (SkinWeightClean); the skinning reads weights and leaves them as they are.
TEST(ModelSkin, WeightRule) {
  const std::vector<SkinBone> bones = StripBones();
  struct Case {
    const char* name;
    ModelSkin skin;
    Vec3 p, want;
    ModelSkin stored;
  } cases[] = {
      {"weight 1: bone 0 only", {0, 1, 1.0f, 0}, {3, 1, 0}, {3, 1, 0}, {0, 1, 1.0f, 0}},
      {"weight 0: bone 1 only", {0, 1, 0.0f, 0}, {3, 1, 0}, {1, 1, 0}, {0, 1, 0.0f, 0}},
      // bone 0 gives (3, 1, 0), bone 1 gives (1, 1, 0): 0.25 of the first
      // and 0.75 of the second.
      {"weight 0.25", {0, 1, 0.25f, 0}, {3, 1, 0}, {1.5f, 1, 0}, {0, 1, 0.25f, 0}},
      {"weight 1.5 stored as 1", {0, 1, SkinWeightClean(1.5f), 0}, {3, 1, 0}, {3, 1, 0}, {0, 1, 1.0f, 0}},
      {"weight -0.2 stored as 0", {0, 1, SkinWeightClean(-0.2f), 0}, {3, 1, 0}, {1, 1, 0}, {0, 1, 0.0f, 0}},
      {"NaN weight stored as 0", {0, 1, SkinWeightClean(std::nanf("")), 0}, {3, 1, 0}, {1, 1, 0}, {0, 1, 0.0f, 0}},
      {"bone 200 becomes 0", {200, 1, 1.0f, 0}, {3, 1, 0}, {3, 1, 0}, {0, 1, 1.0f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSkin one = c.skin;
    ExpectVec(SkinPoint(c.p, &one, bones.data(), 2), c.want, "one point");
    ModelSkin skin = c.skin;
    Vec3 out{};
    SkinPoints(&c.p, &skin, &out, 1, bones.data(), 2);
    ExpectVec(out, c.want, "batch");
    std::unique_ptr<ModelData> m = kxtest::EmptyModel();
    m->Positions = {c.p};
    m->Skin = {c.skin};
    m->PositionCount = 1;
    ModelArraysSkin(m.get(), bones.data(), 2, nullptr, nullptr);
    ASSERT_EQ(m->SkinnedPositions.size(), 1u);
    ExpectVec(m->SkinnedPositions[0], c.want, "model arrays");
    for (const ModelSkin& stored : {one, skin, m->Skin[0]}) {
      EXPECT_EQ(stored.Bone0, c.stored.Bone0);
      EXPECT_EQ(stored.Weight, c.stored.Weight);
    }
  }
}

TEST(ModelSkin, RestAndIdentityPoses) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> coord(-50, 50);
  std::vector<SkinBone> bones(3);
  for (SkinBone& b : bones) {
    b.bind = Vec3{coord(random), coord(random), coord(random)};
    b.pose = Identity();
  }
  const Vec3 p{0.1f, -2.7f, 3.3f};
  for (int32_t b = 0; b < 3; ++b) {
    ModelSkin skin{uint8_t(b), 0, 1.0f, 0};
    const Vec3 out = SkinPoint(p, &skin, bones.data(), 3);
    // Identity poses leave the point moved to its bone's origin.
    ExpectVec(out, Vec3{p.x - bones[size_t(b)].bind.x, p.y - bones[size_t(b)].bind.y, p.z - bones[size_t(b)].bind.z},
              "identity pose");
  }
  // Poses equal to the bind translations give back the point exactly: the
  // bind position folded into the translation cancels it.
  for (SkinBone& b : bones) {
    b.pose.m[3][0] = b.bind.x;
    b.pose.m[3][1] = b.bind.y;
    b.pose.m[3][2] = b.bind.z;
  }
  ModelSkin skin{1, 2, 0.5f, 0};
  ExpectVec(SkinPoint(p, &skin, bones.data(), 3), p, "pose at the bind position");
}

bool SameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameSkin(const ModelSkin& a, const ModelSkin& b) {
  return a.Bone0 == b.Bone0 && a.Bone1 == b.Bone1 && std::memcmp(&a.Weight, &b.Weight, sizeof a.Weight) == 0;
}

// The batch form (vector code where the processor has it) gives the one-point
// rule's bits, in place too, whatever the weights hold (NaN and weights
// outside 0..1 included, which no model stores), and clamps the same bone
// indices. Half the entries come in runs that share their bones, as a
// limb's do; the others pick theirs at random. With the weights as a model
// stores them it stays within float rounding of a double computation of the
// rule. The model-array path, positions and normal mode 1 in one sweep,
// gives the same bits as the two separately and leaves the weights as they
// were.
TEST(ModelSkin, BatchMatchesTheReference) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-2, 2);
  std::uniform_real_distribution<float> weight(-0.25f, 1.25f);
  // Bones 40 to 42 serve the hand-made entries at the end only.
  const int32_t kBones = 43, kPoints = 2000;
  std::vector<SkinBone> bones(kBones);
  for (SkinBone& b : bones) {
    for (auto& row : b.pose.m)
      for (float& x : row) x = value(random);
    b.bind = Vec3{value(random), value(random), value(random)};
  }
  std::vector<Vec3> in(kPoints);
  std::vector<ModelSkin> skin(kPoints);
  const float kEnds[] = {0.0f, 1.0f, -0.0f, 1e-30f, 1.0f - 0x1p-24f, std::nanf(""), INFINITY, -INFINITY};
  // Some bone indices past the bones, some weights outside 0..1 or at its
  // ends.
  auto random_bone = [&] {
    const uint32_t b = random() % 45;
    return uint8_t(b < 40 ? b : b + 3);
  };
  int32_t run_left = 0;
  ModelSkin run{};
  for (int32_t i = 0; i < kPoints; ++i) {
    in[size_t(i)] = Vec3{value(random) * 10, value(random) * 10, value(random) * 10};
    if (run_left == 0) {
      run = ModelSkin{random_bone(), random_bone(), 0.0f, 0};
      run_left = i < kPoints / 2 ? 1 : 1 + int32_t(random() % 12);
    }
    --run_left;
    const float w = i % 7 == 0 ? kEnds[size_t(i / 7) % std::size(kEnds)] : weight(random);
    skin[size_t(i)] = ModelSkin{run.Bone0, run.Bone1, w, 0};
  }
  // Where a blend that runs to the ends would round away from them. Bone 41
  // moves the origin to -0 (its translation -0, bound at 0), bone 42 to
  // 1e8, bone 40 to 1: weight 1 gives bone 0's point (its -0 as +0), and
  // weight 0 gives bone 1's result itself where 1e8 + (1 - 1e8) would give
  // 0; so do a negative and a NaN weight once stored.
  bones[40] = SkinBone{Identity(), {-1, -1, -1}};
  bones[41] = SkinBone{Identity(), {0, 0, 0}};
  bones[41].pose.m[3][0] = bones[41].pose.m[3][1] = bones[41].pose.m[3][2] = -0.0f;
  bones[42] = SkinBone{Identity(), {0, 0, 0}};
  bones[42].pose.m[3][0] = bones[42].pose.m[3][1] = bones[42].pose.m[3][2] = 1e8f;
  const struct {
    ModelSkin skin;
    Vec3 p, want;
  } kEdges[] = {
      {{41, 40, 1.0f, 0}, {-0.0f, -0.0f, -0.0f}, {0.0f, 0.0f, 0.0f}},
      {{42, 40, 0.0f, 0}, {0, 0, 0}, {1, 1, 1}},
      {{42, 40, SkinWeightClean(-0.5f), 0}, {0, 0, 0}, {1, 1, 1}},
      {{42, 40, SkinWeightClean(std::nanf("")), 0}, {0, 0, 0}, {1, 1, 1}},
  };
  for (const auto& e : kEdges) {
    in.push_back(e.p);
    skin.push_back(e.skin);
  }
  const int32_t n = int32_t(in.size());
  const std::vector<ModelSkin> reference_skin = skin;
  std::vector<ModelSkin> stored_skin = skin;
  for (ModelSkin& s : stored_skin) s.Weight = SkinWeightClean(s.Weight);

  // Returns the batch's points for `weights`, after checking them against
  // the one-point rule and the batch in place.
  auto batch = [&](const std::vector<ModelSkin>& weights) {
    std::vector<ModelSkin> batch_skin = weights, reference = weights, in_place_skin = weights;
    std::vector<Vec3> out(in.size()), in_place = in;
    SkinPoints(in.data(), batch_skin.data(), out.data(), n, bones.data(), kBones);
    SkinPoints(in_place.data(), in_place_skin.data(), in_place.data(), n, bones.data(), kBones);
    for (int32_t i = 0; i < n; ++i) {
      const Vec3 want = SkinPoint(in[size_t(i)], &reference[size_t(i)], bones.data(), kBones);
      EXPECT_TRUE(SameBits(out[size_t(i)], want))
          << i << ": (" << out[size_t(i)].x << ", " << out[size_t(i)].y << ", " << out[size_t(i)].z
          << ") against (" << want.x << ", " << want.y << ", " << want.z << ")";
      EXPECT_TRUE(SameBits(in_place[size_t(i)], want)) << i << " in place";
      EXPECT_TRUE(SameSkin(batch_skin[size_t(i)], reference[size_t(i)])) << i;
      if (HasFailure()) break;
    }
    return out;
  };
  batch(reference_skin);
  const std::vector<Vec3> out = batch(stored_skin);
  ASSERT_FALSE(HasFailure());
  for (size_t e = 0; e < std::size(kEdges); ++e) {
    EXPECT_TRUE(SameBits(out[size_t(kPoints) + e], kEdges[e].want)) << "edge " << e;
  }
  for (int32_t i = 0; i < kPoints; ++i) {
    // A double-precision form of the rule, written out independently.
    ModelSkin s = stored_skin[size_t(i)];
    if (s.Bone0 >= kBones) s.Bone0 = 0;
    if (s.Bone1 >= kBones) s.Bone1 = 0;
    const double w = s.Weight;
    auto move = [&](int32_t b, int axis) {
      const SkinBone& bone = bones[size_t(b)];
      const double d[3] = {double(in[size_t(i)].x) - bone.bind.x, double(in[size_t(i)].y) - bone.bind.y,
                           double(in[size_t(i)].z) - bone.bind.z};
      return d[0] * bone.pose.m[0][axis] + d[1] * bone.pose.m[1][axis] + d[2] * bone.pose.m[2][axis] +
             bone.pose.m[3][axis];
    };
    for (int axis = 0; axis < 3; ++axis) {
      double r;
      if (w > 0 && w < 1) {
        r = move(s.Bone0, axis) * w + move(s.Bone1, axis) * (1 - w);
      } else {
        r = move(w >= 1 ? s.Bone0 : s.Bone1, axis);
      }
      const float got = axis == 0 ? out[size_t(i)].x : axis == 1 ? out[size_t(i)].y : out[size_t(i)].z;
      // Terms reach about 120: a few float roundings of that.
      ASSERT_NEAR(got, r, 1e-4) << i;
    }
  }

  // Mode 1 normals: each turned by its first bone's rows, translation left out.
  std::unique_ptr<ModelData> m = kxtest::EmptyModel();
  m->Normals = in;
  m->Skin = skin;
  m->PositionCount = n;
  SkinNormalsRotate(m.get(), bones.data(), kBones);
  ASSERT_EQ(m->SkinnedNormals.size(), size_t(n));
  const MathApi math{};
  for (int32_t i = 0; i < n; ++i) {
    Mat4 turn = bones[skin[size_t(i)].Bone0 < kBones ? skin[size_t(i)].Bone0 : 0].pose;
    turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0;
    Vec3 want;
    math.Vec3_Transform(&want, in[size_t(i)].x, in[size_t(i)].y, in[size_t(i)].z, turn);
    ASSERT_EQ(m->SkinnedNormals[size_t(i)].x, want.x) << i;
    ASSERT_EQ(m->SkinnedNormals[size_t(i)].y, want.y) << i;
    ASSERT_EQ(m->SkinnedNormals[size_t(i)].z, want.z) << i;
  }
  const std::vector<Vec3> turned = m->SkinnedNormals;

  // The model arrays in one sweep: as many normals as positions, fewer, and
  // more (the sweep runs on with whichever the model has more of).
  for (const int32_t normals : {n, n - 301}) {
    SCOPED_TRACE(normals);
    for (const bool fewer_positions : {false, true}) {
      std::unique_ptr<ModelData> a = kxtest::EmptyModel();
      a->Positions = in;
      a->Normals.assign(in.begin(), in.begin() + normals);
      a->Skin = reference_skin;
      a->PositionCount = n;
      a->NormalRecalc = 1;
      a->SkinNormalMode = 1;
      if (fewer_positions) a->Positions.resize(size_t(n - 150));
      const int32_t positions = int32_t(a->Positions.size());
      ModelArraysSkin(a.get(), bones.data(), kBones, nullptr, nullptr);
      std::vector<ModelSkin> after = reference_skin;
      std::vector<Vec3> want(a->Positions.size());
      SkinPoints(in.data(), after.data(), want.data(), positions, bones.data(), kBones);
      ASSERT_EQ(a->SkinnedPositions.size(), size_t(positions));
      ASSERT_EQ(a->SkinnedNormals.size(), size_t(normals));
      for (int32_t i = 0; i < positions; ++i) {
        ASSERT_TRUE(SameBits(a->SkinnedPositions[size_t(i)], want[size_t(i)])) << i;
        // The bones clamped as the reference clamps them, the weight untouched.
        const ModelSkin kept{after[size_t(i)].Bone0, after[size_t(i)].Bone1, reference_skin[size_t(i)].Weight, 0};
        ASSERT_TRUE(SameSkin(a->Skin[size_t(i)], kept)) << i;
      }
      for (int32_t i = 0; i < normals; ++i) ASSERT_TRUE(SameBits(a->SkinnedNormals[size_t(i)], turned[size_t(i)])) << i;
    }
  }
}

// A strip of two quads along x: bone 0 holds x = 0, bone 1 holds x = 4, the
// middle pair is shared half and half.
std::unique_ptr<ModelData> Strip() {
  std::unique_ptr<ModelData> m = kxtest::EmptyModel();
  m->Positions = {{0, 0, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {4, 0, 0}, {4, 1, 0}};
  m->Skin = {{0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 0.5f, 0}, {0, 1, 0.5f, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}};
  m->Normals.assign(6, Vec3{0, 0, -1});
  m->Colors.assign(6, ModelColor{255, 255, 255, 255});
  for (const Vec3& p : m->Positions) m->Uvs.push_back(ModelUv{p.x / 4, p.y});
  m->PositionCount = m->NormalCount = m->ColorCount = m->UvCount = 6;
  m->Faces = {kxtest::FaceOf({{0, 0}, {1, 1}, {3, 3}, {2, 2}}, 0), kxtest::FaceOf({{2, 2}, {3, 3}, {5, 5}, {4, 4}}, 0)};
  m->FaceCount = 2;
  m->Animated = 1;
  m->BoneCount = 2;
  return m;
}

// Where the strip's corners go, worked out by hand: bone 0 leaves a point
// alone, bone 1 turns (x, y) about (2, 0) to (2 - y, x - 2).
const Vec3 kStripSkinned[6] = {{0, 0, 0}, {0, 1, 0}, {2, 0, 0}, {1.5f, 0.5f, 0}, {2, 2, 0}, {1, 2, 0}};

// Vertex buffers kept in memory, with a guard past each buffer's end.
class MemoryTargets : public SkinTargets {
 public:
  static constexpr float kGuard = 12345.0f;
  void Add(std::vector<ModelVertex> vertices) {
    const size_t n = vertices.size();
    vertices.push_back(ModelVertex{kGuard, kGuard, kGuard, 0, 0, 0, 0, 0, 0});
    buffers.push_back(std::move(vertices));
    sizes.push_back(int32_t(n));
  }
  ModelVertex* Lock(int32_t m, int32_t* capacity) override {
    if (m >= int32_t(buffers.size()) || sizes[size_t(m)] == 0) return nullptr;
    ++locks;
    *capacity = sizes[size_t(m)];
    return buffers[size_t(m)].data();
  }
  void Unlock(int32_t) override { ++unlocks; }
  std::vector<std::vector<ModelVertex>> buffers;
  std::vector<int32_t> sizes;
  int32_t locks = 0, unlocks = 0;
};

TEST(ModelSkin, OnBufferHoldsTheStripWhereItBends) {
  std::unique_ptr<ModelData> m = Strip();
  m->VbType = VB_TYPE::ON;
  MemoryTargets targets;
  targets.Add(OnVerticesBuild(*m, 0));
  const std::vector<SkinBone> bones = StripBones();
  ASSERT_TRUE(ModelSkinRun(m.get(), bones.data(), 2, OnSkin, nullptr, &targets));
  EXPECT_EQ(targets.locks, 1);
  EXPECT_EQ(targets.unlocks, 1);
  const int32_t fan[12] = {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4};
  ASSERT_EQ(targets.sizes[0], 12);
  for (int32_t k = 0; k < 12; ++k) {
    const ModelVertex& v = targets.buffers[0][size_t(k)];
    ExpectVec(Vec3{v.x, v.y, v.z}, kStripSkinned[fan[k]], "strip corner");
  }
  // Mode 0 normals: the flat part keeps -z; the turned quad stays in the
  // plane, so every normal is still -z.
  for (int32_t p = 0; p < 6; ++p) ExpectVec(m->SkinnedNormals[size_t(p)], Vec3{0, 0, -1}, "normal");
}

TEST(ModelSkin, EveryTypeOfTheStripFollowsTheBones) {
  const std::vector<SkinBone> bones = StripBones();
  const struct {
    int32_t type;
    SkinStep step;
  } kTypes[] = {{VB_TYPE::CPU, CpuSkin}, {VB_TYPE::INDEX, IndexSkin}, {VB_TYPE::GROUP, GroupSkin},
                {VB_TYPE::INDEXUP, IndexUpSkin}};
  for (const auto& [type, step] : kTypes) {
    std::unique_ptr<ModelData> m = Strip();
    m->VbType = type;
    kxtest::SubMeshesFromFaces(m.get());
    ModelDrawData data;
    data.cpu = CpuBuffersBuild(*m);
    data.index = IndexArraysBuild(*m);
    data.shared = SharedIndexArraysBuild(*m);
    const CpuBuffers* cpu = data.cpu.get();
    const IndexArraysTable* index = data.index.get();
    const SharedIndexTable* shared = data.shared.get();
    MemoryTargets targets;
    targets.Add(type == VB_TYPE::INDEX ? IndexVerticesGet(index->materials[0]) : GroupVerticesBuild(*m, 0));
    ASSERT_TRUE(ModelSkinRun(m.get(), bones.data(), 2, step, &data, &targets));
    // Every drawn vertex sits where one of the strip's skinned corners is,
    // at the corner its position came from.
    auto check = [&](const ModelVertex& v, const Vec3& rest) {
      for (int32_t p = 0; p < 6; ++p) {
        if (m->Positions[size_t(p)].x == rest.x && m->Positions[size_t(p)].y == rest.y) {
          ExpectVec(Vec3{v.x, v.y, v.z}, kStripSkinned[p], "skinned corner");
          return;
        }
      }
      ADD_FAILURE() << "no corner at rest position";
    };
    if (type == VB_TYPE::CPU) {
      for (const CpuVertex& v : cpu->materials[0])
        check(v.vertex, m->Positions[size_t(m->Faces[size_t(v.face)].Corners[v.corner].Position)]);
    } else if (type == VB_TYPE::INDEX) {
      for (int32_t i = 0; i < index->materials[0].vertex_count; ++i)
        check(targets.buffers[0][size_t(i)], index->materials[0].positions[size_t(i)]);
    } else if (type == VB_TYPE::GROUP) {
      const ModelSubMesh& sub = m->Materials[0].SubMesh;
      for (int32_t i = 0; i < sub.VertexCount; ++i) check(targets.buffers[0][size_t(i)], sub.Positions[size_t(i)]);
    } else {
      const SharedIndexArrays& s = shared->materials[0];
      for (size_t i = 0; i < s.sources.size(); ++i) check(s.vertices[i], m->Positions[size_t(s.sources[i])]);
    }
    EXPECT_EQ(targets.buffers[0].back().x, MemoryTargets::kGuard);
  }
}

// The outline of the models' immediate pass draws from the skinned model
// arrays: a model with one has them skinned whatever its type draws from.
TEST(ModelSkin, AnOutlinedModelHasItsModelArraysSkinnedByEveryType) {
  const std::vector<SkinBone> bones = StripBones();
  const struct {
    const char* name;
    SkinStep step;
  } kSteps[] = {{"INDEX", IndexSkin}, {"GROUP", GroupSkin}, {"HLSL (skinned by its effect)", nullptr},
                {"ON", OnSkin}};
  for (const auto& [name, step] : kSteps) {
    SCOPED_TRACE(name);
    for (const int32_t outline : {0, 1}) {
      std::unique_ptr<ModelData> m = Strip();
      kxtest::SubMeshesFromFaces(m.get());
      m->SkinnedPositions = m->Positions;
      m->ImmediateDraw = outline;
      ModelDrawData data;
      data.index = IndexArraysBuild(*m);
      MemoryTargets targets;
      targets.Add(step == IndexSkin ? IndexVerticesGet(data.index->materials[0]) : GroupVerticesBuild(*m, 0));
      ASSERT_TRUE(ModelSkinRun(m.get(), bones.data(), 2, step, &data, &targets));
      const bool skinned = outline == 1 || step == OnSkin;
      for (int32_t p = 0; p < 6; ++p) {
        const Vec3 expected = skinned ? kStripSkinned[p] : m->Positions[size_t(p)];
        ExpectVec(m->SkinnedPositions[size_t(p)], expected, "skinned position");
      }
    }
  }
}

TEST(ModelSkin, RefreshesStayInsideTheBuiltBuffer) {
  std::unique_ptr<ModelData> m = Strip();
  m->VbType = VB_TYPE::ON;
  MemoryTargets targets;
  targets.Add(OnVerticesBuild(*m, 0));
  // Faces added after the build: the buffer keeps its 12 vertices.
  m->Faces.push_back(m->Faces[0]);
  m->Faces.push_back(m->Faces[1]);
  m->FaceCount = 4;
  const std::vector<SkinBone> bones = StripBones();
  ModelSkinRun(m.get(), bones.data(), 2, OnSkin, nullptr, &targets);
  EXPECT_EQ(targets.buffers[0][12].x, MemoryTargets::kGuard);
  EXPECT_EQ(OnVerticesRefresh(*m, 0, targets.buffers[0].data(), 12), 12);
}

TEST(ModelSkin, NormalModes) {
  const std::vector<SkinBone> bones = StripBones();
  // Mode 1 turns each normal by its first bone, without the weight.
  std::unique_ptr<ModelData> m = Strip();
  m->VbType = VB_TYPE::OFF;
  m->SkinNormalMode = 1;
  m->Normals.assign(6, Vec3{1, 0, 0});
  m->Skin[4].Bone0 = 1;
  ModelSkinRun(m.get(), bones.data(), 2, ModelArraysSkin, nullptr, nullptr);
  ExpectVec(m->SkinnedNormals[0], Vec3{1, 0, 0}, "bone 0");
  ExpectVec(m->SkinnedNormals[4], Vec3{0, 1, 0}, "bone 1 turned");

  // Mode 0: a quad's normal (from its first three corners) reaches all four
  // corners; a degenerate face gives (0, 0, 0), never NaN.
  m = Strip();
  m->VbType = VB_TYPE::OFF;
  m->Positions[1] = Vec3{0, 0, 0};  // face 0's first two corners meet
  m->Skin[3] = m->Skin[2] = ModelSkin{0, 1, 1, 0};
  m->Skin[4] = m->Skin[5] = ModelSkin{0, 1, 1, 0};
  ASSERT_TRUE(ModelSkinRun(m.get(), bones.data(), 2, ModelArraysSkin, nullptr, nullptr));
  ASSERT_EQ(m->SkinnedNormals.size(), 6u);
  ExpectVec(m->Faces[0].Normal, Vec3{0, 0, 0}, "degenerate face");
  ExpectVec(m->SkinnedNormals[0], Vec3{0, 0, 0}, "corner of the degenerate face only");
  ExpectVec(m->SkinnedNormals[4], Vec3{0, 0, -1}, "corner of the good face");
  ExpectVec(m->SkinnedNormals[3], Vec3{0, 0, -1}, "shared corner");

  // NormalRecalc 0 leaves the ON buffer's normals as built.
  m = Strip();
  m->VbType = VB_TYPE::ON;
  m->NormalRecalc = 0;
  m->SkinnedNormals.assign(6, Vec3{7, 7, 7});
  MemoryTargets targets;
  targets.Add(OnVerticesBuild(*m, 0));
  ModelSkinRun(m.get(), bones.data(), 2, OnSkin, nullptr, &targets);
  EXPECT_EQ(targets.buffers[0][0].nz, -1.0f);
  EXPECT_EQ(m->SkinnedNormals[0].x, 7.0f);
}

// A strip a ten-thousandth of the size, at rest: its faces still light.
TEST(ModelSkin, SmallFacesKeepTheirNormals) {
  std::unique_ptr<ModelData> m = Strip();
  m->VbType = VB_TYPE::OFF;
  for (Vec3& p : m->Positions) p = Vec3{p.x * 1e-4f, p.y * 1e-4f, p.z * 1e-4f};
  const std::vector<SkinBone> rest = {SkinBone{Identity(), {0, 0, 0}}, SkinBone{Identity(), {0, 0, 0}}};
  ASSERT_TRUE(ModelSkinRun(m.get(), rest.data(), 2, ModelArraysSkin, nullptr, nullptr));
  ExpectVec(m->Faces[0].Normal, Vec3{0, 0, -1}, "face 0");
  ExpectVec(m->Faces[1].Normal, Vec3{0, 0, -1}, "face 1");
  ASSERT_EQ(m->SkinnedNormals.size(), 6u);
  for (const Vec3& n : m->SkinnedNormals) ExpectVec(n, Vec3{0, 0, -1}, "vertex");
}

TEST(ModelSkin, UntouchedModels) {
  const std::vector<SkinBone> bones = StripBones();
  std::unique_ptr<ModelData> m = Strip();
  m->VbType = VB_TYPE::HLSL;
  const std::vector<Vec3> before = m->SkinnedPositions;
  // HLSL has no processor step: its effect skins it.
  EXPECT_TRUE(ModelSkinRun(m.get(), bones.data(), 2, nullptr, nullptr, nullptr));
  EXPECT_EQ(m->SkinnedPositions.size(), before.size());
  m->Animated = 0;
  m->VbType = VB_TYPE::OFF;
  EXPECT_FALSE(ModelSkinRun(m.get(), bones.data(), 2, ModelArraysSkin, nullptr, nullptr));
  EXPECT_TRUE(m->SkinnedPositions.empty());
  EXPECT_FALSE(ModelSkinRun(nullptr, bones.data(), 2, ModelArraysSkin, nullptr, nullptr));
}

// The planar shadow flattens the model arrays: a caster whose type skins
// only its own records gets them skinned too; other models of those types
// keep them untouched.
TEST(ModelSkin, APlanarShadowCasterGetsItsModelArraysSkinnedWhateverItsType) {
  const std::vector<SkinBone> bones = StripBones();
  const struct {
    int32_t type;
    SkinStep step;
  } kTypes[] = {{VB_TYPE::INDEX, IndexSkin}, {VB_TYPE::GROUP, GroupSkin}, {VB_TYPE::HLSL, nullptr}};
  for (const auto& [type, step] : kTypes) {
    for (int32_t kind : {SHADOW_KIND::PLANAR, SHADOW_KIND::PLANAR_ALT, SHADOW_KIND::BLOB, SHADOW_KIND::VOLUME}) {
      std::unique_ptr<ModelData> m = Strip();
      m->VbType = type;
      m->ShadowKind = kind;
      kxtest::SubMeshesFromFaces(m.get());
      ModelDrawData data;
      data.index = IndexArraysBuild(*m);
      ASSERT_TRUE(ModelSkinRun(m.get(), bones.data(), 2, step, &data, nullptr));
      const bool planar = kind == SHADOW_KIND::PLANAR || kind == SHADOW_KIND::PLANAR_ALT;
      ASSERT_EQ(m->SkinnedPositions.size(), planar ? 6u : 0u) << "type " << type << " kind " << kind;
      for (size_t p = 0; p < m->SkinnedPositions.size(); ++p)
        ExpectVec(m->SkinnedPositions[p], kStripSkinned[p], "skinned for the planar shadow");
    }
  }
  EXPECT_TRUE(SkinStepFillsModelArrays(OnSkin));
  EXPECT_FALSE(SkinStepFillsModelArrays(IndexSkin));
}

TEST(ModelSkin, UvScrollRewritesUvs) {
  const std::vector<SkinBone> bones = StripBones();
  std::unique_ptr<ModelData> m = Strip();
  m->VbType = VB_TYPE::CPU;
  m->Materials[0].UvScroll = 1;
  m->Materials[0].ScrollOffsetU = 0.5;
  m->Materials[0].ScrollOffsetV = 0.25;
  ModelDrawData data;
  data.cpu = CpuBuffersBuild(*m);
  ModelSkinRun(m.get(), bones.data(), 2, CpuSkin, &data, nullptr);
  const CpuVertex& v = data.cpu->materials[0][2];  // face 0, corner 2: position 3 at uv (0.5, 1)
  EXPECT_EQ(v.vertex.u, 1.0f);
  EXPECT_EQ(v.vertex.v, 1.25f);
}

}  // namespace
}  // namespace KXL
