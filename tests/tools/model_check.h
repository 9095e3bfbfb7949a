// Checks of the generator's models through the library itself: read back by
// its KXP reader, posed by its animation and skinning, and looked at as
// closed surfaces. Platform-free, for the tools' tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "models/kxp_reader.h"
#include "models/model_animation.h"
#include "render/model_skin.h"
#include "support/kxp_writer.h"

namespace kxtest {

// The model as the library reads it from the generator's bytes.
inline std::unique_ptr<KXL::ModelData> ModelRead(const KxpModel& model) {
  const Bytes bytes = KxpFile(model);
  const KXL::ModelDefaults defaults = {"Data", false};
  auto m = KXL::ModelNew(defaults);
  EXPECT_EQ(KXL::KxpParse(bytes.data(), bytes.size(), m.get(), defaults), KXL::KxpRead::Loaded);
  return m;
}

// Each bone's faces: how many of their edges are not met once in each
// direction by faces of the same bone (0 for closed surfaces), and the
// volume they enclose (positive when the front faces look outward: the face
// normal (P1 - P0) x (P2 - P1) looks away from a viewer who sees the
// corners clockwise).
struct BoneSurface {
  size_t unmatched_edges = 0;
  double volume = 0;
};
inline std::map<int, BoneSurface> BoneSurfaces(const KXL::ModelData& m) {
  using Key = std::tuple<float, float, float>;
  std::map<int, std::multiset<std::pair<Key, Key>>> edges;
  std::map<int, BoneSurface> out;
  for (int32_t f = 0; f < m.FaceCount; ++f) {
    const KXL::ModelFace& face = m.Faces[size_t(f)];
    KXL::Vec3 p[3];
    for (int k = 0; k < 3; ++k) p[k] = m.Positions[size_t(face.Corners[k].Position)];
    const int bone = m.Skin[size_t(face.Corners[0].Position)].Bone0;
    for (int k = 0; k < 3; ++k) {
      const KXL::Vec3 a = p[k], b = p[(k + 1) % 3];
      edges[bone].insert({Key{a.x, a.y, a.z}, Key{b.x, b.y, b.z}});
    }
    out[bone].volume += (double(p[0].x) * (double(p[1].y) * p[2].z - double(p[1].z) * p[2].y) -
                         double(p[0].y) * (double(p[1].x) * p[2].z - double(p[1].z) * p[2].x) +
                         double(p[0].z) * (double(p[1].x) * p[2].y - double(p[1].y) * p[2].x)) /
                        6.0;
  }
  for (const auto& [bone, list] : edges)
    for (const auto& e : list) out[bone].unmatched_edges += list.count({e.second, e.first}) != list.count(e);
  return out;
}

// The model's closed surfaces: faces joined by the positions they share
// (a surface's caps have vertices of their own at the same places).
inline std::vector<std::vector<int32_t>> Surfaces(const KXL::ModelData& m) {
  std::vector<int32_t> root(size_t(m.FaceCount));
  std::iota(root.begin(), root.end(), 0);
  auto find = [&root](int32_t f) {
    while (root[size_t(f)] != f) f = root[size_t(f)] = root[size_t(root[size_t(f)])];
    return f;
  };
  std::map<std::tuple<float, float, float>, int32_t> first_face;
  for (int32_t f = 0; f < m.FaceCount; ++f) {
    for (int k = 0; k < 3; ++k) {
      const KXL::Vec3 p = m.Positions[size_t(m.Faces[size_t(f)].Corners[k].Position)];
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

// A pose of the model: where the library's animation and skinning put every
// position at `frame` of `motion`, and the skinning bones.
struct Pose {
  std::vector<KXL::Vec3> positions;
  std::vector<KXL::SkinBone> bones;

  // Where a point bound rigidly to `bone` goes.
  KXL::Vec3 Moved(KXL::Vec3 p, int32_t bone) const {
    KXL::ModelSkin rigid = {};
    rigid.Bone0 = uint8_t(bone);
    rigid.Weight = 1.0f;
    return KXL::SkinPoint(p, &rigid, bones.data(), int32_t(bones.size()));
  }
  // Where `bone`'s joint (its bind position, which it turns about) goes.
  KXL::Vec3 Joint(int32_t bone) const { return Moved(bones[size_t(bone)].bind, bone); }
};
inline Pose Posed(KXL::ModelData* m, int32_t motion, int32_t frame) {
  KXL::ModelMotionSet(m, nullptr, motion);
  m->Frame = frame;
  KXL::ModelPoseState state;
  EXPECT_TRUE(KXL::ModelBindPoseBuild(m, &state));
  EXPECT_TRUE(KXL::ModelBoneUpdate(m, &state));
  Pose pose;
  for (const KXL::BoneMatrices& b : state.Bones)
    pose.bones.push_back({b.Pose, KXL::Vec3{b.Bind.m[3][0], b.Bind.m[3][1], b.Bind.m[3][2]}});
  for (int32_t i = 0; i < m->PositionCount; ++i) {
    KXL::ModelSkin skin = m->Skin[size_t(i)];
    pose.positions.push_back(KXL::SkinPoint(m->Positions[size_t(i)], &skin, pose.bones.data(), int32_t(pose.bones.size())));
  }
  return pose;
}

// Whether `p` lies inside the closed surface of `faces` as posed: a ray from
// it crosses the surface an odd number of times.
inline bool Inside(const KXL::ModelData& m, const Pose& pose, const std::vector<int32_t>& faces, KXL::Vec3 p) {
  const double d[3] = {0.5712, 0.6203, 0.5377};  // off every axis and diagonal
  int crossings = 0;
  for (int32_t f : faces) {
    double v[3][3];
    for (int k = 0; k < 3; ++k) {
      const KXL::Vec3 q = pose.positions[size_t(m.Faces[size_t(f)].Corners[k].Position)];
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

}  // namespace kxtest
