#include "render/material_draw.h"

#include <d3d9.h>

#include <algorithm>

#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_store.h"
#include "models/objects.h"
#include "render/draw_buffers.h"
#include "render/draw_types.h"
#include "render/immediate_draw.h"
#include "render/material_bone.h"
#include "render/material_gather.h"
#include "render/pn_triangles.h"
#include "render/toon_ramp.h"
#include "render/triangle_out.h"

namespace KXL {

uint8_t* DrawScratch = nullptr;

namespace {

// The effect that cuts alpha-tested materials in its pixel shaders, while
// the shader frame draws through one of its passes.
ID3DXEffect* g_alpha_cut_effect = nullptr;
// Its "AlphaCut" for a material without alpha test: no alpha is below it.
constexpr float kNoAlphaCut = -1.0f;

// The cut reaches the pass already begun only through CommitChanges.
void AlphaCutGive(float cut) {
  g_alpha_cut_effect->SetFloat("AlphaCut", cut);
  g_alpha_cut_effect->CommitChanges();
}

bool MaterialIn(const ModelData* model, int32_t m) {
  return model && m >= 0 && m < int32_t(model->Materials.size()) && m < model->MaterialCount;
}

// The track of material m in the model's current motion, when it has keys.
const MaterialTrack* KeyedTrack(const ModelData& model, int32_t m) {
  if (model.CurrentMotion < 0 || size_t(model.CurrentMotion) >= model.Motions.size()) return nullptr;
  const MaterialTrack* track = MotionTrackGet(model.Motions[size_t(model.CurrentMotion)], m);
  return track && track->KeyCount > 0 ? track : nullptr;
}

void StageTexture(IDirect3DTexture9* texture) { ImmediateTextureSet(texture); }

void FillModeByModel(int32_t fill_mode) {
  switch (fill_mode) {
    case 0: Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT); break;
    case 1: Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME); break;
    case 2:
    case 3: Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID); break;
    default: break;
  }
}

void PointLineDrawDevice(void*, const PointLineEnd* e, int32_t count) {
  if (count == 1) {
    KX.Point3DDraw(e[0].x, e[0].y, e[0].z, e[0].r, e[0].g, e[0].b, e[0].a, e[0].u, e[0].v);
  } else {
    KX.Line3DDraw(e[0].x, e[0].y, e[0].z, e[0].r, e[0].g, e[0].b, e[0].a, e[0].u, e[0].v, e[1].x, e[1].y,
                  e[1].z, e[1].r, e[1].g, e[1].b, e[1].a, e[1].u, e[1].v);
  }
}

// Gathered triangles of a curved material, few at a time, each tessellated
// into a patch of the draw scratch, which is drawn whenever a batch is full.
constexpr int32_t kCurvedGatherVertices = 3 * 64;
// The indices of a batch of curved patches: a patch has at most 4.5 times
// as many indices as points (243 for 55 at level 8), so the batch's points,
// not its indices, decide where it ends.
constexpr int32_t kCurvedBatchIndices = 5 * kDrawBatchVertices;

struct CurvedBatch {
  PatchOut<WorldVertex>* out;
  int32_t level;
};

void CurvedTessellate(void* context, const WorldVertex* vertices, int32_t count) {
  const CurvedBatch& batch = *static_cast<const CurvedBatch*>(context);
  for (int32_t i = 0; i + 2 < count; i += 3) PnPatchTessellate(PnTablesGet(), vertices + i, batch.level, batch.out);
}

// Draws a batch of curved patches from the draw scratch (a PatchOut flush).
void ScratchPatchesDraw(void*, const WorldVertex* vertices, int32_t vertex_count, const uint16_t* indices,
                        int32_t index_count) {
  Device->SetFVF(kWorldVertexFvf);
  Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(vertex_count), UINT(index_count / 3), indices,
                                 D3DFMT_INDEX16, vertices, sizeof(WorldVertex));
}

bool Drawable(const Renderer* renderer, const ModelData* model) {
  return Device && renderer && model && model->Visible && model->FaceCount != 0;
}

// The model's state around the drawing of one of its materials or of a part.
void ModelStateSet(const ModelData& model) {
  ImmediateFlush();  // pending 2D primitives lie beneath the model
  FillModeByModel(model.FillMode);
  Device->SetRenderState(D3DRS_LIGHTING, !ToonLoaded && KX.LightingOn == 1 && model.Lighting == 1);
}

void ModelStateRestore() {
  Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  StageTexture(nullptr);
}

// One material drawn from the model's arrays through the draw scratch; the
// polygons gathered go to the counter.
void GatheredDraw(Renderer* renderer, const ModelData& model, const GatherSettings& settings) {
  const int32_t capacity = DrawBatchCapacity();
  if (capacity <= 0) return;
  WorldVertex* scratch = reinterpret_cast<WorldVertex*>(DrawScratch);
  const ModelMaterial& material = model.Materials[size_t(settings.material)];
  KX.FillModeSet(material.DrawMode);
  if (material.DrawMode != 5) {
    renderer->polygon_count += MaterialGather(model, settings, scratch, capacity, ScratchTrianglesDraw, nullptr);
    return;
  }
  // Curved triangles at the model's subdivision level: every small triangle
  // of the material shares the format and states, so they go out together,
  // a draw call per batch of patches. Each patch gives its points once and
  // its triangles as indices into them: at the higher levels about a
  // quarter of the vertices a list of the triangles takes, each transformed
  // once by the device.
  uint16_t indices[kCurvedBatchIndices];
  PatchOut<WorldVertex> patches(scratch, capacity, indices, kCurvedBatchIndices, ScratchPatchesDraw, nullptr);
  CurvedBatch batch{&patches, model.Subdivision};
  WorldVertex gathered[kCurvedGatherVertices];
  renderer->polygon_count +=
      MaterialGather(model, settings, gathered, kCurvedGatherVertices, CurvedTessellate, &batch);
  patches.Send();
}

GatherSettings OffSettings(const MaterialDrawCall& c) {
  GatherSettings s;
  s.material = c.entry.material;
  s.skinned = c.model.Animated != 0;
  const int32_t group = KX.ScreenLayoutGroup;
  s.back_skinned = s.skinned && !(group >= 14 && group <= 17);
  s.uv_scroll = !c.part;
  s.highlight = c.entry.object_id == kHighlightId;
  s.selected_bone = KX.SelectedBone;
  return s;
}

// Triangles drawn from buffers made beforehand; a part's are not counted.
void BufferedCount(const MaterialDrawCall& c, int32_t triangles) {
  if (!c.part) c.renderer->polygon_count += triangles;
}

// The geometry of one material by its type, drawn inside the buffer path.
using GeometryDraw = void (*)(const MaterialDrawCall& c, const MaterialBuffers* buffers);

void OffGeometry(const MaterialDrawCall& c, const MaterialBuffers*) {
  GatheredDraw(c.renderer, c.model, OffSettings(c));
}

void DisplacedGeometry(const MaterialDrawCall& c, const MaterialBuffers*) {
  const ModelData* copy = c.data.displaced ? ModelGet(c.data.displaced->copy_id) : nullptr;
  if (!MaterialIn(copy, c.entry.material)) return;
  GatherSettings s;
  s.material = c.entry.material;
  s.highlight = !c.part && c.entry.model_id == kHighlightId;
  s.selected_bone = KX.SelectedBone;
  // The copy is never skinned: its arrays are its displaced rest shape.
  GatheredDraw(c.renderer, *copy, s);
}

void CpuGeometry(const MaterialDrawCall& c, const MaterialBuffers*) {
  const CpuBuffers* record = c.data.cpu.get();
  if (!record || size_t(c.entry.material) >= record->materials.size()) return;
  const std::vector<CpuVertex>& vertices = record->materials[size_t(c.entry.material)];
  const int32_t triangles = int32_t(vertices.size() / 3);
  if (triangles <= 0) return;
  Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(triangles), vertices.data(), sizeof(CpuVertex));
  BufferedCount(c, triangles);
}

void OnGeometry(const MaterialDrawCall& c, const MaterialBuffers* b) {
  if (!b) return;
  Device->SetStreamSource(0, b->VertexBuffer, 0, sizeof(ModelVertex));
  Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(b->Count / 3));
  BufferedCount(c, b->Count / 3);
}

void IndexGeometry(const MaterialDrawCall& c, const MaterialBuffers* b) {
  const IndexArraysTable* table = c.data.index.get();
  if (!b || !b->IndexBuffer || !table || size_t(c.entry.material) >= table->materials.size()) return;
  const IndexArrays& record = table->materials[size_t(c.entry.material)];
  if (record.triangle_count <= 0) return;
  Device->SetIndices(b->IndexBuffer);
  Device->SetStreamSource(0, b->VertexBuffer, 0, sizeof(ModelVertex));
  Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(record.vertex_count), 0, UINT(record.triangle_count));
  BufferedCount(c, record.triangle_count);
}

void GroupGeometry(const MaterialDrawCall& c, const MaterialBuffers* b) {
  if (!b || !b->IndexBuffer) return;
  const ModelSubMesh& sub = c.model.Materials[size_t(c.entry.material)].SubMesh;
  const int32_t triangles = SubMeshTriangles(sub, *b);
  if (triangles <= 0 || sub.VertexCount <= 0) return;
  Device->SetFVF(kModelVertexFvf);
  Device->SetIndices(b->IndexBuffer);
  Device->SetStreamSource(0, b->VertexBuffer, 0, sizeof(ModelVertex));
  Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(sub.VertexCount), 0, UINT(triangles));
}

// INDEXUP: the record's 32-bit fan indices over its own ModelVertex array,
// straight from processor memory.
void SharedIndexGeometry(const MaterialDrawCall& c, const MaterialBuffers*) {
  const SharedIndexTable* table = c.data.shared.get();
  if (!table || size_t(c.entry.material) >= table->materials.size()) return;
  const SharedIndexArrays& s = table->materials[size_t(c.entry.material)];
  const int32_t indices = std::min(s.index_count, int32_t(s.indices.size()));
  if (s.face_count <= 0 || indices < 3 || s.vertices.empty()) return;
  Device->SetFVF(kModelVertexFvf);
  Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(s.vertices.size()), UINT(indices / 3),
                                 s.indices.data(), D3DFMT_INDEX32, s.vertices.data(), sizeof(ModelVertex));
  BufferedCount(c, s.face_count);
}

const MaterialBuffers* BuffersOf(const ModelDrawData& data, int32_t m) {
  if (size_t(m) >= data.buffers.size()) return nullptr;
  const MaterialBuffers& b = data.buffers[size_t(m)];
  return b.Count > 0 && b.VertexBuffer ? &b : nullptr;
}

// The buffer path: pass test, material state, the geometry of the type, the
// point and line faces; with the material's alpha test unless
// `alpha_tested` is false (none is set between materials, so nothing is
// then set or cleared).
void BufferPathDraw(const MaterialDrawCall& c, GeometryDraw geometry, bool alpha_tested = true) {
  const ModelData& model = c.model;
  const int32_t m = c.entry.material;
  const ModelMaterial& material = model.Materials[size_t(m)];
  if (!MaterialInPass(*c.renderer, material)) return;
  if (alpha_tested) AlphaTestSet(&model, int16_t(m));
  MaterialTextureSet(c, m, /*textured_rule=*/true);
  ToonStageSet();
  Device->SetRenderState(D3DRS_SPECULARENABLE, DWORD(material.SpecularOn));
  geometry(c, BuffersOf(c.data, m));
  c.renderer->polygon_count += MaterialPointsLines(model, m, model.Animated != 0, PointLineDrawDevice, nullptr);
  if (alpha_tested) AlphaTestClear(&model, int16_t(m));
}

}  // namespace

bool MaterialInPass(const Renderer& renderer, const ModelMaterial& material) {
  return (renderer.normal_pass && material.DrawMode != 0) || (renderer.glow_pass && material.Glow);
}

int32_t DrawScratchCapacity() {
  if (!DrawScratch || LibCapacity <= 0) return 0;
  // Six vertices per face of the library's capacity; what is larger is drawn
  // in several calls rather than past the scratch's end.
  return int32_t(std::min<int64_t>(int64_t(LibCapacity) * 6, INT32_MAX));
}

int32_t DrawBatchCapacity() { return std::min(DrawScratchCapacity(), kDrawBatchVertices); }

void ScratchTrianglesDraw(void*, const WorldVertex* vertices, int32_t count) {
  Device->SetFVF(kWorldVertexFvf);
  Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(count / 3), vertices, sizeof(WorldVertex));
}

void FillModeOnce::Apply() {
  if (applied) return;
  KX.FillModeSet(draw_mode);
  applied = true;
}

IDirect3DTexture9* CompanionTexture(const RenderCompanion* companion, int32_t t) {
  if (!companion || t < 0 || size_t(t) >= companion->Textures.size()) return nullptr;
  return companion->Textures[size_t(t)];
}

void ToonStageSet() {
  if (!ToonLoaded) return;
  Device->SetTexture(1, ToonTextureSlot.Texture);
  Device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  Device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  Device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

IDirect3DTexture9* DrawCallTexture(const MaterialDrawCall& call, int32_t t) {
  if (!call.part) return CompanionTexture(call.companion, t);
  if (t < 0 || t >= kPartsTextureMax) return nullptr;
  return Scene.TextureTable.TextureGet(call.part->textures[t]);
}

void MaterialTextureSet(const MaterialDrawCall& call, int32_t m, bool textured_rule) {
  const ModelData& model = call.model;
  const ModelMaterial& material = model.Materials[size_t(m)];
  if (textured_rule && !material.Textured) {
    StageTexture(nullptr);
    return;
  }
  IDirect3DTexture9* texture = nullptr;
  if (const MaterialTrack* track = KeyedTrack(model, m)) {
    // A keyed track shows the model's own textures, a part's too.
    const int32_t keys = std::min(track->KeyCount, kMaterialKeyMax);
    const int32_t k = track->CurrentKey;
    if (k >= 0 && k < keys) texture = CompanionTexture(call.companion, track->Keys[k].TextureIndex);
  } else if (material.TextureIndex != 0) {
    texture = DrawCallTexture(call, material.TextureIndex);
  }
  StageTexture(texture);
  // The shader frame's effect samples the material's texture itself: whatever
  // the rule picked, a track key's texture and the bone type's included.
  // Parts are drawn only by the fixed-function frame.
  if (texture && !call.part) SceneEffectTextureSet(texture);
}

void AlphaCutEffectSet(ID3DXEffect* effect) { g_alpha_cut_effect = effect; }

void AlphaTestSet(const ModelData* model, int16_t m) {
  if (!Device || !MaterialIn(model, m)) return;
  const ModelMaterial& material = model->Materials[size_t(m)];
  if (g_alpha_cut_effect) {
    Device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // The fixed function keeps alpha >= the reference in 8 bits: half a step
    // below it keeps an alpha equal to it whatever the rounding of either.
    const float cut = material.AlphaTest ? (float(uint8_t(material.AlphaRef)) - 0.5f) / 255.0f : kNoAlphaCut;
    AlphaCutGive(cut);
  } else if (material.AlphaTest) {
    Device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    Device->SetRenderState(D3DRS_ALPHAREF, DWORD(int32_t(material.AlphaRef)));
  } else {
    Device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  }
}

void AlphaTestClear(const ModelData* model, int16_t m) {
  if (!Device || !MaterialIn(model, m) || !model->Materials[size_t(m)].AlphaTest) return;
  if (g_alpha_cut_effect) {
    AlphaCutGive(kNoAlphaCut);
  } else {
    Device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  }
}

void OffMaterialDraw(const MaterialDrawCall& call) { BufferPathDraw(call, OffGeometry); }

void OffUntestedMaterialDraw(const MaterialDrawCall& call) { BufferPathDraw(call, OffGeometry, false); }

void CpuMaterialDraw(const MaterialDrawCall& call) {
  Device->SetFVF(kModelVertexFvf);
  BufferPathDraw(call, CpuGeometry);
}

void OnMaterialDraw(const MaterialDrawCall& call) {
  Device->SetFVF(kModelVertexFvf);
  BufferPathDraw(call, OnGeometry);
}

void IndexMaterialDraw(const MaterialDrawCall& call) {
  Device->SetFVF(kModelVertexFvf);
  BufferPathDraw(call, IndexGeometry);
}

void GroupMaterialDraw(const MaterialDrawCall& call) { BufferPathDraw(call, GroupGeometry); }

void DisplacementMaterialDraw(const MaterialDrawCall& call) { BufferPathDraw(call, DisplacedGeometry); }

void IndexUpMaterialDraw(const MaterialDrawCall& call) { BufferPathDraw(call, SharedIndexGeometry); }

void MaterialDraw(Renderer* renderer, const DrawEntry& entry) {
  const ModelData* model = ModelGet(entry.model_id);
  if (!Drawable(renderer, model)) return;
  // The renderer's table holds kModelTableMax models; a material outside the
  // model has nothing to draw.
  const ModelDrawData* data = renderer->DrawData(entry.model_id);
  if (!data || !MaterialIn(model, entry.material)) return;
  // The textures are those of the model the object shows.
  const OBJECT* object = SceneObjects().Get(entry.object_id);
  const RenderCompanion* companion = RenderCompanionGet(object ? object->ModelId : entry.model_id);
  if (!companion) companion = RenderCompanionGet(entry.model_id);
  ModelStateSet(*model);
  if (const auto draw = DrawTypeGet(model->VbType).draw) draw(MaterialDrawCall{renderer, entry, *model, companion, *data});
  ModelStateRestore();
}

void PartDraw(Renderer* renderer, int32_t model_id, const PartDrawRules& rules) {
  const ModelData* model = ModelGet(model_id);
  if (!Drawable(renderer, model)) return;
  const ModelDrawData* data = renderer->DrawData(model_id);
  if (!data) return;
  const RenderCompanion* companion = RenderCompanionGet(model_id);
  ModelStateSet(*model);
  const DrawTypeRow& row = DrawTypeGet(model->VbType);
  const DrawEntry entry{-1, model_id, 0};
  const MaterialDrawCall call{renderer, entry, *model, companion, *data, &rules};
  if (row.part) {
    row.part(call);
  } else if (row.draw) {
    MaterialsEachDraw(call, row.draw);
  }
  ModelStateRestore();
}

void MaterialsEachDraw(const MaterialDrawCall& call, void (*draw)(const MaterialDrawCall& call)) {
  const int32_t materials = std::min(call.model.MaterialCount, int32_t(call.model.Materials.size()));
  for (int32_t m = 0; m < materials; ++m) {
    const DrawEntry entry{call.entry.object_id, call.entry.model_id, m};
    draw(MaterialDrawCall{call.renderer, entry, call.model, call.companion, call.data, call.part});
  }
}

}  // namespace KXL
