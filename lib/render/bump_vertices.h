// The vertices of the bump-map shader: each triangle of a material with a
// tangent for its normal map, gathered from the model arrays. Platform-free:
// the drawing is the caller's.
#pragma once

#include <cstdint>

#include "kxlib/math.h"
#include "models/model_records.h"

namespace KXL {

// POSITION, NORMAL, TANGENT, TEXCOORD0 (44 bytes).
struct BumpVertex {
  float x, y, z;
  float nx, ny, nz;
  float tx, ty, tz;
  float u, v;
};
static_assert(sizeof(BumpVertex) == 44, "BumpVertex is 44 bytes");

// The tangent of a face: its normal turned -90 degrees about Y.
Vec3 BumpTangent(Vec3 face_normal);

// Receives `count` gathered vertices (whole triangles), valid for the call.
using BumpFlush = void (*)(void* context, const BumpVertex* vertices, int32_t count);

// Gathers material m's faces of 3 or more corners, in order, as the fans
// (0, 1, 2), (0, 2, 3): positions from SkinnedPositions when `skinned`, else
// Positions; normals the face normal for a flat material (DrawMode 3) or a
// model without normals, else SkinnedNormals at the position index when
// `skinned`, else the Normals entry; the tangent of the face; the corner's
// uv. Full scratches and the rest go to `flush`. Returns the triangles; 0 for
// a material outside the model or a scratch smaller than one triangle.
int32_t BumpGather(const ModelData& model, int32_t m, bool skinned, BumpVertex* scratch, int32_t capacity,
                   BumpFlush flush, void* context);

}  // namespace KXL
