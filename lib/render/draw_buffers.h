// The processor side of a model's draw buffers: the vertex and index data of
// each VB_TYPE, built from a `ModelData` once per rebuild, and the record the
// renderer keeps per model to draw it (`ModelDrawData`): the Direct3D buffers
// of its materials and the records of the types that draw from processor
// memory (CPU, INDEX, INDEXUP, DISPLACEMENT). Platform-free: the Direct3D
// buffers are made from these arrays by lib/render/draw_buffers_device.
//
// Every builder reads only entries that exist: a corner index outside its
// array reads a zero entry (the readers keep them in range; a model edited by
// a program may not), and models of more than kMaterialTableMax materials get
// records for the first kMaterialTableMax only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kxlib/math.h"
#include "models/model_records.h"

struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;

namespace KXL {

// Materials a per-model record holds, and models a renderer table holds.
constexpr int32_t kMaterialTableMax = 256;
constexpr int32_t kModelTableMax = 256;

// Flexible vertex formats of the draw buffers.
constexpr uint32_t kModelVertexFvf = 0x152;   // XYZ | NORMAL | DIFFUSE | TEX1
constexpr uint32_t kBlendVertexFvf = 0x1158;  // XYZB2 | LASTBETA_UBYTE4 | NORMAL | DIFFUSE | TEX1

struct ModelVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t color;  // ARGB
  float u, v;
};
static_assert(sizeof(ModelVertex) == 36, "vertex format 0x152");

// A ModelVertex drawn from processor memory (stride 44), with the face corner
// it came from, so that skinning can rewrite it.
struct CpuVertex {
  ModelVertex vertex;
  int32_t face;
  uint8_t corner;
};
static_assert(sizeof(CpuVertex) == 44, "stride 44");

struct BlendVertex {
  float x, y, z;
  float weight;      // of bones[0]; bones[1] gets 1 - weight
  uint8_t bones[4];  // the skin's first and second bone, then 0, 0
  float nx, ny, nz;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(BlendVertex) == 44, "vertex format 0x1158");

// One face over a material's unique vertices: a triangle leaves vertex 3 at 0.
struct IndexFace {
  uint8_t corner_count;  // 3 or 4
  int32_t vertices[4];
};

// INDEX: a material's unique vertices (equal position and uv share one, with
// the normal and colour of the first corner) and its faces over them. Colours
// are floats already scaled by the model's colour multipliers.
struct IndexArrays {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<ModelColor> colors;
  std::vector<ModelUv> uvs;
  std::vector<ModelSkin> skin;
  int32_t vertex_count = 0;
  std::vector<IndexFace> faces;
  int32_t face_count = 0;
  int32_t triangle_count = 0;
  std::vector<Vec3> skinned_positions;  // written by processor skinning
};

// INDEXUP: a material's unique vertices as ModelVertex records and a 32-bit
// index list over them, drawn from processor memory.
struct SharedIndexArrays {
  std::vector<IndexFace> faces;
  int32_t face_count = 0;
  std::vector<ModelVertex> vertices;  // vertex_capacity records
  int32_t vertex_capacity = 0;        // 3 x the material's triangles
  // The position index each unique vertex came from, so that skinning can
  // refresh the vertices of an animated model.
  std::vector<int32_t> sources;
  std::vector<int32_t> indices;
  int32_t index_count = 0;
};

// The per-model records of the renderer's tables, one entry per material.
struct CpuBuffers {
  std::vector<std::vector<CpuVertex>> materials;
};
struct IndexArraysTable {
  std::vector<IndexArrays> materials;
};
struct SharedIndexTable {
  std::vector<SharedIndexArrays> materials;
  int32_t unique_count = 0;  // unique vertices of the last material built
};
struct DisplacedCopy {
  int32_t copy_id = -1;
};

// The Direct3D buffers of one material, filled by the buffer builders.
struct MaterialBuffers {
  IDirect3DVertexBuffer9* VertexBuffer;
  IDirect3DIndexBuffer9* IndexBuffer;
  int32_t Count;
};

// Everything the renderer keeps to draw one model by its draw type: the
// buffers of its materials (ON, INDEX, GROUP, HLSL; the record owns one
// reference to each buffer it holds, which the device side releases) and the
// processor-side records (null where the type has none). The renderer holds
// one per model id.
struct ModelDrawData {
  std::vector<MaterialBuffers> buffers;  // one per material, up to kMaterialTableMax
  std::unique_ptr<CpuBuffers> cpu;
  std::unique_ptr<IndexArraysTable> index;
  std::unique_ptr<SharedIndexTable> shared;
  std::unique_ptr<DisplacedCopy> displaced;
};

// Entry `index` of `array`, or a zero entry outside it.
template <typename T>
T EntryAt(const std::vector<T>& array, int32_t index) {
  return index >= 0 && size_t(index) < array.size() ? array[size_t(index)] : T{};
}

// Materials that get a record: MaterialCount, at most kMaterialTableMax.
int32_t MaterialTableCount(const ModelData& model);

// One channel of the colour rule: the low 8 bits of
// trunc(scale / 255 x source), computed in float. A product that is NaN or
// beyond the int32 range gives 0.
uint32_t ColorChannel(float scale, float source);
// The four channels packed as ARGB.
uint32_t ColorPack(const float scale[4], const ModelColor& source);
// The scaled channels as floats, as the INDEX record keeps them.
ModelColor ColorScaled(const float scale[4], const ModelColor& source);
// ARGB from colours already scaled: each channel truncated, low 8 bits.
uint32_t ColorPackScaled(const ModelColor& scaled);
// ARGB from r, g, b, a where 1.0 is full: each channel trunc(255 x value),
// kept within 0..255 so that no channel wraps or spills into its neighbour;
// NaN counts as 0. (0, 0, 0, 0.2) gives 0x33000000.
uint32_t ColorPackClamped(float r, float g, float b, float a);

// The source colour of a face corner: the corner's vertex colour when the
// model has VertexColors 1, else the material colour.
ModelColor CornerColor(const ModelData& model, const ModelCorner& corner, int32_t material);

// 3 x the sum of (corners - 2) over material m's faces of 3 or more corners.
int32_t MaterialCornerCount(const ModelData& model, int32_t m);

// The ModelVertex of one face corner: position, normal, packed colour, uv.
ModelVertex CornerVertex(const ModelData& model, const ModelCorner& corner, int32_t material);

// CPU: per material, one CpuVertex per triangle corner in fan order
// (0, k + 1, k + 2), with its face and corner.
std::unique_ptr<CpuBuffers> CpuBuffersBuild(const ModelData& model);
// Positions (respectively normals) of every CpuVertex from the model's
// skinned positions (respectively skinned normals) at its corner's position
// index.
void CpuBuffersPosUpdate(CpuBuffers* buffers, const ModelData& model);
void CpuBuffersNormalUpdate(CpuBuffers* buffers, const ModelData& model);

// ON: material m's ModelVertex records, one per triangle corner in fan order.
std::vector<ModelVertex> OnVerticesBuild(const ModelData& model, int32_t m);

// INDEX: the records of every material.
std::unique_ptr<IndexArraysTable> IndexArraysBuild(const ModelData& model);
// The vertex buffer contents of one INDEX record (colours packed from the
// stored floats).
std::vector<ModelVertex> IndexVerticesGet(const IndexArrays& arrays);
// The fan-order triangle indices of one INDEX record.
std::vector<uint32_t> IndexListGet(const IndexArrays& arrays);
// INDEX16 up to 10000 faces, INDEX32 above.
bool IndexArraysNeed32(const IndexArrays& arrays);

// GROUP and HLSL: the sub-mesh vertices of material m.
std::vector<ModelVertex> GroupVerticesBuild(const ModelData& model, int32_t m);
// Bone indices the bone effect's palette can hold.
constexpr int32_t kBlendPaletteMax = 32;
// Each vertex carries both bones of its skin entry and the entry's weight,
// which the bone effect blends as processor skinning does. Bone indices past
// the model's bones or the palette become 0, the first and the second alike.
std::vector<BlendVertex> HlslVerticesBuild(const ModelData& model, int32_t m);
// Corners 0, 1, 2 of every sub-mesh face (3 per face, a fourth corner
// ignored); an index outside the sub-mesh's vertices becomes 0, so a bad face
// draws nothing instead of reading past the buffer.
std::vector<uint32_t> GroupIndicesBuild(const ModelData& model, int32_t m);
// INDEX16 while the index count is below 65536 and every vertex can be named
// in 16 bits; INDEX32 otherwise.
bool GroupIndicesNeed32(int32_t index_count, int32_t vertex_count);

// INDEXUP: the records of every material.
std::unique_ptr<SharedIndexTable> SharedIndexArraysBuild(const ModelData& model);

// DISPLACEMENT: the texels of the height map, 4 bytes each (A8R8G8B8 or
// X8R8G8B8), as locked.
struct TexelView {
  const uint8_t* bits = nullptr;
  int32_t pitch = 0;   // bytes per row
  int32_t width = 0;   // of the locked level
  int32_t height = 0;
};
// Wraps a texture coordinate into 0..1 as repeated steps of one would (0 and
// 1 stay; -0.25 gives 0.75, 2 gives 1); a NaN stays NaN.
float DisplacementWrap(float t);
// The texel column and row sampled for a wrapped (u, v) on a W x H image:
// column trunc(W u) - 1 (0 for trunc(W u) = 0), row trunc(H v), both kept
// inside the view. False for a NaN coordinate or an empty view.
bool DisplacementTexel(float u, float v, int32_t w, int32_t h, const TexelView& view,
                       int32_t* column, int32_t* row);
// Builds the displaced copy into `copy` (a fresh model): the source's data,
// `Subdivision` quad splits (stopping before a pass would take the copy past
// `vertex_max` positions; the passes done go to *splits), the id, the weld,
// then every position pushed once along the normal of the first face that
// uses it, by the blue byte of its texel times the material 0 displacement
// scale times 0.001, the normals recomputed and material 0 drawn gouraud. `w` and `h`
// are the size the source's texture record gives.
void DisplacedCopyMake(const ModelData& source, int32_t copy_id, ModelData* copy,
                       const TexelView& view, int32_t w, int32_t h, int32_t vertex_max,
                       int32_t* splits);

}  // namespace KXL
