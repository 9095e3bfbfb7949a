/*
 * Builds, once, a weight table and a triangle list for each grid density, then turns one flat
 * triangle into a curved patch by evaluating its cubic Bezier at every grid point. GridWalk fixes
 * the single point order that both Build and PatchVertices follow: Build stores weights for the
 * non-corner points, and PatchVertices consumes those weights and copies the corners.
 * TrianglesWrite numbers that same order, so the three must change together. Tessellation needs
 * PnTablesBuild to have run; until then TableOf answers -1 and the triangle passes through flat.
 */
#include "render/pn_triangles.h"

#include <new>

#include "render/draw_buffers.h"

namespace KXL {
namespace {

// Marks a grid point that is not one of the three triangle corners, so it takes the next stored
// weight record.
constexpr int32_t kNoCorner = -1;

// The grid of table k: every point in the order of its vertex list, as
// barycentric (u, v), with the number of the triangle's corner it is (0 for
// w = 1, 1 for u = 1, 2 for v = 1), or kNoCorner.
template <class Emit>
void GridWalk(int32_t k, Emit emit) {
  // Example k = 0: n = 3, s = 0.5, giving (1,0) corner 1, then (0.5,0), (0.5,0.5), then (0,0)
  // corner 0, (0,0.5), (0,1) corner 2; that is six points, n(n+1)/2.
  const int32_t n = k + 3;
  const float s = 1.0f / float(n - 1);
  emit(1.0f, 0.0f, 1);
  float u = 1.0f - s;
  // Row r lies at u = 1 - (r+1)s and has r + 2 points; the last row, r = n - 3, is at u = s.
  for (int32_t r = 0; r <= n - 3; ++r) {
    float v = 0.0f;
    for (int32_t i = 0; i < r + 2; ++i) {
      emit(u, v, kNoCorner);
      v += s;
    }
    u -= s;
  }
  // After the rows, u has been stepped down to about 0; the inner points of the bottom row use
  // this accumulated u, not an exact 0.
  emit(0.0f, 0.0f, 0);
  float v = 0.0f;
  for (int32_t i = 0; i < n - 2; ++i) {
    v += s;
    emit(u, v, kNoCorner);
  }
  emit(0.0f, 1.0f, 2);
}

// The triangle list of table k over its vertex list.
void TrianglesWrite(int32_t k, uint16_t* out) {
  const int32_t n = k + 3;
  // t is the first point of the row being joined, and b the first point of the row above it (at
  // first index 0, the u = 1 corner).
  int32_t t = 1, b = 0;
  auto triangle = [&out](int32_t i0, int32_t i1, int32_t i2) {
    *out++ = uint16_t(i0);
    *out++ = uint16_t(i1);
    *out++ = uint16_t(i2);
  };
  // A pair fills one cell of the strip with two triangles and moves both rows on by one point.
  auto pair = [&]() {
    triangle(t, b, t + 1);
    triangle(t + 1, b, b + 1);
    ++t;
    ++b;
  };
  // Between a row of r + 1 points and one of r + 2 there are 2r + 1 triangles: r pairs and a
  // closing one. Then t skips past the r + 2 points of the new row and b past the r + 1 points of
  // the old.
  for (int32_t r = 0; r <= n - 3; ++r) {
    for (int32_t i = 0; i < r; ++i) pair();
    triangle(t, b, t + 1);
    t += 2;
    b += 1;
  }
  // The bottom row (corner 0, n - 2 inner points, corner 2) has n points, so it takes n - 2 pairs
  // and a closing triangle, making (n - 1)^2 in all; for k = 0 the list is (1,0,2), (3,1,4),
  // (4,1,2), (4,2,5).
  pair();
  for (int32_t i = 0; i < n - 3; ++i) pair();
  triangle(t, b, t + 1);
}

Vec3 Add(Vec3 a, Vec3 b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Scale(Vec3 a, float f) { return Vec3{a.x * f, a.y * f, a.z * f}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The control point on edge p -> q next to p: p + (e - (e . n) n) / 3, the
// edge's third projected into the tangent plane of p's normal.
Vec3 EdgeControl(Vec3 p, Vec3 q, Vec3 n) {
  const float third = 1.0f / 3.0f;
  const Vec3 e = Sub(q, p);
  // With n of unit length this moves p a third of the way towards q and removes the component
  // along n; a longer or shorter n scales that removed part by the square of its length.
  return Add(p, Scale(Sub(e, Scale(n, Dot(e, n))), third));
}

float Lerp3(float x0, float x1, float x2, float u, float v) { return x0 + u * (x1 - x0) + v * (x2 - x0); }

WorldVertex VertexOf(const PnCorner& c, uint32_t specular) {
  const uint32_t colour = ColorPackScaled(ModelColor{c.r, c.g, c.b, c.a});
  return WorldVertex{c.position.x, c.position.y, c.position.z, c.normal.x, c.normal.y, c.normal.z,
                     colour,       specular,     c.u,          c.v};
}

// Room for every point, corners included, of the largest table (102 + 3 = 105), so any table's
// grid fits.
constexpr int32_t kPnGridMax = PnTablePoints(kPnTableCount - 1) + 3;

}  // namespace

void PnBasisCompute(PnBasis* out, float u, float v) {
  // The ten weights are the terms of (w + u + v)^3, so they sum to 1, and at a corner exactly one
  // of them is 1.
  const float w = 1.0f - u - v;
  float* b = out->weight;
  b[0] = w * w * w;
  b[1] = u * u * u;
  b[2] = v * v * v;
  b[3] = 3.0f * w * w * u;
  b[4] = 3.0f * u * u * w;
  b[5] = 3.0f * u * u * v;
  b[6] = 3.0f * v * v * u;
  b[7] = 3.0f * w * v * v;
  b[8] = 3.0f * w * w * v;
  b[9] = 6.0f * w * u * v;
  out->u = u;
  out->v = v;
}

bool PnTables::Build() {
  // A second Build without Free is refused and leaves the tables as they are.
  if (built_) return false;
  for (int32_t k = 0; k < kPnTableCount; ++k) {
    // reset frees any table left by an earlier failed Build before allocating; built_ stays false
    // on any failure.
    weights_[k].reset(new (std::nothrow) PnBasis[size_t(PnTablePoints(k))]);
    if (!weights_[k]) return false;
    indices_[k].reset(new (std::nothrow) uint16_t[size_t(PnTableTriangles(k)) * 3]);
    if (!indices_[k]) return false;
    PnBasis* w = weights_[k].get();
    // Only non-corner points get a weight record, in GridWalk's order; the corners are taken from
    // the input triangle when the patch is evaluated.
    GridWalk(k, [&w](float u, float v, int32_t corner) {
      if (corner == kNoCorner) PnBasisCompute(w++, u, v);
    });
    TrianglesWrite(k, indices_[k].get());
  }
  built_ = true;
  return true;
}

bool PnTables::Free() {
  for (int32_t k = 0; k < kPnTableCount; ++k) {
    weights_[k].reset();
    indices_[k].reset();
  }
  built_ = false;
  return true;
}

const PnBasis* PnTables::Weights(int32_t k) const {
  // An out-of-range k, negative included, gives null, as does a table not yet built or freed.
  return k >= 0 && k < kPnTableCount ? weights_[k].get() : nullptr;
}

const uint16_t* PnTables::Indices(int32_t k) const {
  return k >= 0 && k < kPnTableCount ? indices_[k].get() : nullptr;
}

PnTables& PnTablesGet() {
  // Never destroyed: the Scene frees the tables (PnTablesFree) at exit, and an
  // exit-time destructor of the holder would free them a second time whenever
  // the link order made it run first.
  static PnTables* const tables = new PnTables();
  return *tables;
}
bool PnTablesBuild() { return PnTablesGet().Build(); }
bool PnTablesFree() { return PnTablesGet().Free(); }

PnControl PnControlCompute(const Vec3 p[3], const Vec3 n[3]) {
  PnControl c;
  // c0..c5 pair with weights 3..8 of PnBasis: c0 is near corner 0 towards corner 1, and so on
  // round the triangle.
  c.c[0] = EdgeControl(p[0], p[1], n[0]);
  c.c[1] = EdgeControl(p[1], p[0], n[1]);
  c.c[2] = EdgeControl(p[1], p[2], n[1]);
  c.c[3] = EdgeControl(p[2], p[1], n[2]);
  c.c[4] = EdgeControl(p[2], p[0], n[2]);
  c.c[5] = EdgeControl(p[0], p[2], n[0]);
  Vec3 edges = c.c[0];
  for (int i = 1; i < 6; ++i) edges = Add(edges, c.c[i]);
  const Vec3 corners = Add(Add(p[0], p[1]), p[2]);
  // The centre is E + (E - V) / 2, where E is the mean of the six edge points and V the mean of
  // the corners, which equals sum/4 - corners/6.
  c.c[6] = Sub(Scale(edges, 0.25f), Scale(corners, 1.0f / 6.0f));
  return c;
}

PnCorner PnCornerOf(const WorldVertex& v) {
  const uint32_t c = v.Color;
  // The packed colour is read with alpha in the top byte, then red, green and blue, each kept as a
  // float from 0 to 255.
  return PnCorner{Vec3{v.x, v.y, v.z},       Vec3{v.nx, v.ny, v.nz},    float((c >> 16) & 0xFF),
                  float((c >> 8) & 0xFF),    float(c & 0xFF),           float(c >> 24),
                  v.u,                       v.v};
}

PnCorner PnPointEvaluate(const PnCorner corners[3], const PnControl& control, const PnBasis& b) {
  const Vec3 points[10] = {corners[0].position, corners[1].position, corners[2].position,
                           control.c[0],        control.c[1],        control.c[2],
                           control.c[3],        control.c[4],        control.c[5],
                           control.c[6]};
  Vec3 p{0, 0, 0};
  // The sum of the ten control points by their weights gives the cubic Bezier position.
  for (int i = 0; i < 10; ++i) p = Add(p, Scale(points[i], b.weight[i]));
  const PnCorner& x0 = corners[0];
  const PnCorner& x1 = corners[1];
  const PnCorner& x2 = corners[2];
  const float u = b.u, v = b.v;
  PnCorner out;
  out.position = p;
  out.normal = Vec3{Lerp3(x0.normal.x, x1.normal.x, x2.normal.x, u, v),
                    Lerp3(x0.normal.y, x1.normal.y, x2.normal.y, u, v),
                    Lerp3(x0.normal.z, x1.normal.z, x2.normal.z, u, v)};
  out.r = Lerp3(x0.r, x1.r, x2.r, u, v);
  out.g = Lerp3(x0.g, x1.g, x2.g, u, v);
  out.b = Lerp3(x0.b, x1.b, x2.b, u, v);
  out.a = Lerp3(x0.a, x1.a, x2.a, u, v);
  out.u = Lerp3(x0.u, x1.u, x2.u, u, v);
  out.v = Lerp3(x0.v, x1.v, x2.v, u, v);
  return out;
}

int32_t PnLevelClamp(int32_t level) {
  // For example, 0 gives 1 and 20 gives 8.
  return level < kPnLevelMin ? kPnLevelMin : level > kPnLevelMax ? kPnLevelMax : level;
}

namespace {

// The vertices of the patch over `corners` from table k (built), in the
// order its triangle list numbers them, into `grid`; returns how many.
int32_t PatchVertices(const PnTables& tables, const WorldVertex corners[3], int32_t k, WorldVertex* grid) {
  const PnBasis* weights = tables.Weights(k);
  const PnCorner c[3] = {PnCornerOf(corners[0]), PnCornerOf(corners[1]), PnCornerOf(corners[2])};
  const Vec3 p[3] = {c[0].position, c[1].position, c[2].position};
  const Vec3 n[3] = {c[0].normal, c[1].normal, c[2].normal};
  const PnControl control = PnControlCompute(p, n);
  // Every vertex of the patch takes corner 0's specular colour with its top byte, the alpha,
  // cleared.
  const uint32_t specular = corners[0].Specular & 0x00FFFFFFu;
  int32_t count = 0;
  // weights advances only on non-corner points, so it walks the table in the order Build stored
  // it; a corner point copies its input corner through VertexOf.
  GridWalk(k, [&](float, float, int32_t corner) {
    grid[count++] = VertexOf(corner == kNoCorner ? PnPointEvaluate(c, control, *weights++) : c[corner], specular);
  });
  return count;
}

// The table of a level, or -1 while its table is not built.
int32_t TableOf(const PnTables& tables, int32_t level) {
  // Levels 1..8 map to tables 0..7; for example, level 3 gives k = 2, 5 points per edge and 16
  // triangles.
  const int32_t k = PnLevelClamp(level) - 1;
  return tables.Weights(k) && tables.Indices(k) ? k : -1;
}

}  // namespace

int32_t PnTriangleTessellate(const PnTables& tables, const WorldVertex corners[3], int32_t level,
                             TriangleOut<WorldVertex>* out) {
  const int32_t k = TableOf(tables, level);
  // Without the table, the flat triangle is passed on unchanged and counts as one.
  if (k < 0) {
    out->Add(corners);
    return 1;
  }
  WorldVertex grid[kPnGridMax];
  PatchVertices(tables, corners, k, grid);
  const uint16_t* indices = tables.Indices(k);
  const int32_t triangles = PnTableTriangles(k);
  // Each triangle is copied out vertex by vertex, so a grid point shared by several triangles is
  // repeated.
  for (int32_t t = 0; t < triangles; ++t) {
    const WorldVertex triangle[3] = {grid[indices[3 * t]], grid[indices[3 * t + 1]], grid[indices[3 * t + 2]]};
    out->Add(triangle);
  }
  return triangles;
}

int32_t PnPatchTessellate(const PnTables& tables, const WorldVertex corners[3], int32_t level,
                          PatchOut<WorldVertex>* out) {
  const int32_t k = TableOf(tables, level);
  if (k < 0) {
    const uint16_t flat[3] = {0, 1, 2};
    // The fallback patch is the three corners with indices 0, 1, 2.
    out->Add(corners, 3, flat, 3);
    return 1;
  }
  WorldVertex grid[kPnGridMax];
  const int32_t points = PatchVertices(tables, corners, k, grid);
  const int32_t triangles = PnTableTriangles(k);
  // The grid's points go out once each, and the table's indices refer to them directly, because
  // both follow GridWalk's order.
  out->Add(grid, points, tables.Indices(k), 3 * triangles);
  return triangles;
}

}  // namespace KXL
