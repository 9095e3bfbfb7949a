/*
 * Builds, refreshes and releases each model's Direct3D draw data by draw type, and lets skinning
 * write into the vertex buffers. ModelBufferRebuild takes the model's row from DrawTypeGet,
 * releases every type's processor-side records and calls that row's builder. The buffer builders
 * size the per-material MaterialBuffers list to the model's material table, replace the vertex
 * buffers first, then make the index buffers, and set Count only when both exist. ModelSkinUpdate
 * reaches the vertex buffers through BufferTargets. On device changes, DrawBuffersFollow releases
 * every buffer on destroy and marks every model's Rebuild on create, so the next
 * ModelBufferRebuild makes them again.
 */
#include "render/draw_buffers_device.h"

#include <d3d9.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/display/device.h"
#include "core/display/device_resource.h"
#include "core/system/com_release.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "render/draw_types.h"
#include "render/material_draw.h"

namespace KXL {
namespace {

// The library's renderer draws its lists through the material drawing.
struct LibRenderer : Renderer {
  // Only material_draw is set here; every other member is left as Renderer initialises it.
  LibRenderer() { material_draw = MaterialDraw; }
};

// A write-only managed vertex buffer holding `bytes` of `data`, or null when
// it cannot be made or filled.
IDirect3DVertexBuffer9* VertexBufferMake(const void* data, size_t bytes) {
  IDirect3DVertexBuffer9* buffer = nullptr;
  // A missing device or zero bytes returns null before anything is created, so a material with no
  // vertices never gets a buffer.
  if (!Device || bytes == 0 ||
      FAILED(Device->CreateVertexBuffer(UINT(bytes), D3DUSAGE_WRITEONLY, kModelVertexFvf, D3DPOOL_MANAGED,
                                        &buffer, nullptr))) {
    return nullptr;
  }
  void* out = nullptr;
  // Lock with offset and size 0 maps the whole buffer; on failure the new buffer is released so
  // the caller only ever receives a filled buffer or null.
  if (FAILED(buffer->Lock(0, 0, &out, 0))) {
    buffer->Release();
    return nullptr;
  }
  std::memcpy(out, data, bytes);
  buffer->Unlock();
  return buffer;
}

// The same for indices, 16 or 32 bits each (16: the low 16 bits).
IDirect3DIndexBuffer9* IndexBufferMake(const std::vector<uint32_t>& indices, bool wide) {
  IDirect3DIndexBuffer9* buffer = nullptr;
  // Bytes per index follow the format: 100 indices take 400 bytes wide or 200 narrow.
  const size_t bytes = indices.size() * (wide ? 4 : 2);
  if (!Device || bytes == 0 ||
      FAILED(Device->CreateIndexBuffer(UINT(bytes), D3DUSAGE_WRITEONLY, wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                       D3DPOOL_MANAGED, &buffer, nullptr))) {
    return nullptr;
  }
  void* out = nullptr;
  if (FAILED(buffer->Lock(0, 0, &out, 0))) {
    buffer->Release();
    return nullptr;
  }
  if (wide) {
    std::memcpy(out, indices.data(), bytes);
  } else {
    uint16_t* narrow = static_cast<uint16_t*>(out);
    // Narrow indices are copied one by one keeping the low 16 bits, so 70000 would be stored as
    // 4464.
    for (size_t i = 0; i < indices.size(); ++i) narrow[i] = uint16_t(indices[i]);
  }
  buffer->Unlock();
  return buffer;
}

// The entry itself stays in the vector; with Count 0 it is never drawn until rebuilt.
void BuffersRelease(MaterialBuffers* b) {
  ComRelease(b->VertexBuffer);
  ComRelease(b->IndexBuffer);
  b->Count = 0;
}

// One entry per material of the model (up to kMaterialTableMax); entries
// that stay keep their buffers, those that go are released.
void BuffersSize(const ModelData& model, ModelDrawData* data) {
  const size_t materials = size_t(MaterialTableCount(model));
  // Entries past the new material count are released before resize drops them: shrinking from 5 to
  // 3 materials frees the buffers of entries 3 and 4, while growing appends empty entries.
  for (size_t m = materials; m < data->buffers.size(); ++m) BuffersRelease(&data->buffers[m]);
  data->buffers.resize(materials, MaterialBuffers{});
}

// The old vertex buffer goes first, so if the new one cannot be made the entry holds none rather
// than a stale one; the byte size is element count times sizeof(V).
template <typename V>
void VertexBufferReplace(MaterialBuffers* b, const std::vector<V>& vertices) {
  ComRelease(b->VertexBuffer);
  b->VertexBuffer = VertexBufferMake(vertices.data(), vertices.size() * sizeof(V));
}

// The sub-mesh buffers of GROUP (ModelVertex) and HLSL (BlendVertex).
template <typename Build>
void SubMeshBuffersBuild(const ModelData& model, ModelDrawData* data, Build&& vertices_of) {
  BuffersSize(model, data);
  const int32_t materials = int32_t(data->buffers.size());
  // First pass: vertex buffers for each material whose sub-mesh has vertices; a material with none
  // keeps whatever buffer it had.
  for (int32_t m = 0; m < materials; ++m) {
    const int32_t v = model.Materials[size_t(m)].SubMesh.VertexCount;
    if (v > 0) VertexBufferReplace(&data->buffers[size_t(m)], vertices_of(model, m));
  }
  // Second pass, after every vertex buffer exists: Count starts at 0 for each material, so one
  // skipped here draws nothing even if it keeps old buffers.
  for (int32_t m = 0; m < materials; ++m) {
    MaterialBuffers& b = data->buffers[size_t(m)];
    b.Count = 0;
    const int32_t v = model.Materials[size_t(m)].SubMesh.VertexCount;
    if (v <= 0) continue;
    ComRelease(b.IndexBuffer);
    const std::vector<uint32_t> indices = GroupIndicesBuild(model, m);
    // A sub-mesh without faces gets no index buffer of 0 bytes: it draws
    // nothing.
    b.IndexBuffer = IndexBufferMake(indices, GroupIndicesNeed32(int32_t(indices.size()), v));
    // Count is the index count, and is set only when both buffers of the entry were made.
    if (b.IndexBuffer && b.VertexBuffer) b.Count = int32_t(indices.size());
  }
}

// The vertex buffers of one model, locked one at a time for the skinning.
class BufferTargets : public SkinTargets {
 public:
  explicit BufferTargets(ModelDrawData* data) : data_(data) {}
  // Null for an index outside the table, a material without a vertex buffer or with Count 0, or a
  // failed GetDesc or Lock, so only a non-null return leaves a buffer locked.
  ModelVertex* Lock(int32_t m, int32_t* capacity) override {
    if (m < 0 || size_t(m) >= data_->buffers.size()) return nullptr;
    MaterialBuffers& b = data_->buffers[size_t(m)];
    if (!b.VertexBuffer || b.Count <= 0) return nullptr;
    D3DVERTEXBUFFER_DESC desc;
    void* data = nullptr;
    if (FAILED(b.VertexBuffer->GetDesc(&desc)) || FAILED(b.VertexBuffer->Lock(0, 0, &data, 0))) return nullptr;
    // What the buffer was made for bounds every write.
    *capacity = int32_t(desc.Size / sizeof(ModelVertex));
    return static_cast<ModelVertex*>(data);
  }
  // Expects an m for which Lock returned non-null; there is no bounds check here.
  void Unlock(int32_t m) override { data_->buffers[size_t(m)].VertexBuffer->Unlock(); }

 private:
  ModelDrawData* data_;
};

}  // namespace

Renderer& RendererGet() {
  // Never destroyed: the library's shutdown at exit releases the models'
  // draw data through it, whatever order the exit-time destructors of
  // different files run in.
  static LibRenderer* const renderer = new LibRenderer();
  return *renderer;
}

ModelDrawData* ModelDrawDataGet(int32_t id) { return RendererGet().DrawData(id); }

bool CpuDrawDataBuild(const ModelData& model, const RenderCompanion&, ModelDrawData* data) {
  // CPU keeps only processor-side records and no Direct3D buffers; it always reports success.
  data->cpu = CpuBuffersBuild(model);
  return true;
}

bool OnDrawDataBuild(const ModelData& model, const RenderCompanion&, ModelDrawData* data) {
  // ON makes no index buffer: Count is the vertex count of each material.
  BuffersSize(model, data);
  for (size_t m = 0; m < data->buffers.size(); ++m) {
    MaterialBuffers& b = data->buffers[m];
    const std::vector<ModelVertex> vertices = OnVerticesBuild(model, int32_t(m));
    // A material without triangles keeps its earlier buffer, with count 0.
    if (!vertices.empty()) VertexBufferReplace(&b, vertices);
    // If the replacement could not be made, VertexBuffer is null and Count 0, so the material is
    // not drawn.
    b.Count = b.VertexBuffer ? int32_t(vertices.size()) : 0;
  }
  return true;
}

bool IndexDrawDataBuild(const ModelData& model, const RenderCompanion&, ModelDrawData* data) {
  data->index = IndexArraysBuild(model);
  BuffersSize(model, data);
  const IndexArraysTable& table = *data->index;
  // The loops cover only materials present in both the index table and the buffer list, taking the
  // smaller of the two counts.
  const int32_t materials = std::min<int32_t>(int32_t(table.materials.size()), int32_t(data->buffers.size()));
  for (int32_t m = 0; m < materials; ++m) {
    const IndexArrays& a = table.materials[size_t(m)];
    if (a.vertex_count > 0) VertexBufferReplace(&data->buffers[size_t(m)], IndexVerticesGet(a));
  }
  for (int32_t m = 0; m < materials; ++m) {
    MaterialBuffers& b = data->buffers[size_t(m)];
    b.Count = 0;
    const IndexArrays& a = table.materials[size_t(m)];
    const std::vector<uint32_t> indices = IndexListGet(a);
    // A material without faces or indices keeps its old index buffer, but with the Count of 0 set
    // above.
    if (a.face_count <= 0 || indices.empty()) continue;
    ComRelease(b.IndexBuffer);
    b.IndexBuffer = IndexBufferMake(indices, IndexArraysNeed32(a));
    if (b.IndexBuffer && b.VertexBuffer) b.Count = int32_t(indices.size());
  }
  return true;
}

bool GroupDrawDataBuild(const ModelData& model, const RenderCompanion&, ModelDrawData* data) {
  SubMeshBuffersBuild(model, data, GroupVerticesBuild);
  return true;
}

bool HlslDrawDataBuild(const ModelData& model, const RenderCompanion&, ModelDrawData* data) {
  SubMeshBuffersBuild(model, data, HlslVerticesBuild);
  return true;
}

bool IndexUpDrawDataBuild(const ModelData& model, const RenderCompanion&, ModelDrawData* data) {
  // INDEXUP keeps only shared processor-side arrays; no Direct3D buffers are made.
  data->shared = SharedIndexArraysBuild(model);
  return true;
}

bool DisplacementDrawDataBuild(const ModelData& source, const RenderCompanion& companion, ModelDrawData* data) {
  // Any earlier copy is deleted first, so a rebuild never holds two copies.
  DisplacementDrawDataRelease(data);
  data->displaced = std::make_unique<DisplacedCopy>();
  const int32_t copy_id = ModelSlotReserve();
  ModelData* copy = ModelGet(copy_id);
  // A null slot fails the build, which sends the model to OFF.
  if (!copy) return false;
  data->displaced->copy_id = copy_id;

  // Only material 0's displacement texture is used; an empty material list or a negative index
  // gives no texture.
  const int32_t t = source.Materials.empty() ? -1 : source.Materials[0].DisplacementTexture;
  IDirect3DTexture9* texture =
      t >= 0 && size_t(t) < companion.Textures.size() ? companion.Textures[size_t(t)] : nullptr;
  if (!texture) {
    KX.LogPrint("%s", "Displacement用Tex == NULL");
    return false;
  }
  // Width and height come from the model's texture records, not from the Direct3D surface; an
  // index past that list gives 0.
  const int32_t w = size_t(t) < source.Textures.size() ? source.Textures[size_t(t)].Width : 0;
  const int32_t h = size_t(t) < source.Textures.size() ? source.Textures[size_t(t)].Height : 0;
  // Only 4-byte texels carry the height in their first byte; a level that
  // cannot be read leaves the copy undisplaced.
  TexelView view;
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT rect;
  const bool readable = SUCCEEDED(texture->GetLevelDesc(0, &desc)) &&
                        (desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8) &&
                        SUCCEEDED(texture->LockRect(0, &rect, nullptr, 0));
  if (readable) view = TexelView{static_cast<const uint8_t*>(rect.pBits), rect.Pitch, int32_t(desc.Width),
                                 int32_t(desc.Height)};
  // When the level is not readable the view stays default-constructed and the copy is still made.
  DisplacedCopyMake(source, copy_id, copy, view, w, h, LibVertexMax, nullptr);
  // Unlocks only when LockRect above succeeded.
  if (readable) texture->UnlockRect(0);
  return true;
}

void CpuDrawDataRelease(ModelDrawData* data) { data->cpu.reset(); }

void IndexDrawDataRelease(ModelDrawData* data) { data->index.reset(); }

void IndexUpDrawDataRelease(ModelDrawData* data) { data->shared.reset(); }

void DisplacementDrawDataRelease(ModelDrawData* data) {
  if (!data->displaced) return;
  // The copy is freed by the next purge.
  ModelDelete(data->displaced->copy_id);
  data->displaced.reset();
}

namespace {

// Every draw type's processor-side records.
void TypeRecordsRelease(ModelDrawData* data) {
  // Calls each row's release hook where one exists; in the table only CPU, INDEX, DISPLACEMENT and
  // INDEXUP have one.
  for (int32_t type = 0; type < kDrawTypeCount; ++type) {
    if (const auto release = DrawTypeGet(type).release) release(data);
  }
}

}  // namespace

void ModelDrawDataRelease(int32_t id) {
  ModelDrawData* data = ModelDrawDataGet(id);
  if (!data) return;
  TypeRecordsRelease(data);
  // The vector is cleared after the release, so the next build starts from zero entries.
  for (MaterialBuffers& b : data->buffers) BuffersRelease(&b);
  data->buffers.clear();
}

bool ModelBufferRebuild(ModelData* model) {
  // The acquire load makes writes done before a release store of Loaded visible to the reads of
  // the model below.
  if (!model || !model->Loaded.load(std::memory_order_acquire)) return false;
  const RenderCompanion* companion = RenderCompanionGet(model->Id);
  ModelDrawData* data = ModelDrawDataGet(model->Id);
  if (!companion || !data) return false;
  // No positions or no pending rebuild is a success with nothing done; Rebuild is cleared before
  // building, so a failing build is not retried on every update.
  if (model->PositionCount <= 0 || model->Rebuild == 0) return true;
  model->Rebuild = 0;
  TypeRecordsRelease(data);
  // Older files asking for GROUP or HLSL are switched to INDEX, and the model keeps that type
  // afterwards.
  if (model->Version < kKxpVersionCurrent && (model->VbType == VB_TYPE::GROUP || model->VbType == VB_TYPE::HLSL))
    model->VbType = VB_TYPE::INDEX;
  const auto build = DrawTypeGet(model->VbType).build;
  // Types without a builder (OFF, BUMPMAP, BUMPGROUND) succeed here; a failing builder switches
  // the model to OFF, which has no builder, so later rebuilds only release records.
  if (build && !build(*model, *companion, data)) model->VbType = VB_TYPE::OFF;
  return true;
}

bool ModelSkinUpdate(ModelData* model, const SkinBone* bones, int32_t count) {
  ModelDrawData* data = model ? ModelDrawDataGet(model->Id) : nullptr;
  // Fails when the model has no draw data, is not animated, or no bones are given.
  if (!data || !model->Animated || count < 1) return false;
  BufferTargets targets(data);
  // The row's skin hook is passed as it stands, and is null for HLSL, BUMPGROUND and DISPLACEMENT.
  return ModelSkinRun(model, bones, count, DrawTypeGet(model->VbType).skin, data, &targets);
}

bool ModelSkinUpdate(ModelData* model, const ModelPoseState& pose) {
  if (!model || !model->Animated) return false;
  // Bones past the model's count act as bone 0; the pose always holds at
  // least one.
  const int32_t count = std::max(1, std::min<int32_t>(model->BoneCount, int32_t(pose.Bones.size())));
  SkinBone bones[kModelBoneMax];
  for (int32_t b = 0; b < count && b < kModelBoneMax; ++b) {
    const BoneMatrices& bone = pose.Bones[size_t(b)];
    // Each bone passes its pose matrix and the translation row of its bind matrix as its bind
    // position.
    bones[b] = SkinBone{bone.Pose, Vec3{bone.Bind.m[3][0], bone.Bind.m[3][1], bone.Bind.m[3][2]}};
  }
  // The count is capped again at kModelBoneMax, the size of the bones array.
  return ModelSkinUpdate(model, bones, std::min(count, kModelBoneMax));
}

void DrawBuffersDeviceRelease() {
  for (ModelDrawData& data : RendererGet().model_data) {
    for (MaterialBuffers& b : data.buffers) BuffersRelease(&b);
  }
}

void DrawBuffersDeviceRestore() {
  // Only marks the models; the buffers are made on each model's next ModelBufferRebuild.
  for (int32_t id = 0; id < ModelCount(); ++id) {
    if (ModelData* model = ModelGet(id)) model->Rebuild = 1;
  }
}

namespace {

// Model buffers sit in the managed pool and survive a reset; a new device
// needs them made again, which the next pose update does.
struct DrawBuffersFollow : DeviceResource {
  HRESULT DeviceCreate(IDirect3DDevice9*) override {
    DrawBuffersDeviceRestore();
    return S_OK;
  }
  void DeviceDestroy() override { DrawBuffersDeviceRelease(); }
};

}  // namespace

DeviceResource& DrawBuffersResource() {
  // Never destroyed, like the renderer above.
  static DrawBuffersFollow* const resource = new DrawBuffersFollow();
  return *resource;
}

}  // namespace KXL
