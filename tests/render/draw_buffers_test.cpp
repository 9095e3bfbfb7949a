/*
 * Checks the processor-side builders of each draw type's per-material data against one fixture
 * model. Each builder's output is turned into triangles of plain corners (position, uv, packed
 * colour), either three vertices at a time or through its index list, and compared with triangles
 * written out by hand from position indices. Further cases cover the records' counts and sources,
 * skinned updates of CPU vertices, how INDEX merges corners, the colour packing rule, the
 * 16/32-bit index thresholds, the bone bytes of HLSL vertices, out-of-range indices and material
 * limits. The last group tests displacement: uv wrapping, texel lookup and the displaced copy of a
 * model.
 */
#include "render/draw_buffers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "render/model_fixture.h"

namespace KXL {
namespace {

// One drawn corner: position, uv and packed colour.
using Corner = std::array<float, 6>;
using Triangles = std::vector<std::array<Corner, 3>>;

// Both vertex kinds reduce to the same Corner, so triangles from any builder compare directly with
// Expected.
Corner CornerOf(const ModelVertex& v) { return {v.x, v.y, v.z, v.u, v.v, float(v.color)}; }
Corner CornerOf(const BlendVertex& v) { return {v.x, v.y, v.z, v.u, v.v, float(v.color)}; }

// Every three vertices make a triangle; one or two left over at the end are dropped by the `i + 2
// < size` test.
template <typename V>
Triangles FromList(const std::vector<V>& vertices) {
  Triangles out;
  for (size_t i = 0; i + 2 < vertices.size(); i += 3)
    out.push_back({CornerOf(vertices[i]), CornerOf(vertices[i + 1]), CornerOf(vertices[i + 2])});
  return out;
}

// Reads indices three at a time; an index past the vertices fails the test and returns what was
// gathered so far, so nothing is read outside the array.
template <typename V, typename I>
Triangles FromIndexed(const std::vector<V>& vertices, const std::vector<I>& indices) {
  Triangles out;
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    std::array<Corner, 3> t;
    for (size_t c = 0; c < 3; ++c) {
      EXPECT_LT(size_t(indices[i + c]), vertices.size());
      if (size_t(indices[i + c]) >= vertices.size()) return out;
      t[c] = CornerOf(vertices[size_t(indices[i + c])]);
    }
    out.push_back(t);
  }
  return out;
}

// The triangles of material m as every type must draw them, from position
// indices written out by hand.
Triangles Expected(const ModelData& model, int32_t m) {
  // Material 0: the quad fanned from corner 0 into (0, 1, 2) and (0, 2, 3), then the triangle (1,
  // 4, 2); material 1: the triangle (4, 5, 2). The line and point faces give no triangles.
  const std::vector<std::array<int32_t, 3>> by_material[2] = {{{0, 1, 2}, {0, 2, 3}, {1, 4, 2}},
                                                              {{4, 5, 2}}};
  const uint32_t colour = 0xFFC8C8C8u;  // material colour 200, 200, 200, 255
  Triangles out;
  for (const auto& tri : by_material[m]) {
    std::array<Corner, 3> t;
    for (size_t c = 0; c < 3; ++c) {
      const Vec3& p = model.Positions[size_t(tri[c])];
      const ModelUv& uv = model.Uvs[size_t(tri[c])];
      t[c] = {p.x, p.y, p.z, uv.u, uv.v, float(colour)};
    }
    out.push_back(t);
  }
  return out;
}

TEST(DrawBuffers, EveryTypeHoldsTheSameTriangles) {
  std::unique_ptr<ModelData> model = kxtest::TwoMaterialModel();
  kxtest::SubMeshesFromFaces(model.get());
  const ModelData& m = *model;
  struct Case {
    const char* type;
    std::function<Triangles(int32_t)> triangles;
  };
  // The tables are built once, before the cases; the lambdas below read them by reference.
  const std::unique_ptr<CpuBuffers> cpu = CpuBuffersBuild(m);
  const std::unique_ptr<IndexArraysTable> index = IndexArraysBuild(m);
  const std::unique_ptr<SharedIndexTable> shared = SharedIndexArraysBuild(m);
  const Case cases[] = {
      {"CPU",
       [&](int32_t i) {
         std::vector<ModelVertex> v;
         // A CPU vertex wraps a ModelVertex with its face and corner; only the vertex part is
         // compared here.
         for (const CpuVertex& c : cpu->materials[size_t(i)]) v.push_back(c.vertex);
         return FromList(v);
       }},
      {"ON", [&](int32_t i) { return FromList(OnVerticesBuild(m, i)); }},
      {"INDEX",
       [&](int32_t i) {
         const IndexArrays& a = index->materials[size_t(i)];
         return FromIndexed(IndexVerticesGet(a), IndexListGet(a));
       }},
      {"INDEXUP",
       [&](int32_t i) {
         const SharedIndexArrays& s = shared->materials[size_t(i)];
         return FromIndexed(s.vertices, s.indices);
       }},
      {"GROUP", [&](int32_t i) { return FromIndexed(GroupVerticesBuild(m, i), GroupIndicesBuild(m, i)); }},
      {"HLSL", [&](int32_t i) { return FromIndexed(HlslVerticesBuild(m, i), GroupIndicesBuild(m, i)); }},
  };
  for (const Case& c : cases) {
    for (int32_t mat = 0; mat < 2; ++mat) {
      EXPECT_EQ(c.triangles(mat), Expected(m, mat)) << c.type << " material " << mat;
    }
  }
}

TEST(DrawBuffers, RecordCountsAndSources) {
  std::unique_ptr<ModelData> m = kxtest::TwoMaterialModel();
  const std::unique_ptr<IndexArraysTable> index = IndexArraysBuild(*m);
  const IndexArrays& a = index->materials[0];
  EXPECT_EQ(a.vertex_count, 5);  // positions 0..4: the triangle shares 1 and 2
  EXPECT_EQ(a.face_count, 2);    // the line and the point are left out
  EXPECT_EQ(a.triangle_count, 3);
  EXPECT_EQ(a.faces[0].corner_count, 4);
  EXPECT_EQ(a.faces[1].corner_count, 3);
  // A three-corner face leaves its fourth vertex slot at 0.
  EXPECT_EQ(a.faces[1].vertices[3], 0);

  // Each CPU vertex knows the face and corner it came from.
  const std::unique_ptr<CpuBuffers> cpu = CpuBuffersBuild(*m);
  // The quad's fan gives corners 0, 1, 2, 0, 2, 3 of face 0, then the triangle gives corners 0, 1,
  // 2 of face 1: nine vertices for three triangles.
  const std::vector<std::pair<int32_t, int32_t>> sources = {{0, 0}, {0, 1}, {0, 2}, {0, 0}, {0, 2},
                                                            {0, 3}, {1, 0}, {1, 1}, {1, 2}};
  ASSERT_EQ(cpu->materials[0].size(), sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    EXPECT_EQ(cpu->materials[0][i].face, sources[i].first) << i;
    EXPECT_EQ(cpu->materials[0][i].corner, sources[i].second) << i;
  }

  // INDEXUP: each material's indices start at 0 in its own vertex array.
  const std::unique_ptr<SharedIndexTable> shared = SharedIndexArraysBuild(*m);
  // Nine is one slot per drawn corner of material 0, not the five positions.
  EXPECT_EQ(shared->materials[0].vertex_capacity, 9);
  EXPECT_EQ(shared->materials[1].indices, (std::vector<int32_t>{0, 1, 2}));
  // Sources are the position indices behind material 1's three vertices, in the order of its only
  // triangle.
  EXPECT_EQ(shared->materials[1].sources, (std::vector<int32_t>{4, 5, 2}));
  EXPECT_EQ(shared->unique_count, 3);
}

TEST(DrawBuffers, CpuUpdatesFollowTheSkinnedArraysByCorner) {
  std::unique_ptr<ModelData> m = kxtest::TwoMaterialModel();
  const std::unique_ptr<CpuBuffers> cpu = CpuBuffersBuild(*m);
  // Each skinned slot gets its own x (100 + i) and ny (i), so every CPU vertex shows which
  // position it follows.
  for (int32_t i = 0; i < 6; ++i) {
    m->SkinnedPositions[size_t(i)] = Vec3{100.0f + float(i), 0, 0};
    m->SkinnedNormals[size_t(i)] = Vec3{0, float(i), 0};
  }
  CpuBuffersPosUpdate(cpu.get(), *m);
  CpuBuffersNormalUpdate(cpu.get(), *m);
  // The position index behind each of material 0's nine corners, in the same order as the sources
  // above.
  const int32_t positions[] = {0, 1, 2, 0, 2, 3, 1, 4, 2};
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(cpu->materials[0][i].vertex.x, 100.0f + float(positions[i])) << i;
    EXPECT_EQ(cpu->materials[0][i].vertex.ny, float(positions[i])) << i;
  }
}

TEST(DrawBuffers, IndexMatchKeepsTheFirstCornersNormalAndColour) {
  std::unique_ptr<ModelData> m = kxtest::TwoMaterialModel();
  m->VertexColors = 1;
  // Face 1 takes a different normal and colour at corner 0 (position 1).
  m->Normals.push_back(Vec3{1, 0, 0});
  m->Colors.push_back(ModelColor{1, 2, 3, 4});
  // Index 6 is the normal and colour pushed above; corner 0 of face 1 shares position 1 with face
  // 0's corner 1, which comes first.
  m->Faces[1].Corners[0].Normal = 6;
  m->Faces[1].Corners[0].Color = 6;
  const std::unique_ptr<IndexArraysTable> index = IndexArraysBuild(*m);
  const IndexArrays& a = index->materials[0];
  ASSERT_EQ(a.vertex_count, 5);
  EXPECT_EQ(a.faces[1].vertices[0], 1);
  // Vertex 1 keeps what face 0's corner gave it, not the (1, 0, 0) of face 1's corner.
  EXPECT_EQ(a.normals[1].z, 1.0f);
  EXPECT_EQ(a.colors[1].r, 10.0f);
  // A uv one bit apart makes a vertex of its own.
  m->Uvs.push_back(ModelUv{std::nextafter(0.5f, 1.0f), 0});
  m->Faces[1].Corners[0].Uv = 6;
  EXPECT_EQ(IndexArraysBuild(*m)->materials[0].vertex_count, 6);
}

TEST(DrawBuffers, ColourRule) {
  struct Case {
    float scale, source;
    uint32_t channel;
  } cases[] = {
      {255, 200, 200}, {128, 255, 128}, {255, 199.9f, 199}, {255, 256, 0},  // low 8 bits
      {255, -1, 255},  {255, NAN, 0},   {255, 1e30f, 0},    {0, 255, 0},
  };
  // A channel is source x scale / 255 cut to an integer, keeping its low 8 bits: 199.9 gives 199,
  // 256 gives 0, -1 gives 255; NaN, 1e30 and a zero scale give 0.
  for (const Case& c : cases) EXPECT_EQ(ColorChannel(c.scale, c.source), c.channel) << c.scale << " " << c.source;
  const float scale[4] = {255, 255, 128, 255};
  // Alpha 4 in the top byte, then red 1, green 2, and blue 255 x 128 / 255 = 128, which is 0x80:
  // 0x04010280.
  EXPECT_EQ(ColorPack(scale, ModelColor{1, 2, 255, 4}), 0x04010280u);
  // INDEX keeps the scaled floats and packs them the same way.
  EXPECT_EQ(ColorPackScaled(ColorScaled(scale, ModelColor{1, 2, 255, 4})), 0x04010280u);
}

TEST(DrawBuffers, IndexFormatThresholds) {
  IndexArrays a;
  // 10000 faces is the largest count INDEX still fits in 16-bit indices.
  a.face_count = 10000;
  EXPECT_FALSE(IndexArraysNeed32(a));
  a.face_count = 10001;
  EXPECT_TRUE(IndexArraysNeed32(a));
  // The first argument is the index count: 65535 indices (21845 triangles) fit in 16 bits, 65538
  // (21846) do not.
  EXPECT_FALSE(GroupIndicesNeed32(65535, 100));  // 21845 faces
  EXPECT_TRUE(GroupIndicesNeed32(65538, 100));   // 21846 faces
  // Vertices past 16 bits need 32-bit indices whatever the index count.
  EXPECT_FALSE(GroupIndicesNeed32(300, 65536));
  EXPECT_TRUE(GroupIndicesNeed32(300, 65537));
}

// Each vertex carries both bones of its skin entry, for the bone effect to
// blend with the entry's weight; a bone the model or the effect's palette
// does not have reads bone 0, on either side.
TEST(DrawBuffers, HlslCarriesBothBonesOfTheSkinEntry) {
  // `bones` is the expected four bytes of the vertex; only the first two come from the skin entry,
  // the others stay 0.
  struct Case {
    const char* name;
    int32_t bone_count;
    ModelSkin skin;
    uint8_t bones[4];
  };
  // With 40 bones, bone 31 is kept while 32 and 33 read 0, so the palette stops after bone 31;
  // with 2 bones, bone 40 reads 0 for being past the model.
  const Case cases[] = {
      {"first bone only", 2, {1, 0, 0.25f, 0}, {1, 0, 0, 0}},
      {"second bone only", 2, {0, 1, 0.5f, 0}, {0, 1, 0, 0}},
      {"both bones", 3, {2, 1, 0.75f, 0}, {2, 1, 0, 0}},
      {"first past the model's bones", 2, {40, 1, 0.5f, 0}, {0, 1, 0, 0}},
      {"second past the model's bones", 2, {1, 40, 0.5f, 0}, {1, 0, 0, 0}},
      {"first past the palette", 40, {32, 31, 0.6f, 0}, {0, 31, 0, 0}},
      {"second past the palette", 40, {31, 33, 0.4f, 0}, {31, 0, 0, 0}},
      {"both past the palette", 128, {127, 32, 0.3f, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ModelData> m = kxtest::TwoMaterialModel();
    m->BoneCount = c.bone_count;
    kxtest::SubMeshesFromFaces(m.get());
    ModelSubMesh& sub = m->Materials[0].SubMesh;
    // Only entry 4 of material 0's sub-mesh changes; entries 3 and 5 keep the fixture's, which the
    // end of each case checks.
    sub.Skin[4] = c.skin;
    const std::vector<BlendVertex> v = HlslVerticesBuild(*m, 0);
    ASSERT_EQ(v.size(), size_t(sub.VertexCount));
    EXPECT_EQ(v[4].weight, c.skin.Weight);
    EXPECT_EQ(0, std::memcmp(v[4].bones, c.bones, 4))
        << int(v[4].bones[0]) << " " << int(v[4].bones[1]) << " " << int(v[4].bones[2]) << " " << int(v[4].bones[3]);
    // The neighbours keep their own entries (bone i % 2 of the fixture).
    EXPECT_EQ(v[3].bones[0], sub.Skin[3].Bone0);
    EXPECT_EQ(v[5].bones[0], sub.Skin[5].Bone0);
  }
}

TEST(DrawBuffers, BadIndicesReadNothingOutside) {
  std::unique_ptr<ModelData> m = kxtest::TwoMaterialModel();
  kxtest::SubMeshesFromFaces(m.get());
  // Every index of this corner points past its array.
  m->Faces[0].Corners[2] = ModelCorner{99, -5, 1000, 77};
  m->Faces[4].Material = 7;  // no such material: drawn by nobody
  m->Materials[0].SubMesh.Faces[0].Corners[1].Position = 500;
  const std::vector<ModelVertex> on = OnVerticesBuild(*m, 0);
  ASSERT_EQ(on.size(), 9u);
  // The out-of-range corner reads as zeros instead of reading outside the arrays.
  EXPECT_EQ(on[2].x, 0.0f);
  EXPECT_EQ(on[2].nz, 0.0f);
  EXPECT_EQ(IndexArraysBuild(*m)->materials[1].face_count, 0);
  // Sub-mesh position 500 does not exist, so its index comes out as 0.
  EXPECT_EQ(GroupIndicesBuild(*m, 0)[1], 0u);
  // There is no material 5, so ON builds nothing for it.
  EXPECT_TRUE(OnVerticesBuild(*m, 5).empty());
}

TEST(DrawBuffers, TablesStopAtTheirMaterialLimit) {
  std::unique_ptr<ModelData> m = kxtest::TwoMaterialModel();
  m->Materials.resize(300);
  m->MaterialCount = 300;
  m->Faces[4].Material = 299;
  // Both tables stop at kMaterialTableMax entries even though the model has 300 materials, and
  // material 299 beyond the limit gets no ON vertices.
  EXPECT_EQ(CpuBuffersBuild(*m)->materials.size(), size_t(kMaterialTableMax));
  EXPECT_EQ(IndexArraysBuild(*m)->materials.size(), size_t(kMaterialTableMax));
  EXPECT_TRUE(OnVerticesBuild(*m, 299).empty());
}

TEST(Displacement, WrapAndTexel) {
  const struct {
    float in, out;
  } wraps[] = {{-0.25f, 0.75f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.5f, 0.5f},
               {-2.3f, 1.0f + (-2.3f + 2.0f)}, {1e30f, 1.0f}, {-1e30f, 0.0f}};
  // Values are folded into 0..1: -0.25 gives 0.75, 1.5 gives 0.5; a whole number keeps the end of
  // its sign (2 gives 1, -1 gives 0), huge values go to those ends, and NaN passes through.
  for (const auto& w : wraps) EXPECT_EQ(DisplacementWrap(w.in), w.out) << w.in;
  EXPECT_TRUE(std::isnan(DisplacementWrap(NAN)));

  uint8_t bits[4 * 4 * 4] = {};
  // 4 x 4 texels of four bytes each, so a row is 16 bytes long.
  const TexelView view{bits, 16, 4, 4};
  const struct {
    float u, v;
    int32_t column, row;
  } texels[] = {{0, 0, 0, 0}, {1, 0, 3, 0}, {0.5f, 0.5f, 1, 2}, {0.3f, 1, 0, 3}, {0.26f, 0.25f, 0, 1}};
  for (const auto& t : texels) {
    int32_t column = -1, row = -1;
    ASSERT_TRUE(DisplacementTexel(t.u, t.v, 4, 4, view, &column, &row));
    EXPECT_EQ(column, t.column) << t.u;
    EXPECT_EQ(row, t.row) << t.v;
  }
  // A texture record larger than the image stays inside the image.
  int32_t column = -1, row = -1;
  // The size of 64 x 64 asked for is larger than the 4 x 4 view, yet the result stays on its last
  // texel.
  ASSERT_TRUE(DisplacementTexel(1, 1, 64, 64, view, &column, &row));
  EXPECT_EQ(column, 3);
  EXPECT_EQ(row, 3);
  // A NaN uv and a view with no bits both fail rather than giving a texel.
  EXPECT_FALSE(DisplacementTexel(NAN, 0, 4, 4, view, &column, &row));
  EXPECT_FALSE(DisplacementTexel(0, 0, 4, 4, TexelView{}, &column, &row));
}

TEST(Displacement, EachPositionMovesOnceAlongItsFirstFace) {
  // Two triangles sharing an edge, facing +z and -z: shared positions follow
  // the first face.
  std::unique_ptr<ModelData> src = kxtest::EmptyModel();
  src->Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  src->Uvs = {{0, 0}, {1, 0.5f}, {0, 1}, {-0.25f, 1}};
  src->Normals.assign(4, Vec3{0, 0, 1});
  src->Colors.assign(4, ModelColor{255, 255, 255, 255});
  src->Skin.assign(4, ModelSkin{0, 0, 1, 0});
  src->PositionCount = src->UvCount = src->NormalCount = src->ColorCount = 4;
  src->Faces = {kxtest::FaceOf({{0, 0}, {1, 1}, {2, 2}}, 0), kxtest::FaceOf({{1, 1}, {3, 3}, {2, 2}}, 0)};
  src->Faces[1].Corners[1].Uv = 3;
  src->FaceCount = 2;
  src->Materials[0].DisplacementScale = 1000.0f;  // strength 1 per unit of height
  uint8_t bits[2 * 2 * 4] = {};
  // Texel (row r, column c) starts at byte r x 8 + c x 4; its first byte is the height read.
  bits[0] = 10;          // row 0, column 0
  bits[1 * 8 + 0] = 20;  // row 1, column 0
  bits[1 * 8 + 4] = 30;  // row 1, column 1
  const TexelView view{bits, 8, 2, 2};
  std::unique_ptr<ModelData> copy = kxtest::EmptyModel();
  int32_t splits = -1;
  DisplacedCopyMake(*src, 7, copy.get(), view, 2, 2, 1000, &splits);
  // The source asks for no subdivision, so no split passes run.
  EXPECT_EQ(splits, 0);
  EXPECT_EQ(copy->Id, 7);
  ASSERT_EQ(copy->PositionCount, 4);
  // Face 0 has normal +z; face 1 ((1,0),(1,1),(0,1)) also +z.
  EXPECT_EQ(copy->Positions[0].z, 10.0f);  // uv (0, 0): column 0, row 0
  EXPECT_EQ(copy->Positions[1].z, 30.0f);  // uv (1, 0.5): column 2 - 1, row 1
  EXPECT_EQ(copy->Positions[2].z, 20.0f);  // uv (0, 1): row 2 clamped to 1, column 0
  EXPECT_EQ(copy->Positions[3].z, 20.0f);  // uv -0.25 wraps to 0.75: column 1 - 1, row 1
  EXPECT_EQ(copy->Uvs[3].u, 0.75f);
  EXPECT_EQ(copy->Materials[0].DrawMode, 4);
}

TEST(Displacement, SplitsStopBeforeTheVertexLimit) {
  std::unique_ptr<ModelData> src = kxtest::TwoMaterialModel();
  // The requested 30000 passes are far more than the 2000-position limit allows, so splitting
  // stops early.
  src->Subdivision = 30000;
  uint8_t texel[4] = {};
  std::unique_ptr<ModelData> copy = kxtest::EmptyModel();
  int32_t splits = -1;
  DisplacedCopyMake(*src, 1, copy.get(), TexelView{texel, 4, 1, 1}, 1, 1, 2000, &splits);
  EXPECT_EQ(splits, 4);  // a fifth pass would add 4096 positions
  EXPECT_LE(copy->PositionCount, 2000);
  // Faces made by the splits, the line and point among them, must still have normals that are
  // numbers.
  for (int32_t f = 0; f < copy->FaceCount; ++f) {
    const Vec3& n = copy->Faces[size_t(f)].Normal;
    EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z));
  }
}

}  // namespace
}  // namespace KXL
