// Small models for the draw-buffer, skinning and render-list tests, built in
// memory: a quad and a triangle in material 0 (sharing two corners), a
// triangle in material 1, and a line and a point face that triangle builders
// must leave out.
#pragma once

#include <memory>
#include <vector>

#include "models/model_records.h"

namespace kxtest {

inline KXL::Mat4 Identity() {
  KXL::Mat4 m = {};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

inline KXL::Mat4 Translation(float x, float y, float z) {
  KXL::Mat4 m = Identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

struct CornerSpec {
  int32_t p;   // position index (also normal, colour and uv index unless given)
  int32_t uv;
};

inline KXL::ModelFace FaceOf(std::initializer_list<CornerSpec> corners, int32_t material) {
  KXL::ModelFace f{};
  f.CornerCount = uint8_t(corners.size());
  int32_t c = 0;
  for (const CornerSpec& s : corners) f.Corners[c++] = KXL::ModelCorner{s.p, s.p, s.p, s.uv};
  f.Material = material;
  return f;
}

inline std::unique_ptr<KXL::ModelData> EmptyModel() {
  return KXL::ModelNew(KXL::ModelDefaults{"", false});
}

// Positions 0..5 on the plane z = 0, each with its own uv (uv index = position
// index), normals +z, colours (10 i, 20, 30, 255) by position.
inline std::unique_ptr<KXL::ModelData> TwoMaterialModel() {
  std::unique_ptr<KXL::ModelData> m = EmptyModel();
  const KXL::Vec3 p[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
  for (int32_t i = 0; i < 6; ++i) {
    m->Positions.push_back(p[i]);
    m->Normals.push_back(KXL::Vec3{0, 0, 1});
    m->Colors.push_back(KXL::ModelColor{10.0f * float(i), 20, 30, 255});
    m->Uvs.push_back(KXL::ModelUv{p[i].x * 0.5f, p[i].y});
    m->Skin.push_back(KXL::ModelSkin{uint8_t(i % 2), 0, 1.0f, 0});
  }
  m->PositionCount = m->NormalCount = m->ColorCount = m->UvCount = 6;
  m->SkinnedPositions = m->Positions;
  m->SkinnedNormals = m->Normals;
  m->Faces = {
      FaceOf({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0),  // quad
      FaceOf({{1, 1}, {4, 4}, {2, 2}}, 0),          // shares corners 1 and 2
      FaceOf({{0, 0}, {4, 4}}, 0),                  // line
      FaceOf({{5, 5}}, 0),                          // point
      FaceOf({{4, 4}, {5, 5}, {2, 2}}, 1),
  };
  m->FaceCount = int32_t(m->Faces.size());
  m->Materials.resize(2);
  KXL::ModelMaterialReset(&m->Materials[1]);
  m->MaterialCount = 2;
  m->BoneCount = 2;
  return m;
}

// Fills every material's sub-mesh with the material's triangles (fan order)
// over its own vertex list, as a file of the sub-mesh era carries them.
inline void SubMeshesFromFaces(KXL::ModelData* m) {
  for (int32_t mat = 0; mat < m->MaterialCount; ++mat) {
    KXL::ModelSubMesh& sub = m->Materials[size_t(mat)].SubMesh;
    sub = KXL::ModelSubMesh{};
    for (int32_t f = 0; f < m->FaceCount; ++f) {
      const KXL::ModelFace& face = m->Faces[size_t(f)];
      if (face.Material != mat || face.CornerCount < 3) continue;
      for (int32_t k = 0; k + 2 < face.CornerCount; ++k) {
        KXL::ModelFace tri{};
        tri.CornerCount = 3;
        tri.Material = mat;
        const int32_t corners[3] = {0, k + 1, k + 2};
        for (int32_t c = 0; c < 3; ++c) {
          const KXL::ModelCorner& src = face.Corners[corners[c]];
          tri.Corners[c].Position = sub.VertexCount++;
          sub.Positions.push_back(m->Positions[size_t(src.Position)]);
          sub.Normals.push_back(m->Normals[size_t(src.Normal)]);
          sub.Colors.push_back(m->Colors[size_t(src.Color)]);
          sub.Uvs.push_back(m->Uvs[size_t(src.Uv)]);
          sub.Skin.push_back(m->Skin[size_t(src.Position)]);
        }
        sub.Faces.push_back(tri);
        ++sub.FaceCount;
      }
    }
    sub.SkinnedPositions = sub.Positions;
  }
}

}  // namespace kxtest
