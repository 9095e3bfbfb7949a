// The humanoid models the generator writes for the 3D samples, read back
// through the library's own KXP reader.
#include "datagen/humanoid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "models/kxp_reader.h"
#include "models/model_animation.h"
#include "render/model_skin.h"

namespace {

using KXL::ModelData;
using KXL::Vec3;

struct Case {
  const char* name;
  datagen::HumanoidStyle style;
  int32_t min_faces, max_faces;
};

// The sample models: woman.KXP stays within 16-bit INDEX buffers (at most
// 10000 faces per material); ケルバン.KXP is the coarse one.
const Case kCases[] = {{"woman", datagen::WomanStyle(), 6000, 8000},
                       {"kelvan", datagen::KelvanStyle(), 1000, 3000}};

std::unique_ptr<ModelData> Read(const datagen::HumanoidStyle& style) {
  const kxtest::Bytes bytes = kxtest::KxpFile(datagen::HumanoidModel(style));
  const KXL::ModelDefaults defaults = {"Data", false};
  auto model = KXL::ModelNew(defaults);
  EXPECT_EQ(KXL::KxpParse(bytes.data(), bytes.size(), model.get(), defaults), KXL::KxpRead::Loaded);
  return model;
}

bool Same(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST(HumanoidModel, ReadsBackWithSubMeshesRepeatingEachMaterialsTriangles) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto m = Read(c.style);
    EXPECT_EQ(m->Version, 2009000);  // GROUP and HLSL fall back to INDEX below it
    EXPECT_GE(m->FaceCount, c.min_faces);
    EXPECT_LE(m->FaceCount, c.max_faces);
    EXPECT_EQ(m->MaterialCount, int32_t(c.style.materials.size()));
    EXPECT_EQ(m->BoneCount, datagen::bone::kCount);
    EXPECT_LE(m->BoneCount, 32);  // the bone effect's palette
    for (int32_t b = 1; b < m->BoneCount; ++b) EXPECT_LT(m->Bones[b].Parent, b) << "bone " << b;

    Vec3 lo = m->Positions[0], hi = lo;
    for (int32_t i = 0; i < m->PositionCount; ++i) {
      const Vec3 p = m->Positions[size_t(i)];
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
      const KXL::ModelSkin& s = m->Skin[size_t(i)];
      ASSERT_TRUE(s.Weight == 1.0f && s.AutoBind == 0 && s.Bone0 < m->BoneCount) << "skin " << i;
    }
    EXPECT_EQ(lo.y, 0.0f);  // standing on the ground
    EXPECT_GT(hi.y, 17.0f);
    EXPECT_LT(hi.y, 20.0f);
    EXPECT_LE(hi.x - lo.x, 10.0f);

    for (int32_t mat = 0; mat < m->MaterialCount; ++mat) {
      SCOPED_TRACE("material " + std::to_string(mat));
      const KXL::ModelMaterial& material = m->Materials[size_t(mat)];
      EXPECT_GE(material.TextureIndex, 1);
      EXPECT_EQ(m->Textures[size_t(material.TextureIndex)].Used, 1);
      EXPECT_TRUE(material.Textured == 1 && material.BumpOn == 0 && material.DisplacementOn == 0);
      const KXL::ModelSubMesh& sub = material.SubMesh;
      int32_t next = 0;  // the sub-mesh face that repeats the next face of this material
      for (int32_t f = 0; f < m->FaceCount; ++f) {
        const KXL::ModelFace& face = m->Faces[size_t(f)];
        ASSERT_EQ(face.CornerCount, 3) << "face " << f;
        if (face.Material != mat) continue;
        ASSERT_LT(next, sub.FaceCount) << "face " << f;
        const KXL::ModelFace& copy = sub.Faces[size_t(next++)];
        ASSERT_EQ(copy.CornerCount, 3);
        for (int k = 0; k < 3; ++k) {
          const int32_t p = face.Corners[k].Position, v = copy.Corners[k].Position;
          ASSERT_TRUE(Same(m->Positions[size_t(p)], sub.Positions[size_t(v)])) << "face " << f;
          EXPECT_EQ(m->Skin[size_t(p)].Bone0, sub.Skin[size_t(v)].Bone0);
          EXPECT_EQ(m->Uvs[size_t(face.Corners[k].Uv)].u, sub.Uvs[size_t(v)].u);
          EXPECT_EQ(m->Uvs[size_t(face.Corners[k].Uv)].v, sub.Uvs[size_t(v)].v);
        }
      }
      EXPECT_EQ(next, sub.FaceCount);
    }
  }
}

// Each bone's faces form closed surfaces whose front faces look outward:
// every edge is met once in each direction by faces of the same bone, and
// the volume they enclose is positive. An inside-out part would be culled
// from the front.
TEST(HumanoidModel, EveryBonesPartIsClosedAndFacesOutward) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto m = Read(c.style);
    using Key = std::tuple<float, float, float>;
    std::map<int, std::multiset<std::pair<Key, Key>>> edges;  // by bone
    std::map<int, double> volume;
    for (int32_t f = 0; f < m->FaceCount; ++f) {
      const KXL::ModelFace& face = m->Faces[size_t(f)];
      Vec3 p[3];
      for (int k = 0; k < 3; ++k) p[k] = m->Positions[size_t(face.Corners[k].Position)];
      const int bone = m->Skin[size_t(face.Corners[0].Position)].Bone0;
      for (int k = 0; k < 3; ++k) {
        const Vec3 a = p[k], b = p[(k + 1) % 3];
        edges[bone].insert({Key{a.x, a.y, a.z}, Key{b.x, b.y, b.z}});
      }
      // The face normal (P1 - P0) x (P2 - P1) looks away from a viewer who
      // sees the corners clockwise; it points out of a closed surface when
      // the signed volume below is positive.
      volume[bone] += (double(p[0].x) * (double(p[1].y) * p[2].z - double(p[1].z) * p[2].y) -
                       double(p[0].y) * (double(p[1].x) * p[2].z - double(p[1].z) * p[2].x) +
                       double(p[0].z) * (double(p[1].x) * p[2].y - double(p[1].y) * p[2].x)) /
                      6.0;
    }
    EXPECT_EQ(edges.size(), size_t(datagen::bone::kCount - 1));  // every bone but the root has a part
    for (const auto& [bone, list] : edges) {
      SCOPED_TRACE("bone " + std::to_string(bone));
      size_t unmatched = 0;
      for (const auto& e : list) unmatched += list.count({e.second, e.first}) != list.count(e);
      EXPECT_EQ(unmatched, 0u);
      EXPECT_GT(volume[bone], 0.5);
    }
  }
}

// How far (degrees) bone `b` turns between any two of its keys in `motion`.
float LargestSwing(const ModelData& m, int motion, int b) {
  float largest = 0;
  const auto& keys = m.Bones[b].KeyLists[size_t(motion)];
  for (const KXL::BoneKey& k : keys) {
    for (const KXL::BoneKey& l : keys) {
      const float dot = k.Rotation.x * l.Rotation.x + k.Rotation.y * l.Rotation.y + k.Rotation.z * l.Rotation.z +
                        k.Rotation.w * l.Rotation.w;
      largest = std::max(largest, 2.0f * std::acos(std::min(1.0f, std::fabs(dot))) * 57.2958f);
    }
  }
  return largest;
}

TEST(HumanoidModel, IdleIsGentleAndTheWalkSwingsLegsAndArms) {
  auto m = Read(datagen::KelvanStyle());
  ASSERT_EQ(m->Motions.size(), 2u);
  for (int motion = 0; motion < 2; ++motion) {
    for (int32_t b = 0; b < m->BoneCount; ++b) {
      ASSERT_GE(m->Bones[b].KeyLists[size_t(motion)].size(), 4u) << "motion " << motion << " bone " << b;
    }
    // The root stays put: it is its own parent, so key positions would drift.
    for (const KXL::BoneKey& k : m->Bones[0].KeyLists[size_t(motion)]) {
      EXPECT_TRUE(k.Position.x == 0 && k.Position.y == 0 && k.Position.z == 0);
    }
  }
  for (int32_t b = 0; b < m->BoneCount; ++b) EXPECT_LT(LargestSwing(*m, 0, b), 8.0f) << "bone " << b;
  for (int b : {datagen::bone::kThighL, datagen::bone::kThighR, datagen::bone::kUpperArmL,
                datagen::bone::kUpperArmR}) {
    EXPECT_GT(LargestSwing(*m, 1, b), 40.0f) << "bone " << b;
  }
}

// The model's closed surfaces: faces joined by the positions they share
// (a surface's caps have vertices of their own at the same places).
std::vector<std::vector<int32_t>> Surfaces(const ModelData& m) {
  std::vector<int32_t> root(size_t(m.FaceCount));
  std::iota(root.begin(), root.end(), 0);
  auto find = [&root](int32_t f) {
    while (root[size_t(f)] != f) f = root[size_t(f)] = root[size_t(root[size_t(f)])];
    return f;
  };
  std::map<std::tuple<float, float, float>, int32_t> first_face;
  for (int32_t f = 0; f < m.FaceCount; ++f) {
    for (int k = 0; k < 3; ++k) {
      const Vec3 p = m.Positions[size_t(m.Faces[size_t(f)].Corners[k].Position)];
      const auto [it, added] = first_face.insert({{p.x, p.y, p.z}, f});
      if (!added) root[size_t(find(f))] = find(it->second);
    }
  }
  std::map<int32_t, std::vector<int32_t>> by_root;
  for (int32_t f = 0; f < m.FaceCount; ++f) by_root[find(f)].push_back(f);
  std::vector<std::vector<int32_t>> out;
  for (auto& [r, faces] : by_root) out.push_back(std::move(faces));
  return out;
}

// Every position where the library's pose and skinning put it at `frame`
// of `motion`, and the skinning bones of that pose.
std::vector<Vec3> Posed(ModelData* m, int32_t motion, int32_t frame, std::vector<KXL::SkinBone>* bones) {
  KXL::ModelMotionSet(m, nullptr, motion);
  m->Frame = frame;
  KXL::ModelPoseState state;
  EXPECT_TRUE(KXL::ModelBindPoseBuild(m, &state));
  EXPECT_TRUE(KXL::ModelBoneUpdate(m, &state));
  bones->clear();
  for (const KXL::BoneMatrices& b : state.Bones)
    bones->push_back({b.Pose, Vec3{b.Bind.m[3][0], b.Bind.m[3][1], b.Bind.m[3][2]}});
  std::vector<Vec3> posed(size_t(m->PositionCount));
  for (int32_t i = 0; i < m->PositionCount; ++i) {
    KXL::ModelSkin skin = m->Skin[size_t(i)];
    posed[size_t(i)] = KXL::SkinPoint(m->Positions[size_t(i)], &skin, bones->data(), int32_t(bones->size()));
  }
  return posed;
}

// Whether `p` lies inside the closed surface of `faces`: a ray from it
// crosses the surface an odd number of times.
bool Inside(const ModelData& m, const std::vector<Vec3>& posed, const std::vector<int32_t>& faces, Vec3 p) {
  const double d[3] = {0.5712, 0.6203, 0.5377};  // off every axis and diagonal
  int crossings = 0;
  for (int32_t f : faces) {
    double v[3][3];
    for (int k = 0; k < 3; ++k) {
      const Vec3 q = posed[size_t(m.Faces[size_t(f)].Corners[k].Position)];
      v[k][0] = q.x;
      v[k][1] = q.y;
      v[k][2] = q.z;
    }
    double e1[3], e2[3], s[3], h[3], q[3];
    for (int i = 0; i < 3; ++i) {
      e1[i] = v[1][i] - v[0][i];
      e2[i] = v[2][i] - v[0][i];
    }
    s[0] = p.x - v[0][0];
    s[1] = p.y - v[0][1];
    s[2] = p.z - v[0][2];
    h[0] = d[1] * e2[2] - d[2] * e2[1];
    h[1] = d[2] * e2[0] - d[0] * e2[2];
    h[2] = d[0] * e2[1] - d[1] * e2[0];
    const double a = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
    if (std::fabs(a) < 1e-12) continue;
    const double u = (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]) / a;
    q[0] = s[1] * e1[2] - s[2] * e1[1];
    q[1] = s[2] * e1[0] - s[0] * e1[2];
    q[2] = s[0] * e1[1] - s[1] * e1[0];
    const double w = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / a;
    const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / a;
    crossings += u >= 0 && w >= 0 && u + w <= 1 && t > 0;
  }
  return crossings % 2 == 1;
}

// Where a limb meets the body or another limb, nothing opens however the
// motions bend it: around each joint, points a little inside the limb's
// surface lie inside some closed surface of the posed model at every
// tenth frame of both motions.
TEST(HumanoidModel, JointsStayClosedInEveryPose) {
  namespace bone = datagen::bone;
  // The joint (the bone that turns there) and the limb's radius there.
  const struct {
    int32_t bone;
    float radius;
  } joints[] = {{bone::kUpperArmL, 0.5f}, {bone::kUpperArmR, 0.5f}, {bone::kForearmL, 0.42f},
                {bone::kForearmR, 0.42f}, {bone::kThighL, 0.8f},    {bone::kThighR, 0.8f},
                {bone::kShinL, 0.58f},    {bone::kShinR, 0.58f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto m = Read(c.style);
    const std::vector<std::vector<int32_t>> surfaces = Surfaces(*m);
    for (int32_t motion = 0; motion < int32_t(m->Motions.size()); ++motion) {
      for (int32_t frame = 0; frame < m->Motions[size_t(motion)].Frames; frame += 10) {
        std::vector<KXL::SkinBone> bones;
        const std::vector<Vec3> posed = Posed(m.get(), motion, frame, &bones);
        for (const auto& joint : joints) {
          // The joint turns about the bone's bind position.
          KXL::ModelSkin rigid = {};
          rigid.Bone0 = uint8_t(joint.bone);
          rigid.Weight = 1.0f;
          const Vec3 pivot = KXL::SkinPoint(bones[size_t(joint.bone)].bind, &rigid, bones.data(), int32_t(bones.size()));
          int open = 0;
          for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
              for (int dz = -1; dz <= 1; ++dz) {
                const float len = std::sqrt(float(dx * dx + dy * dy + dz * dz));
                const float k = len > 0 ? 0.75f * joint.radius / len : 0.0f;
                const Vec3 p = {pivot.x + k * float(dx), pivot.y + k * float(dy), pivot.z + k * float(dz)};
                bool inside = false;
                for (const std::vector<int32_t>& faces : surfaces) inside = inside || Inside(*m, posed, faces, p);
                open += !inside;
              }
          EXPECT_EQ(open, 0) << "joint of bone " << joint.bone << ", motion " << motion << " frame " << frame;
        }
      }
    }
  }
}

}  // namespace
