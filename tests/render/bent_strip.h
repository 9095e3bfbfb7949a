// A strip of two-bone vertices bent at a joint, for the tests that compare
// the bone effect's blend with the processor's, and pixel masks compared
// with a pixel's slack.
#pragma once

#include <d3dx9.h>

#include <cstring>
#include <vector>

#include "models/model_animation.h"
#include "models/model_store.h"
#include "render/model_fixture.h"

namespace kxtest {

// Three columns by four rows of vertices (x 0.42 .. 0.58, y 0.15 .. 0.85 of
// the unit square, scaled by `scale` and moved by `offset`), six quads
// facing -z, each row's vertices shared by bone 0 (weight 0.8, 0.6, 0.4,
// 0.2 from the bottom) and bone 1, in colours of their own. Bone 0 stands at
// (0.5, 0.1) and is posed 0.12 to the left; bone 1 stands at (0.5, 0.5) and
// is turned 70 degrees clockwise about itself, then leaned back by `lean`
// radians about the x axis through itself (a turn in the strip's own plane
// leaves its normals as they are; the lean turns them towards +y). The
// model is animated and its skinned arrays hold the rest shape:
// ModelSkinUpdate poses them.
inline void BentStripMake(KXL::ModelData* m, KXL::RenderCompanion* companion, float scale = 1,
                          KXL::Vec3 offset = {0, 0, 0}, float lean = 0) {
  using KXL::Vec3;
  const float rows[] = {0.15f, 0.38f, 0.62f, 0.85f};
  const float weights[] = {0.8f, 0.6f, 0.4f, 0.2f};  // bone 0's share, per row
  const float columns[] = {0.42f, 0.5f, 0.58f};
  auto at = [&](float x, float y) { return Vec3{x * scale + offset.x, y * scale + offset.y, offset.z}; };
  m->Positions.clear();
  m->Colors.clear();
  m->Skin.clear();
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 3; ++c) {
      m->Positions.push_back(at(columns[c], rows[r]));
      m->Colors.push_back(KXL::ModelColor{60.0f * float(r + 1), 40.0f + 100.0f * float(c), 160, 255});
      m->Skin.push_back(KXL::ModelSkin{0, 1, weights[r], 0});
    }
  const size_t n = m->Positions.size();
  m->Normals.assign(n, Vec3{0, 0, -1});
  m->Uvs.assign(n, KXL::ModelUv{0, 0});
  m->PositionCount = m->NormalCount = m->ColorCount = m->UvCount = int32_t(n);
  m->SkinnedPositions = m->Positions;
  m->SkinnedNormals = m->Normals;
  m->Faces.clear();
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 2; ++c) {
      const int32_t a = r * 3 + c;  // lower left; clockwise on the screen
      m->Faces.push_back(FaceOf({{a, a}, {a + 3, a + 3}, {a + 4, a + 4}, {a + 1, a + 1}}, 0));
    }
  for (KXL::ModelFace& f : m->Faces) f.Normal = Vec3{0, 0, -1};
  m->FaceCount = int32_t(m->Faces.size());
  m->VertexColors = 1;
  m->BoneCount = 2;
  SubMeshesFromFaces(m);
  m->Animated = 1;

  KXL::ModelPoseStateSize(&companion->Pose, 2);
  const Vec3 joint0 = at(0.5f, 0.1f), posed0 = at(0.38f, 0.1f), joint1 = at(0.5f, 0.5f);
  D3DXMATRIX bind0, pose0, bind1, turn, leant, bend, back, pose1;
  D3DXMatrixTranslation(&bind0, joint0.x, joint0.y, joint0.z);
  D3DXMatrixTranslation(&pose0, posed0.x, posed0.y, posed0.z);
  D3DXMatrixTranslation(&bind1, joint1.x, joint1.y, joint1.z);
  D3DXMatrixRotationZ(&turn, -D3DX_PI * 7 / 18);  // 70 degrees clockwise
  D3DXMatrixRotationX(&leant, lean);
  D3DXMatrixMultiply(&bend, &turn, &leant);
  D3DXMatrixTranslation(&back, joint1.x, joint1.y, joint1.z);
  D3DXMatrixMultiply(&pose1, &bend, &back);
  std::memcpy(&companion->Pose.Bones[0].Bind, static_cast<const D3DMATRIX*>(&bind0), sizeof(KXL::Mat4));
  std::memcpy(&companion->Pose.Bones[0].Pose, static_cast<const D3DMATRIX*>(&pose0), sizeof(KXL::Mat4));
  std::memcpy(&companion->Pose.Bones[1].Bind, static_cast<const D3DMATRIX*>(&bind1), sizeof(KXL::Mat4));
  std::memcpy(&companion->Pose.Bones[1].Pose, static_cast<const D3DMATRIX*>(&pose1), sizeof(KXL::Mat4));
}

// True when pixel (x, y) of `mask` (`width` x `height`, row by row) and its
// eight neighbours are all marked: away from the shape's edge, where a
// pixel's colour does not depend on which side of the edge it fell.
inline bool MarkedAround(const std::vector<bool>& mask, int width, int height, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int px = x + dx, py = y + dy;
      if (px < 0 || py < 0 || px >= width || py >= height || !mask[size_t(py) * size_t(width) + size_t(px)])
        return false;
    }
  return true;
}

// True when every marked pixel of `a` (`width` x `height`, row by row) has a
// marked pixel of `b` at most one pixel away.
inline bool MaskWithinOnePixel(const std::vector<bool>& a, const std::vector<bool>& b, int width, int height) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (!a[size_t(y) * size_t(width) + size_t(x)]) continue;
      bool close = false;
      for (int dy = -1; dy <= 1 && !close; ++dy)
        for (int dx = -1; dx <= 1 && !close; ++dx) {
          const int px = x + dx, py = y + dy;
          close = px >= 0 && py >= 0 && px < width && py < height && b[size_t(py) * size_t(width) + size_t(px)];
        }
      if (!close) return false;
    }
  return true;
}

}  // namespace kxtest
