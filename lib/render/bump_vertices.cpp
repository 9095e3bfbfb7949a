/*
 * Expands one material's faces into triangles of BumpVertex (position, normal, tangent, uv) and
 * streams them through a TriangleOut over the caller's scratch, so the caller draws them in
 * batches. BumpTangent derives the tangent from the face normal alone, so every triangle of one
 * face carries the same tangent.
 */
#include "render/bump_vertices.h"

#include <algorithm>

#include "render/draw_buffers.h"
#include "render/triangle_out.h"

namespace KXL {

Vec3 BumpTangent(Vec3 face_normal) {
  const MathApi math;
  Mat4 turn;
  math.Mat_RotationY(&turn, -90.0f);
  Vec3 tangent;
  math.Vec3_Transform(&tangent, face_normal.x, face_normal.y, face_normal.z, turn);
  return tangent;
}

int32_t BumpGather(const ModelData& model, int32_t m, bool skinned, BumpVertex* scratch, int32_t capacity,
                   BumpFlush flush, void* context) {
  // For a bad material, a missing scratch or room for less than one triangle, no TriangleOut is
  // made and the flush is never called.
  if (m < 0 || m >= int32_t(model.Materials.size()) || capacity < 3 || !scratch) return 0;
  const bool face_normals = model.Materials[size_t(m)].DrawMode == 3 || model.NormalCount == 0;
  const std::vector<Vec3>& positions = skinned ? model.SkinnedPositions : model.Positions;
  TriangleOut<BumpVertex> out(scratch, capacity, flush, context);
  // FaceCount and the Faces array both bound the loop; the smaller wins.
  const int32_t faces = std::min(model.FaceCount, int32_t(model.Faces.size()));
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& face = model.Faces[size_t(f)];
    if (face.Material != m || face.CornerCount < 3) continue;
    const int32_t n = std::min<int32_t>(face.CornerCount, kModelCornerMax);
    const Vec3 t = BumpTangent(face.Normal);
    auto vertex = [&](const ModelCorner& c) {
      const Vec3 p = EntryAt(positions, c.Position);
      Vec3 normal = face.Normal;
      if (!face_normals) normal = skinned ? EntryAt(model.SkinnedNormals, c.Position) : EntryAt(model.Normals, c.Normal);
      const ModelUv uv = EntryAt(model.Uvs, c.Uv);
      return BumpVertex{p.x, p.y, p.z, normal.x, normal.y, normal.z, t.x, t.y, t.z, uv.u, uv.v};
    };
    // A quad yields (0, 1, 2) and (0, 2, 3).
    for (int32_t j = 0; j + 2 < n; ++j) {
      const BumpVertex triangle[3] = {vertex(face.Corners[0]), vertex(face.Corners[j + 1]),
                                      vertex(face.Corners[j + 2])};
      out.Add(triangle);
    }
  }
  out.Send();
  return out.Triangles();
}

}  // namespace KXL
