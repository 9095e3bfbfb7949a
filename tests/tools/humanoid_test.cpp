// The humanoid models the generator writes for the 3D samples, read back
// through the library's own KXP reader.
#include "datagen/humanoid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tools/model_check.h"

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
  return kxtest::ModelRead(datagen::HumanoidModel(style));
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
    const std::map<int, kxtest::BoneSurface> surfaces = kxtest::BoneSurfaces(*m);
    EXPECT_EQ(surfaces.size(), size_t(datagen::bone::kCount - 1));  // every bone but the root has a part
    for (const auto& [bone, surface] : surfaces) {
      SCOPED_TRACE("bone " + std::to_string(bone));
      EXPECT_EQ(surface.unmatched_edges, 0u);
      EXPECT_GT(surface.volume, 0.5);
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
    const std::vector<std::vector<int32_t>> surfaces = kxtest::Surfaces(*m);
    for (int32_t motion = 0; motion < int32_t(m->Motions.size()); ++motion) {
      for (int32_t frame = 0; frame < m->Motions[size_t(motion)].Frames; frame += 10) {
        const kxtest::Pose pose = kxtest::Posed(m.get(), motion, frame);
        for (const auto& joint : joints) {
          const Vec3 pivot = pose.Joint(joint.bone);
          int open = 0;
          for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
              for (int dz = -1; dz <= 1; ++dz) {
                const float len = std::sqrt(float(dx * dx + dy * dy + dz * dz));
                const float k = len > 0 ? 0.75f * joint.radius / len : 0.0f;
                const Vec3 p = {pivot.x + k * float(dx), pivot.y + k * float(dy), pivot.z + k * float(dz)};
                bool inside = false;
                for (const std::vector<int32_t>& faces : surfaces) inside = inside || kxtest::Inside(*m, pose, faces, p);
                open += !inside;
              }
          EXPECT_EQ(open, 0) << "joint of bone " << joint.bone << ", motion " << motion << " frame " << frame;
        }
      }
    }
  }
}

}  // namespace
