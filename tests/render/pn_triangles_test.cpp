// Curved PN triangles on the processor: the tables of every grid, the patch's
// control points and points, and the tessellation the material drawing sends.
#include "render/pn_triangles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "render/gathered_pieces.h"

namespace KXL {
namespace {

// Each test builds its own tables: the library's are LibInit's.
class PnTablesTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tables_.Build()); }
  PnTables tables_;
};

// The (u, v) of vertex i of table k's vertex list: the corners and the
// table's points in the list's order.
std::vector<std::pair<float, float>> VertexCoordinates(const PnTables& tables, int32_t k) {
  const int32_t n = k + 3;
  const PnBasis* w = tables.Weights(k);
  std::vector<std::pair<float, float>> out;
  out.push_back({1, 0});  // the corner u = 1
  int32_t used = 0;
  for (int32_t r = 0; r <= n - 3; ++r)
    for (int32_t i = 0; i < r + 2; ++i, ++used) out.push_back({w[used].u, w[used].v});
  out.push_back({0, 0});  // the corner w = 1
  for (int32_t i = 0; i < n - 2; ++i, ++used) out.push_back({w[used].u, w[used].v});
  out.push_back({0, 1});  // the corner v = 1
  return out;
}

TEST(PnTables, BuildOnceUntilFreed) {
  PnTables tables;
  EXPECT_EQ(tables.Weights(0), nullptr);
  EXPECT_TRUE(tables.Build());
  EXPECT_FALSE(tables.Build());
  EXPECT_NE(tables.Indices(11), nullptr);
  EXPECT_EQ(tables.Weights(12), nullptr);
  EXPECT_EQ(tables.Indices(-1), nullptr);
  EXPECT_TRUE(tables.Free());
  EXPECT_EQ(tables.Weights(0), nullptr);
  EXPECT_EQ(tables.Indices(11), nullptr);
  EXPECT_TRUE(tables.Build());
}

TEST_F(PnTablesTest, TheSmallestGridIsTheFourTrianglesOfItsMidpoints) {
  const uint16_t expected[12] = {1, 0, 2, 3, 1, 4, 4, 1, 2, 4, 2, 5};
  const uint16_t* indices = tables_.Indices(0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(indices[i], expected[i]) << i;
  const auto uv = VertexCoordinates(tables_, 0);
  const std::pair<float, float> points[6] = {{1, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0}, {0, 0.5f}, {0, 1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(uv[size_t(i)].first, points[i].first) << i;
    EXPECT_FLOAT_EQ(uv[size_t(i)].second, points[i].second) << i;
  }
}

TEST_F(PnTablesTest, EveryGridCoversTheTriangleOnceWithTheCornersWinding) {
  for (int32_t k = 0; k < kPnTableCount; ++k) {
    SCOPED_TRACE(k);
    const int32_t n = k + 3;
    const int32_t vertices = n * (n + 1) / 2;
    EXPECT_EQ(PnTablePoints(k), vertices - 3);
    EXPECT_EQ(PnTableTriangles(k), (n - 1) * (n - 1));
    const auto uv = VertexCoordinates(tables_, k);
    ASSERT_EQ(int32_t(uv.size()), vertices);
    const uint16_t* indices = tables_.Indices(k);
    std::set<int32_t> used;
    double area = 0;
    const double cell = 0.5 / double((n - 1) * (n - 1));
    for (int32_t t = 0; t < PnTableTriangles(k); ++t) {
      int32_t i[3];
      for (int c = 0; c < 3; ++c) {
        i[c] = indices[3 * t + c];
        ASSERT_LT(i[c], vertices);
        used.insert(i[c]);
      }
      const auto& a = uv[size_t(i[0])];
      const auto& b = uv[size_t(i[1])];
      const auto& c = uv[size_t(i[2])];
      // Signed area in (u, v): positive like (w, u, v) = ((0,0), (1,0), (0,1)).
      const double signed_area =
          0.5 * ((double(b.first) - a.first) * (double(c.second) - a.second) -
                 (double(b.second) - a.second) * (double(c.first) - a.first));
      EXPECT_NEAR(signed_area, cell, cell * 1e-3) << "triangle " << t;
      area += signed_area;
    }
    EXPECT_EQ(int32_t(used.size()), vertices);
    EXPECT_NEAR(area, 0.5, 1e-5);
  }
}

TEST_F(PnTablesTest, WeightsAreTheCubicBernsteinBasisSummingToOne) {
  for (int32_t k = 0; k < kPnTableCount; ++k) {
    SCOPED_TRACE(k);
    const PnBasis* w = tables_.Weights(k);
    for (int32_t p = 0; p < PnTablePoints(k); ++p) {
      const PnBasis& b = w[p];
      float sum = 0;
      for (float x : b.weight) sum += x;
      EXPECT_NEAR(sum, 1.0f, 1e-5f) << p;
      PnBasis again;
      PnBasisCompute(&again, b.u, b.v);
      for (int i = 0; i < 10; ++i) EXPECT_EQ(again.weight[i], b.weight[i]);
    }
  }
  PnBasis b;
  PnBasisCompute(&b, 0.25f, 0.5f);  // w = 0.25
  const float expected[10] = {1 / 64.f,  1 / 64.f, 1 / 8.f, 3 / 64.f, 3 / 64.f,
                              3 / 32.f,  3 / 16.f, 3 / 16.f, 3 / 32.f, 6 / 32.f};
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(b.weight[i], expected[i]) << i;
}

TEST(PnControl, EdgeThirdsAreProjectedIntoTheCornersTangentPlanes) {
  const Vec3 p[3] = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}};
  const Vec3 n[3] = {{0.6f, 0, 0.8f}, {0, 0, 1}, {0, 0, 1}};
  const PnControl c = PnControlCompute(p, n);
  // Edge 0 -> 1 is (3, 0, 0); its part along n0 is 1.8 n0.
  EXPECT_FLOAT_EQ(c.c[0].x, 0.64f);
  EXPECT_FLOAT_EQ(c.c[0].z, -0.48f);
  EXPECT_FLOAT_EQ(c.c[1].x, 2.0f);  // n1 is across the edge: a plain third
  EXPECT_FLOAT_EQ(c.c[2].x, 2.0f);
  EXPECT_FLOAT_EQ(c.c[2].y, 1.0f);
  EXPECT_FLOAT_EQ(c.c[3].y, 2.0f);
  EXPECT_FLOAT_EQ(c.c[4].y, 2.0f);
  // Edge 0 -> 2 is across n0: (0, 1, 0).
  EXPECT_FLOAT_EQ(c.c[5].y, 1.0f);
  EXPECT_FLOAT_EQ(c.c[5].z, 0.0f);
  // The centre: a quarter of the six edge points less a sixth of the
  // corners, (5.64, 6, -0.48) / 4 - (3, 3, 0) / 6; not the corners' centroid.
  EXPECT_FLOAT_EQ(c.c[6].x, 0.91f);
  EXPECT_FLOAT_EQ(c.c[6].y, 1.0f);
  EXPECT_FLOAT_EQ(c.c[6].z, -0.12f);
}

WorldVertex Corner(float x, float y, float nx, float ny, float nz, uint32_t colour, uint32_t specular, float u,
                   float v) {
  return WorldVertex{x, y, 0, nx, ny, nz, colour, specular, u, v};
}

using Tessellated = kxtest::GatheredPieces<WorldVertex>;

Tessellated Tessellate(const PnTables& tables, const WorldVertex corners[3], int32_t level, int32_t capacity = 300) {
  Tessellated t;
  std::vector<WorldVertex> scratch(static_cast<size_t>(capacity));
  TriangleOut<WorldVertex> out(scratch.data(), capacity, Tessellated::Collect, &t);
  t.triangles = PnTriangleTessellate(tables, corners, level, &out);
  out.Send();
  EXPECT_EQ(int32_t(t.vertices.size()), 3 * t.triangles);
  return t;
}

// A triangle in the plane z = 0, wound clockwise seen from -z, with its
// normals towards -z (flat) or leaning out of its middle (curved).
struct PnCase {
  WorldVertex corners[3];
};
PnCase FlatCase() {
  return PnCase{{Corner(0, 0, 0, 0, -1, 0xFF0A141E, 0xFF102030, 0, 0),
                 Corner(0, 6, 0, 0, -1, 0x80646E78, 0xFF405060, 0, 1),
                 Corner(6, 0, 0, 0, -1, 0x40C8D2DC, 0xFF708090, 1, 0)}};
}
PnCase CurvedCase() {
  PnCase c = FlatCase();
  const float s = 0.57735f;  // the normals lean out from the middle
  c.corners[0].nx = -s, c.corners[0].ny = -s, c.corners[0].nz = -s;
  c.corners[1].nx = -s, c.corners[1].ny = s, c.corners[1].nz = -s;
  c.corners[2].nx = s, c.corners[2].ny = -s, c.corners[2].nz = -s;
  return c;
}

TEST_F(PnTablesTest, LevelsAreClampedToOneThroughEight) {
  const PnCase c = FlatCase();
  const struct {
    int32_t level, triangles;
  } cases[] = {{-3, 4}, {0, 4}, {1, 4}, {2, 9}, {5, 36}, {8, 81}, {9, 81}, {20, 81}};
  for (const auto& l : cases) {
    SCOPED_TRACE(l.level);
    EXPECT_EQ(Tessellate(tables_, c.corners, l.level).vertices.size(), size_t(3 * l.triangles));
  }
}

TEST_F(PnTablesTest, CornersComeOutExactlyWithTheirOwnColoursAndCornerZerosSpecularEverywhere) {
  const PnCase c = CurvedCase();
  for (int32_t level = 1; level <= 8; ++level) {
    SCOPED_TRACE(level);
    const Tessellated t = Tessellate(tables_, c.corners, level);
    int32_t found[3] = {};
    for (const WorldVertex& v : t.vertices) {
      EXPECT_EQ(v.Specular, 0x00102030u);  // its colour, alpha 0
      for (int i = 0; i < 3; ++i) {
        const WorldVertex& k = c.corners[i];
        if (v.x == k.x && v.y == k.y && v.z == k.z) {
          ++found[i];
          EXPECT_EQ(v.Color, k.Color);
          EXPECT_EQ(v.u, k.u);
          EXPECT_EQ(v.nx, k.nx);
        }
      }
    }
    for (int i = 0; i < 3; ++i) EXPECT_GT(found[i], 0) << "corner " << i;
  }
}

TEST_F(PnTablesTest, NormalsAcrossThePlaneGiveAFlatPatchInsideTheTriangle) {
  const PnCase c = FlatCase();
  const Tessellated t = Tessellate(tables_, c.corners, 8);
  ASSERT_EQ(t.vertices.size(), 3u * 81);
  for (const WorldVertex& v : t.vertices) {
    EXPECT_NEAR(v.z, 0.0f, 1e-6f);
    EXPECT_GE(v.x, -1e-5f);
    EXPECT_GE(v.y, -1e-5f);
    EXPECT_LE(v.x + v.y, 6.0f + 1e-5f);
    // The patch point of (u, v) is the plane's: u along corner 1, v along
    // corner 2, its uv interpolated the same way.
    EXPECT_NEAR(v.u, v.x / 6.0f, 1e-5f);
    EXPECT_NEAR(v.v, v.y / 6.0f, 1e-5f);
  }
}

TEST_F(PnTablesTest, OutwardNormalsBulgeTheMiddleTowardsThem) {
  const Tessellated t = Tessellate(tables_, CurvedCase().corners, 2);  // 3 points an edge: the middle of each
  float nearest = 0;
  for (const WorldVertex& v : t.vertices) nearest = std::min(nearest, v.z);
  // The normals point to -z: the patch rises towards them.
  EXPECT_LT(nearest, -0.3f);
  // The mid-edge point between corners 1 and 2 (u = v = 0.5 at level 1).
  const Tessellated one = Tessellate(tables_, CurvedCase().corners, 1);
  bool seen = false;
  for (const WorldVertex& v : one.vertices) {
    if (std::fabs(v.x - v.y) > 1e-4f || std::fabs(v.x - 3.0f) > 0.5f) continue;
    seen = true;
    EXPECT_LT(v.z, -0.1f);
  }
  EXPECT_TRUE(seen);
}

TEST_F(PnTablesTest, ColoursNormalsAndUvsAreInterpolatedLinearly) {
  const PnCase c = CurvedCase();
  const Tessellated t = Tessellate(tables_, c.corners, 1);
  // Vertex 0 of triangle 0 is the point u = 0.5, v = 0: halfway between
  // corners 0 and 1.
  const WorldVertex& half = t.vertices[0];
  EXPECT_FLOAT_EQ(half.u, 0.0f);
  EXPECT_FLOAT_EQ(half.v, 0.5f);
  EXPECT_FLOAT_EQ(half.nx, -0.57735f);
  EXPECT_FLOAT_EQ(half.ny, 0.0f);
  // Channels (10, 20, 30, 255) and (100, 110, 120, 128): 55, 65, 75, 191.5
  // truncated.
  EXPECT_EQ(half.Color, 0xBF37414Bu);
}

TEST(PnTessellate, WithoutTablesTheTriangleGoesOutFlat) {
  PnTables none;
  const PnCase c = CurvedCase();
  const Tessellated t = Tessellate(none, c.corners, 4);
  ASSERT_EQ(t.vertices.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t.vertices[size_t(i)].x, c.corners[i].x);
    EXPECT_EQ(t.vertices[size_t(i)].Specular, c.corners[i].Specular);
  }
}

TEST_F(PnTablesTest, ASmallScratchTakesTheTrianglesInPieces) {
  const Tessellated whole = Tessellate(tables_, CurvedCase().corners, 8, 300);
  const Tessellated pieces = Tessellate(tables_, CurvedCase().corners, 8, 30);
  EXPECT_EQ(whole.pieces.size(), 1u);
  EXPECT_EQ(pieces.pieces.size(), 9u);  // 243 vertices, 30 at a time
  ASSERT_EQ(pieces.vertices.size(), whole.vertices.size());
  for (size_t i = 0; i < whole.vertices.size(); ++i) EXPECT_EQ(pieces.vertices[i].z, whole.vertices[i].z);
}

// What a PatchOut handed on: the vertices of each batch, and the triangles
// its indices make, three vertices each, in order.
struct Patches {
  std::vector<int32_t> batches;
  std::vector<WorldVertex> triangles;
  int32_t added = 0;  // what the tessellation returned

  static void Collect(void* context, const WorldVertex* vertices, int32_t vertex_count, const uint16_t* indices,
                      int32_t index_count) {
    auto* p = static_cast<Patches*>(context);
    p->batches.push_back(vertex_count);
    for (int32_t i = 0; i < index_count; ++i) {
      EXPECT_LT(indices[i], vertex_count);
      p->triangles.push_back(vertices[indices[i]]);
    }
  }
};

Patches PatchesOf(const PnTables& tables, const std::vector<PnCase>& cases, int32_t level, int32_t vertex_capacity,
                  int32_t index_capacity) {
  Patches p;
  std::vector<WorldVertex> vertices(static_cast<size_t>(vertex_capacity));
  std::vector<uint16_t> indices(static_cast<size_t>(index_capacity));
  PatchOut<WorldVertex> out(vertices.data(), vertex_capacity, indices.data(), index_capacity, Patches::Collect, &p);
  for (const PnCase& c : cases) p.added += PnPatchTessellate(tables, c.corners, level, &out);
  out.Send();
  EXPECT_EQ(out.Triangles(), p.added);
  EXPECT_EQ(int32_t(p.triangles.size()), 3 * p.added);
  return p;
}

// `full` batches of ten triangles, then one of the `left` vertices.
std::vector<int32_t> TriangleBatches(int32_t full, int32_t left) {
  std::vector<int32_t> batches(static_cast<size_t>(full), 30);
  batches.push_back(left);
  return batches;
}

// The same triangles, bit for bit, in the same order.
void ExpectSameTriangles(const std::vector<WorldVertex>& a, const std::vector<WorldVertex>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof a[i]), 0) << "vertex " << i;
}

TEST_F(PnTablesTest, APatchIsTheListsTrianglesWithEachOfItsPointsOnce) {
  PnTables none;
  const struct {
    const PnTables* tables;
    int32_t level, points;
  } cases[] = {{&tables_, 1, 6},   {&tables_, 2, 10},  {&tables_, 3, 15}, {&tables_, 4, 21}, {&tables_, 5, 28},
               {&tables_, 6, 36},  {&tables_, 7, 45},  {&tables_, 8, 55}, {&tables_, 12, 55},
               {&none, 4, 3}};  // without the table, the triangle as it came
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const Patches patch = PatchesOf(*c.tables, {CurvedCase()}, c.level, 300, 1000);
    EXPECT_EQ(patch.batches, std::vector<int32_t>{c.points});
    ExpectSameTriangles(patch.triangles, Tessellate(*c.tables, CurvedCase().corners, c.level).vertices);
  }
}

TEST_F(PnTablesTest, PatchesGoOutWholeTillABatchIsFullAndOneLargerThanABatchATriangleAtATime) {
  // Three level-8 patches: 55 points and 243 indices each.
  std::vector<PnCase> three = {FlatCase(), CurvedCase(), CurvedCase()};
  for (WorldVertex& v : three[2].corners) v.x += 10;
  std::vector<WorldVertex> list;
  for (const PnCase& c : three) {
    const std::vector<WorldVertex> one = Tessellate(tables_, c.corners, 8).vertices;
    list.insert(list.end(), one.begin(), one.end());
  }
  const struct {
    const char* name;
    int32_t vertex_capacity, index_capacity;
    std::vector<int32_t> batches;
  } cases[] = {
      {"two patches a batch", 120, 1000, {110, 55}},
      {"the indices full first", 600, 400, {55, 55, 55}},
      // 243 triangles, ten to a batch of 30 vertices and three left: a
      // point comes again in each triangle that has it.
      {"patches larger than a batch", 32, 1000, TriangleBatches(24, 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Patches p = PatchesOf(tables_, three, 8, c.vertex_capacity, c.index_capacity);
    EXPECT_EQ(p.batches, c.batches);
    EXPECT_EQ(p.added, 3 * 81);
    ExpectSameTriangles(p.triangles, list);
  }
}

TEST(PnTablesGlobal, TheLibrarysTablesBuildAndFree) {
  PnTablesFree();
  EXPECT_EQ(PnTablesGet().Weights(0), nullptr);
  EXPECT_TRUE(PnTablesBuild());
  EXPECT_FALSE(PnTablesBuild());
  EXPECT_NE(PnTablesGet().Indices(7), nullptr);
}

#if !defined(_WIN32)
// The Scene frees the library's tables at exit after every other exit-time
// destructor has run (its own is registered first). A function of the
// executable's destructor list runs that late on this platform too, after
// every destructor that static initialisation registered, whatever the link
// order: it stands in for the Scene in a child process that built the tables
// as LibInit does.
bool g_scene_frees_tables_at_exit = false;

__attribute__((destructor)) void SceneExitStandIn() {
  if (!g_scene_frees_tables_at_exit) return;
  if (!PnTablesGet().Weights(0) || !PnTablesGet().Indices(kPnTableCount - 1)) {
    std::fputs("the tables were freed before the Scene's shutdown\n", stderr);
    _exit(1);
  }
  PnTablesFree();  // a block freed twice ends the process under the address sanitizer
  if (PnTablesGet().Weights(0)) _exit(1);
}

TEST(PnTablesGlobal, ExitLeavesTheTablesToTheScene) {
  EXPECT_EXIT(
      {
        g_scene_frees_tables_at_exit = true;
        PnTablesBuild();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace KXL
