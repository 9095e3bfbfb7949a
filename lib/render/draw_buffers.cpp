/*
 * Turns a ModelData into the per-material vertex and index arrays of each draw type, plus the
 * colour packing they share. Corners go out either as one vertex per triangle corner in fan order
 * (CPU, ON) or matched to unique vertices on exact position and uv (INDEX, INDEXUP), whose faces
 * are then written as fan indices; GROUP and HLSL read the material's sub-mesh instead. Every
 * builder covers only MaterialTableCount materials and reads arrays through EntryAt. CPU vertices
 * keep their face and corner so the update functions can later rewrite them from skinned data of
 * the same model.
 */
#include "render/draw_buffers.h"

#include <cmath>

#include "models/exact_index.h"
#include "models/model_edit.h"
#include "models/model_mesh.h"

namespace KXL {
namespace {

// The key of the INDEX and INDEXUP vertex match: position and uv, compared
// with float ==.
struct PosUv {
  float x, y, z, u, v;
};

// Caps the corners read so the Corners array is never indexed past kModelCornerMax.
int32_t CornersOf(const ModelFace& face) {
  return face.CornerCount < kModelCornerMax ? face.CornerCount : kModelCornerMax;
}

// Calls f(face index, corner index) for every triangle corner of material m,
// in fan order (0, k + 1, k + 2).
template <typename F>
void ForEachFanCorner(const ModelData& model, int32_t m, F&& f) {
  for (int32_t i = 0; i < model.FaceCount; ++i) {
    const ModelFace& face = model.Faces[size_t(i)];
    if (face.Material != m || face.CornerCount < 3) continue;
    // A quad calls f six times: corners 0, 1, 2, then 0, 2, 3.
    for (int32_t k = 0; k + 2 < CornersOf(face); ++k) {
      f(i, 0);
      f(i, k + 1);
      f(i, k + 2);
    }
  }
}

// Matches the corners of material m's faces to unique vertices on exact
// position and uv; `add` makes a new vertex from a corner. Fills `faces`.
template <typename Add>
void UniqueVerticesGather(const ModelData& model, int32_t m, std::vector<IndexFace>* faces,
                          int32_t* count, Add&& add) {
  // Matching is per material: the index is fresh for each call, so two materials never share a
  // vertex.
  ExactIndex<PosUv> index;
  for (int32_t i = 0; i < model.FaceCount; ++i) {
    const ModelFace& face = model.Faces[size_t(i)];
    if (face.Material != m || face.CornerCount < 3) continue;
    IndexFace record{};
    for (int32_t c = 0; c < CornersOf(face); ++c) {
      const ModelCorner& corner = face.Corners[c];
      const Vec3 p = EntryAt(model.Positions, corner.Position);
      const ModelUv t = EntryAt(model.Uvs, corner.Uv);
      const PosUv key{p.x, p.y, p.z, t.u, t.v};
      int32_t found = index.Find(key);
      if (found < 0) {
        // Vertex numbers are dense, 0 to count - 1 in first-seen order; the count is raised before
        // `add` runs, so inside `add` the new vertex is number count - 1.
        found = (*count)++;
        index.Add(key, found);
        add(corner);
      }
      // A later corner with the same position and uv reuses the first one's number, and with it
      // that corner's normal and colour.
      record.vertices[c] = found;
    }
    record.corner_count = uint8_t(CornersOf(face));
    faces->push_back(record);
  }
}

// 3 indices per triangle, (corners - 2) triangles per face: a triangle gives 3, a quad 6.
int32_t FanIndexTotal(const std::vector<IndexFace>& faces) {
  int32_t total = 0;
  for (const IndexFace& f : faces) total += 3 * (f.corner_count - 2);
  return total;
}

template <typename Index>
void FanIndicesWrite(const std::vector<IndexFace>& faces, std::vector<Index>* out) {
  for (const IndexFace& f : faces) {
    for (int32_t k = 0; k + 2 < f.corner_count; ++k) {
      out->push_back(Index(f.vertices[0]));
      out->push_back(Index(f.vertices[k + 1]));
      out->push_back(Index(f.vertices[k + 2]));
    }
  }
}

// Same rule as CornerColor, but the vertex colour is indexed by the sub-mesh vertex itself.
ModelColor SubMeshColor(const ModelData& model, const ModelSubMesh& sub, int32_t i, int32_t m) {
  return model.VertexColors == 1 ? EntryAt(sub.Colors, i) : model.Materials[size_t(m)].Color;
}

ModelVertex SubMeshVertex(const ModelData& model, const ModelSubMesh& sub, int32_t i, int32_t m) {
  const Vec3 p = EntryAt(sub.Positions, i);
  const Vec3 n = EntryAt(sub.Normals, i);
  const ModelUv t = EntryAt(sub.Uvs, i);
  return ModelVertex{p.x, p.y, p.z, n.x, n.y, n.z,
                     ColorPack(model.ColorScale, SubMeshColor(model, sub, i, m)), t.u, t.v};
}

}  // namespace

// The smaller of MaterialCount and the Materials array, then kept within 0..kMaterialTableMax: 300
// materials give 256, a negative count 0.
int32_t MaterialTableCount(const ModelData& model) {
  const int32_t n = model.MaterialCount < int32_t(model.Materials.size()) ? model.MaterialCount
                                                                           : int32_t(model.Materials.size());
  return n < 0 ? 0 : (n > kMaterialTableMax ? kMaterialTableMax : n);
}

// With scale 255 and source 200 the product is 200, giving 0xC8; with scale 510 it is 400, and the
// low 8 bits give 0x90.
uint32_t ColorChannel(float scale, float source) {
  const float product = scale / 255.0f * source;
  // Outside this range (or NaN) the truncation has no value.
  if (!(product > -2147483648.0f && product < 2147483648.0f)) return 0;
  // Going through int32 keeps negative products as two's complement: -1 gives 0xFF.
  return uint32_t(int32_t(product)) & 0xFFu;
}

// Scale entries 0, 1, 2 apply to red, green and blue, entry 3 to alpha, which goes to the top
// byte.
uint32_t ColorPack(const float scale[4], const ModelColor& source) {
  return ColorChannel(scale[3], source.a) << 24 | ColorChannel(scale[0], source.r) << 16 |
         ColorChannel(scale[1], source.g) << 8 | ColorChannel(scale[2], source.b);
}

ModelColor ColorScaled(const float scale[4], const ModelColor& source) {
  return ModelColor{scale[0] / 255.0f * source.r, scale[1] / 255.0f * source.g,
                    scale[2] / 255.0f * source.b, scale[3] / 255.0f * source.a};
}

// A scale of 255 makes the factor exactly 1, so packing ColorScaled's floats gives the same bytes
// ColorPack gives from the unscaled source; IndexVerticesGet relies on this.
uint32_t ColorPackScaled(const ModelColor& scaled) {
  const float one[4] = {255.0f, 255.0f, 255.0f, 255.0f};
  return ColorPack(one, scaled);
}

namespace {

uint32_t ChannelClamped(float value) {
  const float scaled = 255.0f * value;
  if (!(scaled > 0.0f)) return 0;  // below 0, or NaN
  // 0.2 gives 51 (0x33); 1.5 gives 255 instead of wrapping to a low value.
  return scaled >= 255.0f ? 255u : uint32_t(scaled);
}

}  // namespace

uint32_t ColorPackClamped(float r, float g, float b, float a) {
  return ChannelClamped(a) << 24 | ChannelClamped(r) << 16 | ChannelClamped(g) << 8 | ChannelClamped(b);
}

ModelColor CornerColor(const ModelData& model, const ModelCorner& corner, int32_t material) {
  // Only VertexColors exactly 1 selects vertex colours; any other value uses the material colour.
  if (model.VertexColors == 1) return EntryAt(model.Colors, corner.Color);
  return model.Materials[size_t(material)].Color;
}

int32_t MaterialCornerCount(const ModelData& model, int32_t m) {
  int32_t count = 0;
  for (int32_t i = 0; i < model.FaceCount; ++i) {
    const ModelFace& face = model.Faces[size_t(i)];
    // Counts triangle corners, not unique vertices; builders use it to reserve or size their
    // arrays exactly.
    if (face.Material == m && face.CornerCount >= 3) count += 3 * (CornersOf(face) - 2);
  }
  return count;
}

ModelVertex CornerVertex(const ModelData& model, const ModelCorner& corner, int32_t material) {
  const Vec3 p = EntryAt(model.Positions, corner.Position);
  const Vec3 n = EntryAt(model.Normals, corner.Normal);
  const ModelUv t = EntryAt(model.Uvs, corner.Uv);
  return ModelVertex{p.x, p.y, p.z, n.x, n.y, n.z,
                     ColorPack(model.ColorScale, CornerColor(model, corner, material)), t.u, t.v};
}

std::unique_ptr<CpuBuffers> CpuBuffersBuild(const ModelData& model) {
  auto buffers = std::make_unique<CpuBuffers>();
  const int32_t materials = MaterialTableCount(model);
  buffers->materials.resize(size_t(materials));
  for (int32_t m = 0; m < materials; ++m) {
    std::vector<CpuVertex>& out = buffers->materials[size_t(m)];
    // The reserve matches exactly what ForEachFanCorner pushes for this material.
    out.reserve(size_t(MaterialCornerCount(model, m)));
    ForEachFanCorner(model, m, [&](int32_t f, int32_t c) {
      const ModelCorner& corner = model.Faces[size_t(f)].Corners[c];
      // The face and corner stored here are what CpuVerticesFollow uses to find the position index
      // again.
      out.push_back(CpuVertex{CornerVertex(model, corner, m), f, uint8_t(c)});
    });
  }
  return buffers;
}

namespace {

// Gives every CPU vertex the entry of `source` at the position index of the
// vertex's corner, through `set`.
template <typename Set>
void CpuVerticesFollow(CpuBuffers* buffers, const ModelData& model, const std::vector<Vec3>& source, Set set) {
  for (std::vector<CpuVertex>& material : buffers->materials) {
    for (CpuVertex& v : material) {
      // A face number beyond the model's FaceCount, as after the model is edited, leaves that
      // vertex as it was.
      if (v.face < 0 || v.face >= model.FaceCount) continue;
      set(&v.vertex, EntryAt(source, model.Faces[size_t(v.face)].Corners[v.corner].Position));
    }
  }
}

}  // namespace

void CpuBuffersPosUpdate(CpuBuffers* buffers, const ModelData& model) {
  // Only x, y, z change; normal, colour and uv stay from the build.
  CpuVerticesFollow(buffers, model, model.SkinnedPositions, [](ModelVertex* v, Vec3 p) {
    v->x = p.x;
    v->y = p.y;
    v->z = p.z;
  });
}

void CpuBuffersNormalUpdate(CpuBuffers* buffers, const ModelData& model) {
  CpuVerticesFollow(buffers, model, model.SkinnedNormals, [](ModelVertex* v, Vec3 n) {
    v->nx = n.x;
    v->ny = n.y;
    v->nz = n.z;
  });
}

std::vector<ModelVertex> OnVerticesBuild(const ModelData& model, int32_t m) {
  std::vector<ModelVertex> out;
  // A material outside the table gives an empty list.
  if (m < 0 || m >= MaterialTableCount(model)) return out;
  out.reserve(size_t(MaterialCornerCount(model, m)));
  ForEachFanCorner(model, m, [&](int32_t f, int32_t c) {
    out.push_back(CornerVertex(model, model.Faces[size_t(f)].Corners[c], m));
  });
  return out;
}

std::unique_ptr<IndexArraysTable> IndexArraysBuild(const ModelData& model) {
  auto table = std::make_unique<IndexArraysTable>();
  const int32_t materials = MaterialTableCount(model);
  table->materials.resize(size_t(materials));
  // A model with no normals at all gets zero normals instead of EntryAt lookups.
  const bool has_normals = !model.Normals.empty();
  for (int32_t m = 0; m < materials; ++m) {
    IndexArrays& a = table->materials[size_t(m)];
    UniqueVerticesGather(model, m, &a.faces, &a.vertex_count, [&](const ModelCorner& corner) {
      a.positions.push_back(EntryAt(model.Positions, corner.Position));
      a.normals.push_back(has_normals ? EntryAt(model.Normals, corner.Normal) : Vec3{0, 0, 0});
      a.colors.push_back(ColorScaled(model.ColorScale, CornerColor(model, corner, m)));
      a.uvs.push_back(EntryAt(model.Uvs, corner.Uv));
      // Skin is looked up by the corner's position index, as skinning works per position.
      a.skin.push_back(EntryAt(model.Skin, corner.Position));
    });
    a.face_count = int32_t(a.faces.size());
    // Fan indices over 3: a face list of one quad and one triangle gives 9 / 3 = 3.
    a.triangle_count = FanIndexTotal(a.faces) / 3;
    // One spare entry past the count, as the record has always kept.
    a.positions.push_back(Vec3{0, 0, 0});
    a.normals.push_back(Vec3{0, 0, 0});
    a.colors.push_back(ModelColor{0, 0, 0, 0});
    a.uvs.push_back(ModelUv{0, 0});
    a.skin.push_back(ModelSkin{});
    // Zeroed until processor skinning writes it; sized like the other arrays, spare entry
    // included.
    a.skinned_positions.assign(size_t(a.vertex_count) + 1, Vec3{0, 0, 0});
  }
  return table;
}

std::vector<ModelVertex> IndexVerticesGet(const IndexArrays& a) {
  // Reads only the first vertex_count entries, so the spare entry is never packed.
  std::vector<ModelVertex> out(size_t(a.vertex_count));
  for (int32_t i = 0; i < a.vertex_count; ++i) {
    const Vec3& p = a.positions[size_t(i)];
    const Vec3& n = a.normals[size_t(i)];
    const ModelUv& t = a.uvs[size_t(i)];
    out[size_t(i)] = ModelVertex{p.x, p.y, p.z, n.x, n.y, n.z, ColorPackScaled(a.colors[size_t(i)]), t.u, t.v};
  }
  return out;
}

std::vector<uint32_t> IndexListGet(const IndexArrays& a) {
  std::vector<uint32_t> out;
  out.reserve(size_t(FanIndexTotal(a.faces)));
  FanIndicesWrite(a.faces, &out);
  return out;
}

// With faces of at most four corners, 10000 faces have at most 40000 unique vertices, which 16-bit
// indices can name.
bool IndexArraysNeed32(const IndexArrays& a) { return a.face_count > 10000; }

std::vector<ModelVertex> GroupVerticesBuild(const ModelData& model, int32_t m) {
  std::vector<ModelVertex> out;
  if (m < 0 || m >= MaterialTableCount(model)) return out;
  const ModelSubMesh& sub = model.Materials[size_t(m)].SubMesh;
  for (int32_t i = 0; i < sub.VertexCount; ++i) out.push_back(SubMeshVertex(model, sub, i, m));
  return out;
}

std::vector<BlendVertex> HlslVerticesBuild(const ModelData& model, int32_t m) {
  std::vector<BlendVertex> out;
  if (m < 0 || m >= MaterialTableCount(model)) return out;
  const ModelSubMesh& sub = model.Materials[size_t(m)].SubMesh;
  // The usable bones are the model's, at most the palette size: with BoneCount 40, a Bone0 of 35
  // becomes 0.
  const int32_t bones = model.BoneCount < kBlendPaletteMax ? model.BoneCount : kBlendPaletteMax;
  for (int32_t i = 0; i < sub.VertexCount; ++i) {
    const ModelVertex v = SubMeshVertex(model, sub, i, m);
    const ModelSkin skin = EntryAt(sub.Skin, i);
    const uint8_t bone0 = skin.Bone0 < bones ? skin.Bone0 : 0;
    const uint8_t bone1 = skin.Bone1 < bones ? skin.Bone1 : 0;
    out.push_back(BlendVertex{v.x, v.y, v.z, skin.Weight, {bone0, bone1, 0, 0}, v.nx, v.ny, v.nz, v.color, v.u, v.v});
  }
  return out;
}

std::vector<uint32_t> GroupIndicesBuild(const ModelData& model, int32_t m) {
  std::vector<uint32_t> out;
  if (m < 0 || m >= MaterialTableCount(model)) return out;
  const ModelSubMesh& sub = model.Materials[size_t(m)].SubMesh;
  // With no vertices no index could be in range, so no indices are written.
  if (sub.VertexCount <= 0) return out;
  // FaceCount and the Faces array both bound the loop; the smaller wins.
  const int32_t faces = sub.FaceCount < int32_t(sub.Faces.size()) ? sub.FaceCount : int32_t(sub.Faces.size());
  out.reserve(size_t(faces > 0 ? faces : 0) * 3);
  for (int32_t f = 0; f < faces; ++f) {
    for (int32_t c = 0; c < 3; ++c) {
      const int32_t p = sub.Faces[size_t(f)].Corners[c].Position;
      // A Position of -1 or of VertexCount and above becomes 0.
      out.push_back(p >= 0 && p < sub.VertexCount ? uint32_t(p) : 0u);
    }
  }
  return out;
}

bool GroupIndicesNeed32(int32_t index_count, int32_t vertex_count) {
  // A vertex_count of exactly 65536 still fits, as its highest index is 65535; an index count of
  // 65536 does not.
  return index_count >= 65536 || vertex_count > 65536;
}

std::unique_ptr<SharedIndexTable> SharedIndexArraysBuild(const ModelData& model) {
  auto table = std::make_unique<SharedIndexTable>();
  const int32_t materials = MaterialTableCount(model);
  table->materials.resize(size_t(materials));
  const bool has_normals = !model.Normals.empty();
  for (int32_t m = 0; m < materials; ++m) {
    SharedIndexArrays& s = table->materials[size_t(m)];
    // Sized to the corner count, which unique vertices can never exceed.
    s.vertex_capacity = MaterialCornerCount(model, m);
    s.vertices.assign(size_t(s.vertex_capacity), ModelVertex{});
    int32_t counter = 0;
    UniqueVerticesGather(model, m, &s.faces, &counter, [&](const ModelCorner& corner) {
      ModelVertex v = CornerVertex(model, corner, m);
      if (!has_normals) v.nx = v.ny = v.nz = 0;
      // Unique vertices never outnumber the corners the array was made for.
      s.vertices[size_t(counter - 1)] = v;
      s.sources.push_back(corner.Position);
    });
    table->unique_count = counter;
    s.face_count = int32_t(s.faces.size());
    // Indices are pushed onto whatever `indices` holds; the table is freshly made here, so it
    // starts empty.
    FanIndicesWrite(s.faces, &s.indices);
    s.index_count = int32_t(s.indices.size());
  }
  return table;
}

float DisplacementWrap(float t) {
  // The closed form of "add or subtract one until inside": the same value for
  // every finite input, and it ends for values so large that a step of one
  // no longer changes them.
  if (t > 1.0f) {
    // 1.25 gives 1.25 - 2 + 1 = 0.25; a whole number such as 3 gives 3 - 3 + 1 = 1, not 0.
    const float r = t - std::ceil(t) + 1.0f;
    return r;
  }
  // -0.25 gives 0.75, -1 gives 0.
  if (t < 0.0f) return t - std::floor(t);
  return t;
}

bool DisplacementTexel(float u, float v, int32_t w, int32_t h, const TexelView& view, int32_t* column,
                       int32_t* row) {
  // Written as a negated range test so that a NaN coordinate also fails.
  if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) return false;
  if (!view.bits || view.width <= 0 || view.height <= 0) return false;
  int32_t x = int32_t(float(w) * u);
  int32_t y = int32_t(float(h) * v);
  // With w 256: u 0.5 gives 128, then column 127; u 1 gives 256, then 255; u 0 gives 0.
  x = x > 0 ? x - 1 : 0;
  // v = 1 names the row past the image; the image's own size may also differ
  // from the size recorded for the texture.
  if (y >= h) y = h - 1;
  // The recorded w and h may exceed the locked image, so both are clamped to the view as well.
  if (x >= view.width) x = view.width - 1;
  if (y >= view.height) y = view.height - 1;
  *column = x < 0 ? 0 : x;
  *row = y < 0 ? 0 : y;
  return true;
}

void DisplacedCopyMake(const ModelData& source, int32_t copy_id, ModelData* copy, const TexelView& view,
                       int32_t w, int32_t h, int32_t vertex_max, int32_t* splits) {
  ModelDataCopy(&source, copy, false);
  int32_t done = 0;
  // Each pass stops early when no quads remain or when PositionCount plus 16 per quad would pass
  // vertex_max: 1000 positions and 200 quads need 4200.
  for (int32_t pass = 0; pass < source.Subdivision; ++pass) {
    int64_t quads = 0;
    for (int32_t f = 0; f < copy->FaceCount; ++f) quads += copy->Faces[size_t(f)].CornerCount == 4 ? 1 : 0;
    if (quads == 0 || int64_t(copy->PositionCount) + 16 * quads > int64_t(vertex_max)) break;
    ModelQuadSplit(copy, 0);
    ++done;
  }
  if (splits) *splits = done;
  // The id is set after the splits and before the weld.
  copy->Id = copy_id;
  ModelWeld(copy);

  // Each position moves once, by the first corner that reaches it, so positions shared by several
  // faces follow only that face's normal.
  std::vector<uint8_t> visited(size_t(copy->PositionCount > 0 ? copy->PositionCount : 0), 0);
  const float strength =
      copy->MaterialCount > 0 && !copy->Materials.empty() ? copy->Materials[0].DisplacementScale * 0.001f : 0.0f;
  for (int32_t f = 0; f < copy->FaceCount; ++f) {
    const ModelFace& face = copy->Faces[size_t(f)];
    for (int32_t c = 0; c < CornersOf(face); ++c) {
      const int32_t p = face.Corners[c].Position;
      const int32_t t = face.Corners[c].Uv;
      if (p < 0 || size_t(p) >= visited.size() || visited[size_t(p)]) continue;
      // The position is marked before the uv check, so a first corner with a missing uv keeps that
      // position from ever moving.
      visited[size_t(p)] = 1;
      if (t < 0 || size_t(t) >= copy->Uvs.size()) continue;
      ModelUv& uv = copy->Uvs[size_t(t)];
      // The wrapped uv is written back into the copy, changing how it is textured too.
      uv.u = DisplacementWrap(uv.u);
      uv.v = DisplacementWrap(uv.v);
      int32_t column = 0, row = 0;
      if (!DisplacementTexel(uv.u, uv.v, w, h, view, &column, &row)) continue;
      // The blue byte leads a little-endian A8R8G8B8 texel.
      const float height = float(view.bits[size_t(row) * size_t(view.pitch) + size_t(column) * 4]);
      Vec3& position = copy->Positions[size_t(p)];
      position.x += face.Normal.x * height * strength;
      position.y += face.Normal.y * height * strength;
      position.z += face.Normal.z * height * strength;
    }
  }
  // Recomputed after every move, so shading follows the displaced surface.
  ModelNormalCalc(copy);
  if (!copy->Materials.empty()) copy->Materials[0].DrawMode = 4;
}

}  // namespace KXL
