// Curved PN triangles: a material drawn in fill mode 5 has each of its flat
// triangles replaced by a cubic Bezier triangle built from the three corner
// positions and normals, tessellated on the processor into a regular grid of
// small triangles. The Bernstein weights and the triangle lists of every grid
// are computed once into tables; a point of the grid then costs ten
// multiply-adds per coordinate. Platform-free: the tessellated triangles go
// to a TriangleOut, or as patches to a PatchOut, and what it does with them
// is the caller's.
#pragma once

#include <cstdint>
#include <memory>

#include "kxlib/draw.h"
#include "kxlib/math.h"
#include "render/triangle_out.h"

namespace KXL {

// The weights of one grid point with barycentric coordinates (w, u, v),
// w = 1 - u - v: w^3, u^3, v^3, 3w^2u, 3u^2w, 3u^2v, 3v^2u, 3wv^2, 3w^2v,
// 6wuv; then u and v themselves.
struct PnBasis {
  float weight[10];
  float u, v;
};

void PnBasisCompute(PnBasis* out, float u, float v);

// Tables k = 0..11 hold the grids of k + 3 points per triangle edge; the
// drawing uses levels 1..8, that is tables 0..7.
constexpr int32_t kPnTableCount = 12;
constexpr int32_t kPnLevelMin = 1;
constexpr int32_t kPnLevelMax = 8;

// Points of table k's grid except its three corners: N(N+1)/2 - 3.
constexpr int32_t PnTablePoints(int32_t k) { return (k + 3) * (k + 4) / 2 - 3; }
// Triangles of table k's grid: (N - 1)^2.
constexpr int32_t PnTableTriangles(int32_t k) { return (k + 2) * (k + 2); }

// The grids of one table, in the order its triangle list numbers them: the
// corner u = 1, then the points of the rows u = 1 - s, 1 - 2s, .., s (each
// from v = 0 up, s = 1 / (N - 1), both accumulated in single precision),
// then the corner w = 1, the inner points of the last row u = 0, and the
// corner v = 1. Every triangle keeps the winding of the corners (w, u, v).
class PnTables {
 public:
  PnTables() = default;
  PnTables(const PnTables&) = delete;
  PnTables& operator=(const PnTables&) = delete;

  // Builds all twelve tables. False when they were built already or an
  // allocation fails (the tables made before the failure stay, and the next
  // Build tries again).
  bool Build();
  // Frees every table; true. Build may run again afterwards.
  bool Free();
  // Table k's weights (PnTablePoints(k) records) and triangle list
  // (3 x PnTableTriangles(k) vertex numbers); null while it is not built.
  const PnBasis* Weights(int32_t k) const;
  const uint16_t* Indices(int32_t k) const;

 private:
  std::unique_ptr<PnBasis[]> weights_[kPnTableCount];
  std::unique_ptr<uint16_t[]> indices_[kPnTableCount];
  bool built_ = false;
};

// The library's tables: built by LibInit, freed by the Scene at exit; their
// holder is made on first use and never destroyed.
PnTables& PnTablesGet();
bool PnTablesBuild();
bool PnTablesFree();

// The control points of the patch over corners p[0..2] with normals n[0..2]
// (as given, not normalised): two per edge, c0..c5, and the centre c6.
struct PnControl {
  Vec3 c[7];
};
PnControl PnControlCompute(const Vec3 p[3], const Vec3 n[3]);

// One corner of a curved triangle as the material drawing gathers it.
struct PnCorner {
  Vec3 position;
  Vec3 normal;
  float r, g, b, a;  // the integer channels of its colour, as floats
  float u, v;
};
PnCorner PnCornerOf(const WorldVertex& vertex);

// The point of basis `b`: the position from the patch (so the corner of w^3
// is corner 0, u^3 corner 1, v^3 corner 2), and the normal, uv and colour
// interpolated linearly (X0 + u (X1 - X0) + v (X2 - X0), not renormalised).
PnCorner PnPointEvaluate(const PnCorner corners[3], const PnControl& control, const PnBasis& b);

// The level a model's Subdivision asks for, clamped to 1..8.
int32_t PnLevelClamp(int32_t level);

// Tessellates the triangle `corners` (as gathered: its colours packed, its
// specular colour) at `level` (clamped to 1..8) into `out`: (L + 1)^2
// triangles whose corners carry corner 0's specular colour (alpha 0), their
// diffuse colours interpolated and truncated, the grid's corners exactly
// the triangle's. Without the level's table the triangle goes out flat, as
// it came. Returns the triangles added.
int32_t PnTriangleTessellate(const PnTables& tables, const WorldVertex corners[3], int32_t level,
                             TriangleOut<WorldVertex>* out);

// The same tessellation as one patch: the grid's points once each, in the
// order of the level's table, and its triangles as indices into them (the
// same triangles in the same order); without the table, the triangle as it
// came. Returns the triangles added.
int32_t PnPatchTessellate(const PnTables& tables, const WorldVertex corners[3], int32_t level,
                          PatchOut<WorldVertex>* out);

}  // namespace KXL
