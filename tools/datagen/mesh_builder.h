// Geometry of the generator's models and their closed surfaces: surfaces of
// revolution about any axis, balls and boxes, each bound rigidly to one bone
// and drawn with one material, front faces outward, smooth normals within
// each surface. The result fills a KXP model's arrays and each material's
// sub-mesh. Platform-free.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/kxp_writer.h"

namespace datagen {

using kxtest::F2;
using kxtest::F3;
using kxtest::F4;

// Vector helpers of the generator's geometry.
inline F3 Add(F3 a, F3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline F3 Sub(F3 a, F3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline F3 Scale(F3 a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline float Dot(F3 a, F3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline F3 Cross(F3 a, F3 b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

constexpr float kPi = 3.14159265358979f;
constexpr F3 kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};

// Quaternions (x, y, z, w) of the models' keys; Mul(a, b) turns by b first,
// then by a.
inline F4 Mul(F4 a, F4 b) {
  return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
          a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
          a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}
inline F4 Turn(F3 axis, float degrees) {
  const float h = degrees * kPi / 360.0f;
  return {axis[0] * std::sin(h), axis[1] * std::sin(h), axis[2] * std::sin(h), std::cos(h)};
}
constexpr F4 kNoTurn = {0, 0, 0, 1};

// Where a surface of revolution stands: profile heights run along `axis`
// from `origin`; the rings' radii run along `across` (times the first scale)
// and `depth` (times the second). The three directions are unit length and
// at right angles.
struct LatheAxes {
  F3 origin = {0, 0, 0};
  F3 axis = {0, 1, 0};
  F3 across = {1, 0, 0};
  F3 depth = {0, 0, 1};
};

class MeshBuilder {
 public:
  // `materials` materials; surfaces of revolution have `sides` sides.
  MeshBuilder(size_t materials, int sides);

  // v texture coordinate of a ring that starts on profile span k (the last
  // ring: the last profile point) at fraction t of the whole surface.
  using RingV = std::function<float(size_t k, float t)>;

  // A closed surface of revolution: `profile` lists (height, radius) from
  // one end to the other, the radii scaled by `scale`. A zero radius closes
  // an end in a point; otherwise a flat cap closes it. Each profile span is
  // cut into rings proportional to its length.
  void Lathe(int material, int32_t bone, const LatheAxes& axes, F2 scale, const std::vector<F2>& profile,
             const RingV& ring_v);
  // A ball of `radius` about `centre`, its poles on the vertical.
  void Ball(int material, int32_t bone, F3 centre, float radius, float v);
  // A box from `lo` to `hi`, flat-shaded, v from v0 (low side) to v1.
  void Box(int material, int32_t bone, F3 lo, F3 hi, float v0, float v1);

  // The model's positions, normals, uvs, skin and faces (by material), one
  // white vertex colour, and each material's sub-mesh (its triangles again
  // over vertices of their own).
  void ModelFill(kxtest::KxpModel* model) const;
  kxtest::KxpSubMesh SubMesh(int material) const;

 private:
  void Vertex(F3 p, F3 n, F2 uv, int32_t bone);
  F3 Face(int32_t a, int32_t b, int32_t c) const;
  F3 Triangle(int material, int32_t a, int32_t b, int32_t c, F3 outward);
  void Cap(int material, int32_t bone, const LatheAxes& axes, F2 scale, F2 ring, float v, int up);
  F3 RingPoint(const LatheAxes& axes, F2 scale, F2 ring, float angle) const;

  int sides_;
  std::vector<F3> positions_, normals_;
  std::vector<F2> uvs_;
  std::vector<kxtest::KxpSkin> skin_;
  std::vector<std::vector<kxtest::KxpFace>> faces_;  // by material
};

}  // namespace datagen
