// The processor gathering of a material's triangles, points and lines, and
// of a material's outline hull.
#include "render/material_gather.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/gathered_pieces.h"
#include "render/model_fixture.h"

namespace KXL {
namespace {

using kxtest::FaceOf;

using Gathered = kxtest::GatheredPieces<WorldVertex>;

// Runs MaterialGather with a scratch of exactly `capacity` vertices, so any overrun past it is a
// write past the vector; Gathered::Collect appends each full piece of the scratch to `g`, and the
// returned triangle count is kept beside them.
Gathered Gather(const ModelData& model, const GatherSettings& s, int32_t capacity = 600) {
  Gathered g;
  // At zero or negative capacity the vector still holds one element, so data() points at storage,
  // while MaterialGather is still told the real capacity.
  std::vector<WorldVertex> scratch(size_t(capacity > 0 ? capacity : 1));
  g.triangles = MaterialGather(model, s, scratch.data(), capacity, Gathered::Collect, &g);
  return g;
}

// Corner i at (i + 1, 2 i, 3) with normal (0.6, 0, 0.8) + i (z), uv (i / 4,
// 1 - i / 4), colour (10 + i, 20 + i, 30 + i, 255): a quad in material 0 and
// a triangle over corners 1, 2, 3 in material 1.
std::unique_ptr<ModelData> QuadModel() {
  std::unique_ptr<ModelData> m = kxtest::EmptyModel();
  // Corners 0..3 sit at x 1..4 and y 0, 2, 4, 6, so an x alone names the corner: corner 1 is at
  // (2, 2, 3) with normal (0.6, 0, 1.8) and uv (0.25, 0.75).
  for (int32_t i = 0; i < 4; ++i) {
    const float f = float(i);
    m->Positions.push_back(Vec3{f + 1, 2 * f, 3});
    m->Normals.push_back(Vec3{0.6f, 0, 0.8f + f});
    m->Colors.push_back(ModelColor{10 + f, 20 + f, 30 + f, 255});
    m->Uvs.push_back(ModelUv{f / 4, 1 - f / 4});
    // Corner i binds bones i and i + 1, which the weight view reads against the selected bone.
    m->Skin.push_back(ModelSkin{uint8_t(i), uint8_t(i + 1), 0.25f, 0});
  }
  m->PositionCount = m->NormalCount = m->ColorCount = m->UvCount = 4;
  // The skinned arrays differ in sign and size from the rest ones, so a vertex shows which array
  // it came from: corner 1 is (-2, -2, -2) skinned and (2, 2, 3) at rest.
  m->SkinnedPositions = {{-1, -1, -1}, {-2, -2, -2}, {-3, -3, -3}, {-4, -4, -4}};
  m->SkinnedNormals = {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}};
  // Each pair gives one corner's indices and the last argument is the material; the quad is
  // gathered as a fan.
  m->Faces = {FaceOf({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0), FaceOf({{1, 1}, {2, 2}, {3, 3}}, 1)};
  m->Faces[0].Normal = Vec3{0, 0, -1};
  m->Faces[1].Normal = Vec3{0, 0, -1};
  m->FaceCount = 2;
  // Only the added material is reset here; both then share the colour (200, 100, 50) and draw mode
  // 4, the mode whose corners keep their own normals (mode 3 takes the face normal in the tests
  // below).
  m->Materials.resize(2);
  ModelMaterialReset(&m->Materials[1]);
  m->MaterialCount = 2;
  for (ModelMaterial& mat : m->Materials) {
    mat.Color = ModelColor{200, 100, 50, 255};
    mat.DrawMode = 4;
  }
  // A scale of 255 leaves the material colour as it is; 128 halves it, as the colour test traces.
  for (float& c : m->ColorScale) c = 255;
  m->FillMode = 2;
  // Eight bones are enough for every selected bone the weight view tests ask for.
  m->BoneCount = 8;
  return m;
}

// Checks the position only; `what` labels a failure.
void ExpectAt(const WorldVertex& v, const Vec3& p, const char* what) {
  EXPECT_FLOAT_EQ(v.x, p.x) << what;
  EXPECT_FLOAT_EQ(v.y, p.y) << what;
  EXPECT_FLOAT_EQ(v.z, p.z) << what;
}

// Each quad gives two front triangles; a mirror adds one copy of each and double-sidedness one
// back face of each, so both together give 2 + 2 + 2 = 6.
TEST(MaterialGather, FrontMirrorAndBackTrianglesOfAQuad) {
  struct Case {
    int32_t mirror, double_sided, triangles;
  };
  const Case cases[] = {{0, 0, 2}, {1, 0, 4}, {0, 1, 4}, {1, 1, 6}};
  for (const Case& c : cases) {
    auto m = QuadModel();
    m->Materials[0].Mirror = c.mirror;
    m->Materials[0].DoubleSided = c.double_sided;
    GatherSettings s;
    const Gathered g = Gather(*m, s);
    SCOPED_TRACE(testing::Message() << "mirror " << c.mirror << " double " << c.double_sided);
    EXPECT_EQ(g.triangles, c.triangles);
    // No vertex is shared: every triangle brings its own three.
    ASSERT_EQ(g.vertices.size(), size_t(3 * c.triangles));
    // The fan: corners 0, 1, 2 and 0, 2, 3.
    const int32_t fan[6] = {0, 1, 2, 0, 2, 3};
    // Whatever copies follow, the first six vertices are always the front fan.
    for (int32_t i = 0; i < 6; ++i) ExpectAt(g.vertices[size_t(i)], m->Positions[size_t(fan[i])], "front");
  }
  // Material 1 alone: its one triangle.
  auto m = QuadModel();
  GatherSettings s;
  s.material = 1;
  EXPECT_EQ(Gather(*m, s).triangles, 1);
  // A material index past MaterialCount gathers nothing and reports no triangle.
  s.material = 2;  // outside the model
  EXPECT_EQ(Gather(*m, s).triangles, 0);
}

TEST(MaterialGather, MirrorCopiesReverseTheCornersAndNegateX) {
  auto m = QuadModel();
  m->Materials[1].Mirror = 1;
  // Vertex colours make each corner's colour differ, so the colour check also proves the corners
  // were reversed.
  m->VertexColors = 1;
  GatherSettings s;
  s.material = 1;
  const Gathered g = Gather(*m, s);
  ASSERT_EQ(g.vertices.size(), 6u);
  for (int32_t k = 0; k < 3; ++k) {
    // Copy vertex 3 pairs with front vertex 2, 4 with 1 and 5 with 0: reversing the corners keeps
    // the winding after x is negated.
    const WorldVertex& front = g.vertices[size_t(2 - k)];
    const WorldVertex& copy = g.vertices[size_t(3 + k)];
    EXPECT_FLOAT_EQ(copy.x, -front.x);
    EXPECT_FLOAT_EQ(copy.nx, -front.nx);
    EXPECT_FLOAT_EQ(copy.y, front.y);
    EXPECT_FLOAT_EQ(copy.nz, front.nz);
    EXPECT_EQ(copy.Color, front.Color);
    EXPECT_EQ(copy.Specular, front.Specular);
    EXPECT_FLOAT_EQ(copy.u, front.u);
    EXPECT_FLOAT_EQ(copy.v, front.v);
  }
}

// A back face takes its positions and normals (negated) in reverse corner order but its uvs and
// colours in forward order.
TEST(MaterialGather, BackFacesTakeShapeInReverseAndPaintInForwardOrder) {
  for (const bool animated : {false, true}) {
    SCOPED_TRACE(animated ? "skinned" : "rest");
    auto m = QuadModel();
    m->Materials[1].DoubleSided = 1;
    m->VertexColors = 0;  // the back still takes the vertex colours
    GatherSettings s;
    s.material = 1;
    // The back faces follow the same skinned or rest choice as the front ones.
    s.skinned = s.back_skinned = animated;
    const Gathered g = Gather(*m, s);
    ASSERT_EQ(g.vertices.size(), 6u);
    const int32_t corners[3] = {1, 2, 3};
    for (int32_t k = 0; k < 3; ++k) {
      const WorldVertex& v = g.vertices[size_t(3 + k)];
      // For k = 0 the vertex sits at corner 3 but carries corner 1's uv and colour.
      const size_t shape = size_t(corners[2 - k]), paint = size_t(corners[k]);
      ExpectAt(v, animated ? m->SkinnedPositions[shape] : m->Positions[shape], "back position");
      const Vec3 n = animated ? m->SkinnedNormals[shape] : m->Normals[shape];
      EXPECT_FLOAT_EQ(v.nx, -n.x);
      EXPECT_FLOAT_EQ(v.ny, -n.y);
      EXPECT_FLOAT_EQ(v.nz, -n.z);
      EXPECT_FLOAT_EQ(v.u, m->Uvs[paint].u);
      EXPECT_FLOAT_EQ(v.v, m->Uvs[paint].v);
      const ModelColor& c = m->Colors[paint];
      EXPECT_EQ(v.Color, 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b));
      EXPECT_EQ(v.Specular, 0u);
    }
  }
}

// The flat mode and a model without normals both fall back to the face normal (0, 0, -1); skinning
// swaps in the skinned position; the scroll offset adds to the uv: (0.25, 0.75) + (0.5, -0.25) =
// (0.75, 0.5).
TEST(MaterialGather, FrontNormalsPositionsAndUvsFollowTheModel) {
  struct Case {
    const char* name;
    int32_t draw_mode;
    bool skinned;
    int32_t normal_count;
    bool scroll;
    Vec3 position, normal;  // of corner 1, the second vertex
    ModelUv uv;
  };
  const Case cases[] = {
      {"rest", 4, false, 4, false, {2, 2, 3}, {0.6f, 0, 1.8f}, {0.25f, 0.75f}},
      {"flat uses the face normal", 3, false, 4, false, {2, 2, 3}, {0, 0, -1}, {0.25f, 0.75f}},
      {"no normals", 4, false, 0, false, {2, 2, 3}, {0, 0, -1}, {0.25f, 0.75f}},
      {"skinned", 4, true, 4, false, {-2, -2, -2}, {0, 2, 0}, {0.25f, 0.75f}},
      {"flat skinned", 3, true, 4, false, {-2, -2, -2}, {0, 0, -1}, {0.25f, 0.75f}},
      {"scrolled", 4, false, 4, true, {2, 2, 3}, {0.6f, 0, 1.8f}, {0.75f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = QuadModel();
    m->Materials[0].DrawMode = c.draw_mode;
    // Every case asks for scrolling, so the unscrolled cases show a zero offset changes nothing.
    m->Materials[0].UvScroll = 1;
    m->Materials[0].ScrollOffsetU = c.scroll ? 0.5 : 0;
    m->Materials[0].ScrollOffsetV = c.scroll ? -0.25 : 0;
    m->NormalCount = c.normal_count;
    GatherSettings s;
    s.skinned = c.skinned;
    s.uv_scroll = true;
    const Gathered g = Gather(*m, s);
    ASSERT_EQ(g.vertices.size(), 6u);
    const WorldVertex& v = g.vertices[1];
    ExpectAt(v, c.position, "position");
    EXPECT_FLOAT_EQ(v.nx, c.normal.x);
    EXPECT_FLOAT_EQ(v.ny, c.normal.y);
    EXPECT_FLOAT_EQ(v.nz, c.normal.z);
    EXPECT_FLOAT_EQ(v.u, c.uv.u);
    EXPECT_FLOAT_EQ(v.v, c.uv.v);
  }
  // A displaced copy adds no scroll even when its material asks for it.
  auto m = QuadModel();
  m->Materials[0].UvScroll = 1;
  m->Materials[0].ScrollOffsetU = 0.5;
  // Default settings leave uv_scroll off, so corner 1 keeps its own u of 0.25 despite the offset
  // of 0.5.
  EXPECT_FLOAT_EQ(Gather(*m, GatherSettings{}).vertices[1].u, 0.25f);
}

// With scale 128 the alpha is 128 (0x80), g trunc(100 x 128 / 255) = 50 (0x32) and b trunc(50 x
// 128 / 255) = 25 (0x19); 257 keeps 1 and 511 keeps 0xFF; corner 0's own colour (10, 20, 30) gives
// 0x0A141E.
TEST(MaterialGather, ColourRuleKeepsTheLowEightBits) {
  struct Case {
    int32_t vertex_colors;
    float scale;
    ModelColor material;
    uint32_t expected;  // corner 0
  };
  const Case cases[] = {
      {0, 255, {200, 100, 50, 255}, 0xFFC86432},
      {0, 255, {256, 257, 511, 255}, 0xFF0001FF},  // 256 keeps 0
      {0, 128, {200, 100, 50, 255}, 0x80643219},   // trunc(200 x 128 / 255) = 100
      {1, 255, {200, 100, 50, 255}, 0xFF0A141E},   // the corner's own colour
  };
  for (const Case& c : cases) {
    auto m = QuadModel();
    m->VertexColors = c.vertex_colors;
    m->Materials[0].Color = c.material;
    for (float& s : m->ColorScale) s = c.scale;
    const Gathered g = Gather(*m, GatherSettings{});
    ASSERT_FALSE(g.vertices.empty());
    EXPECT_EQ(g.vertices[0].Color, c.expected) << std::hex << c.expected;
  }
  // Specular: opaque, low 8 bits of the material's r, g, b.
  auto m = QuadModel();
  // 300 keeps its low byte 44 (0x2C); 7 and 255 pass unchanged.
  m->Materials[0].Specular[0] = 300;
  m->Materials[0].Specular[1] = 7;
  m->Materials[0].Specular[2] = 255;
  EXPECT_EQ(Gather(*m, GatherSettings{}).vertices[0].Specular, 0xFF2C07FFu);
}

// Fill mode 3 switches the gather to the weight view: 0xC4 (196) grey where the selected bone is
// not bound, and red over blue in the skin weight where it is.
TEST(MaterialGather, WeightViewMarksTheSelectedBone) {
  // Corner i binds bones i and i + 1 with weight 0.25 for bone i.
  struct Case {
    int32_t bones, selected;
    uint32_t corner0, corner1;
  };
  const Case cases[] = {
      {1, 1, 0xFFC40000, 0xFFC40000},  // fewer than two bones
      {8, 0, 0xFFC4C4C4, 0xFFC4C4C4},  // no bone selected
      // Bone 1 is corner 0's second bone and corner 1's first: both use the
      // skin weight, red trunc(0.25 x 196) = 49, blue trunc(0.75 x 196) = 147.
      {8, 1, 0xFF310093, 0xFF310093},
      {8, 2, 0xFFC4C4C4, 0xFF310093},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bones " << c.bones << " selected " << c.selected);
    auto m = QuadModel();
    // The weight view is chosen by the model's fill mode, not by the settings.
    m->FillMode = 3;
    m->BoneCount = c.bones;
    GatherSettings s;
    s.selected_bone = c.selected;
    const Gathered g = Gather(*m, s);
    ASSERT_EQ(g.vertices.size(), 6u);
    EXPECT_EQ(g.vertices[0].Color, c.corner0);
    EXPECT_EQ(g.vertices[1].Color, c.corner1);
  }
  // Back faces under the weight view: red where the first bone is selected.
  auto m = QuadModel();
  m->FillMode = 3;
  m->Materials[1].DoubleSided = 1;
  GatherSettings s;
  s.material = 1;
  s.selected_bone = 2;
  // On back faces the weight colours follow the forward (paint) order and come at full strength,
  // white or pure red, unlike the front's 196-based colours.
  const Gathered g = Gather(*m, s);
  ASSERT_EQ(g.vertices.size(), 6u);
  EXPECT_EQ(g.vertices[3].Color, 0xFFFFFFFFu);  // corner 1: bones 1, 2
  EXPECT_EQ(g.vertices[4].Color, 0xFFFF0000u);  // corner 2: bones 2, 3
}

// With a mirror, 2 front and 2 copied triangles give 12 vertices; copy vertex 7 pairs with front
// vertex 1, so it is corner 1 with x negated.
TEST(MaterialGather, HighlightPushesOutAlongTheNormalInMagenta) {
  auto m = QuadModel();
  m->Materials[0].Mirror = 1;
  GatherSettings s;
  s.highlight = true;
  const Gathered g = Gather(*m, s);
  ASSERT_EQ(g.vertices.size(), 12u);
  // Corner 1: (2, 2, 3) + 0.1 x (0.6, 0, 1.8).
  ExpectAt(g.vertices[1], Vec3{2.06f, 2, 3.18f}, "pushed");
  // The highlight colour has a zero alpha byte.
  EXPECT_EQ(g.vertices[1].Color, 0x00FF00FFu);
  // Its mirrored copy carries the push and the colour.
  EXPECT_FLOAT_EQ(g.vertices[7].x, -2.06f);
  EXPECT_EQ(g.vertices[7].Color, 0x00FF00FFu);
}

// Each mirrored double-sided quad gives 2 front, 2 mirror and 2 back triangles, so forty quads
// give 240 triangles, 720 vertices, which fit 3000 in one piece.
TEST(MaterialGather, AFullScratchIsDrawnInPiecesWithTheSamePicture) {
  auto m = QuadModel();
  m->Materials[0].Mirror = 1;
  m->Materials[0].DoubleSided = 1;
  // Forty copies of the quad: 240 triangles.
  for (int32_t i = 0; i < 39; ++i) m->Faces.push_back(m->Faces[0]);
  m->FaceCount = int32_t(m->Faces.size());
  const Gathered whole = Gather(*m, GatherSettings{}, 3000);
  ASSERT_EQ(whole.triangles, 240);
  ASSERT_EQ(whole.pieces.size(), 1u);
  for (const int32_t capacity : {3, 7, 100}) {
    SCOPED_TRACE(capacity);
    // The scratch is exactly `capacity` long: a write past it is caught by
    // the address sanitizer.
    const Gathered pieces = Gather(*m, GatherSettings{}, capacity);
    EXPECT_EQ(pieces.triangles, 240);
    // A capacity of 7 holds two triangles, so pieces never carry a partial triangle.
    for (const int32_t n : pieces.pieces) {
      EXPECT_LE(n, capacity);
      EXPECT_EQ(n % 3, 0);
    }
    ASSERT_EQ(pieces.vertices.size(), whole.vertices.size());
    for (size_t i = 0; i < whole.vertices.size(); ++i) {
      EXPECT_EQ(pieces.vertices[i].x, whole.vertices[i].x);
      EXPECT_EQ(pieces.vertices[i].Color, whole.vertices[i].Color);
    }
  }
  // Below three vertices no triangle fits and nothing is gathered.
  EXPECT_EQ(Gather(*m, GatherSettings{}, 2).triangles, 0);  // not one triangle fits
}

TEST(MaterialGather, CornerIndicesOutsideTheArraysReadZeroEntries) {
  auto m = QuadModel();
  // Every index of the corner lies outside the four-entry arrays, one of them negative.
  m->Faces[0].Corners[2] = ModelCorner{99, -5, 1000, 77};
  m->VertexColors = 1;
  const Gathered g = Gather(*m, GatherSettings{});
  ASSERT_EQ(g.vertices.size(), 6u);
  // The out-of-range corner reads zero entries: the origin, and a colour of 0 with zero alpha.
  ExpectAt(g.vertices[2], Vec3{0, 0, 0}, "missing position");
  EXPECT_EQ(g.vertices[2].Color, 0u);
}

// One callback's result: count 1 for a point and 2 for a line, where a point repeats its end in
// both slots.
struct Primitive {
  int32_t count;
  PointLineEnd ends[2];
};

void CollectPrimitive(void* context, const PointLineEnd* ends, int32_t count) {
  // Only reads the second end when the callback passes a line.
  Primitive p{count, {ends[0], count > 1 ? ends[1] : ends[0]}};
  static_cast<std::vector<Primitive>*>(context)->push_back(p);
}

// Faces of one corner are points and of two corners lines; triangles and quads are not drawn here,
// so material 0 gives one point and one line, and a mirror doubles them as point, its copy, line,
// its copy.
TEST(MaterialPointsLines, PointsAndLinesOfTheMaterialWithTheirMirrors) {
  auto m = QuadModel();
  m->Faces.push_back(FaceOf({{2, 2}}, 0));
  m->Faces.push_back(FaceOf({{0, 0}, {3, 3}}, 0));
  m->Faces.push_back(FaceOf({{1, 1}}, 1));  // another material
  m->FaceCount = int32_t(m->Faces.size());
  for (const int32_t mirror : {0, 1}) {
    SCOPED_TRACE(mirror);
    m->Materials[0].Mirror = mirror;
    std::vector<Primitive> drawn;
    EXPECT_EQ(MaterialPointsLines(*m, 0, false, CollectPrimitive, &drawn), 2 + 2 * mirror);
    ASSERT_EQ(drawn.size(), size_t(2 + 2 * mirror));
    const Primitive& point = drawn[0];
    EXPECT_EQ(point.count, 1);
    // The point is corner 2 (x 3, u 2 / 4), coloured by its material while vertex colours are off.
    EXPECT_FLOAT_EQ(point.ends[0].x, 3);
    EXPECT_EQ(point.ends[0].r, 200);  // the material colour
    EXPECT_FLOAT_EQ(point.ends[0].u, 0.5f);
    const Primitive& line = drawn[size_t(1 + mirror)];
    EXPECT_EQ(line.count, 2);
    EXPECT_FLOAT_EQ(line.ends[1].x, 4);
    if (mirror) {
      EXPECT_FLOAT_EQ(drawn[1].ends[0].x, -3);
      EXPECT_FLOAT_EQ(drawn[3].ends[0].x, -1);
      // The mirrored line keeps its ends in order, negating only x.
      EXPECT_FLOAT_EQ(drawn[3].ends[1].x, -4);
    }
  }
  std::vector<Primitive> skinned;
  m->VertexColors = 1;
  // `true` reads the skinned positions: corner 1's point lands at x -2, and with vertex colours on
  // takes corner 1's green 21.
  MaterialPointsLines(*m, 1, true, CollectPrimitive, &skinned);
  ASSERT_EQ(skinned.size(), 1u);
  EXPECT_FLOAT_EQ(skinned[0].ends[0].x, -2);
  EXPECT_EQ(skinned[0].ends[0].g, 21);
}

// Outline uses OutlineGather exactly as Gather uses MaterialGather.
Gathered Outline(const ModelData& model, const OutlineSettings& s, int32_t capacity = 600) {
  Gathered g;
  std::vector<WorldVertex> scratch(size_t(capacity > 0 ? capacity : 1));
  g.triangles = OutlineGather(model, s, scratch.data(), capacity, Gathered::Collect, &g);
  return g;
}

// The corner each outline vertex came from, found by its uv (corner i has
// u = i / 4).
int32_t CornerOf(const WorldVertex& v) { return int32_t(v.u * 4 + 0.5f); }

// Each hull triangle is its front triangle with the corners reversed: the fan (0, 1, 2), (0, 2, 3)
// becomes (3, 2, 1), (3, 1, 0), starting from the last corner.
TEST(OutlineGather, HullTrianglesTurnRoundAboutTheLastCorner) {
  auto m = QuadModel();
  OutlineSettings s;
  const Gathered quad = Outline(*m, s);
  ASSERT_EQ(quad.triangles, 2);
  const int32_t quad_order[6] = {3, 2, 1, 3, 1, 0};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(CornerOf(quad.vertices[size_t(i)]), quad_order[i]) << i;
  // The triangle of material 1 over corners 1, 2, 3: (2, 1, 0) of its own.
  s.material = 1;
  const Gathered triangle = Outline(*m, s);
  ASSERT_EQ(triangle.triangles, 1);
  const int32_t triangle_order[3] = {3, 2, 1};
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(CornerOf(triangle.vertices[size_t(i)]), triangle_order[i]) << i;
  // Opaque black, no specular, whatever the material's colours.
  for (const WorldVertex& v : quad.vertices) {
    EXPECT_EQ(v.Color, 0xFF000000u);
    EXPECT_EQ(v.Specular, 0u);
  }
}

// Corner 3's normal index points at normal 0 (0.6, 0, 0.8), so a vertex moved along (0, 4, 0)
// shows the skinned path takes the skinned normal by position index, even for a flat material,
// unlike the triangle gather.
TEST(OutlineGather, EveryVertexMovesAlongItsNormalByTheOffset) {
  struct Case {
    const char* name;
    int32_t draw_mode;
    int32_t normal_count;
    bool skinned;
    // The normal of corner 3 (position 3, normal 0) that the vertex moves
    // along.
    Vec3 normal;
  };
  const Case cases[] = {
      {"the corner's normal", 4, 4, false, {0.6f, 0, 0.8f}},
      {"a flat material: the face normal", 3, 4, false, {0, 0, -1}},
      {"no normals: the face normal", 4, 0, false, {0, 0, -1}},
      {"skinned: the skinned normal by position", 4, 4, true, {0, 4, 0}},
      {"skinned and flat: still the skinned normal", 3, 4, true, {0, 4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = QuadModel();
    m->Faces[0].Corners[3].Normal = 0;  // apart from its position index
    m->Materials[0].DrawMode = c.draw_mode;
    m->NormalCount = c.normal_count;
    OutlineSettings s;
    s.skinned = c.skinned;
    s.offset = 2.0f * 0.05f;  // NormalOffset 2
    const Gathered g = Outline(*m, s);
    ASSERT_EQ(g.vertices.size(), 6u);
    const WorldVertex& v = g.vertices[0];  // corner 3
    // At rest, corner 3 moves from (4, 6, 3) by 0.1 x (0.6, 0, 0.8) to (4.06, 6, 3.08).
    const Vec3 p = c.skinned ? Vec3{-4, -4, -4} : Vec3{4, 6, 3};
    ExpectAt(v, Vec3{p.x + c.normal.x * 0.1f, p.y + c.normal.y * 0.1f, p.z + c.normal.z * 0.1f}, c.name);
    EXPECT_FLOAT_EQ(v.nx, c.normal.x);
    EXPECT_FLOAT_EQ(v.nz, c.normal.z);
    // Corner 3's v is 1 - 3 / 4.
    EXPECT_FLOAT_EQ(v.v, 0.25f);
  }
}

TEST(OutlineGather, MirrorCopiesDoubleTheTrianglesAndTheScratchIsDrawnInPieces) {
  auto m = QuadModel();
  m->Materials[0].Mirror = 1;
  for (int32_t i = 0; i < 9; ++i) m->Faces.push_back(m->Faces[0]);
  m->FaceCount = int32_t(m->Faces.size());
  OutlineSettings s;
  s.offset = 0.05f;
  const Gathered whole = Outline(*m, s);
  // Ten quads: 20 triangles and their 20 mirror copies.
  ASSERT_EQ(whole.triangles, 40);
  ASSERT_EQ(whole.pieces.size(), 1u);
  // After a face's two triangles come their copies, corners reversed, x
  // negated.
  for (int32_t i = 0; i < 6; ++i) {
    const WorldVertex& copy = whole.vertices[size_t(6 + i)];
    // For i = 0, 1, 2 the source is vertex 2, 1, 0, and for 3, 4, 5 it is 5, 4, 3: each copy
    // triangle reverses its own source.
    const WorldVertex& source = whole.vertices[size_t(i / 3 * 3 + 2 - i % 3)];
    EXPECT_EQ(copy.x, -source.x);
    EXPECT_EQ(copy.nx, -source.nx);
    EXPECT_EQ(copy.y, source.y);
    EXPECT_EQ(copy.u, source.u);
  }
  // A scratch of six vertices per face, as the library's (each mirrored quad
  // needs twelve): drawn in pieces that fit, with the same vertices.
  const Gathered pieces = Outline(*m, s, 6 * 10);
  EXPECT_EQ(pieces.triangles, 40);
  EXPECT_GT(pieces.pieces.size(), 1u);
  for (const int32_t n : pieces.pieces) EXPECT_LE(n, 60);
  ASSERT_EQ(pieces.vertices.size(), whole.vertices.size());
  for (size_t i = 0; i < whole.vertices.size(); ++i) EXPECT_EQ(pieces.vertices[i].x, whole.vertices[i].x);
  // Two vertices fit no triangle, and material 5 lies outside the model; both give no triangle.
  EXPECT_EQ(Outline(*m, s, 2).triangles, 0);
  s.material = 5;
  EXPECT_EQ(Outline(*m, s).triangles, 0);
}

}  // namespace
}  // namespace KXL
