/*
 * Draws the models' outline hulls: each model with ImmediateDraw 1 that is visible, ready and has
 * a drawable object is drawn under that object's world matrix with lighting off. For each
 * material, OutlineGather fills the shared DrawScratch and hands each full scratch, and the rest,
 * to OutlineFlush, which draws them as an unindexed triangle list. The material's DrawMode reaches
 * the flush through a FillModeOnce passed as context.
 */
#include "render/model_immediate.h"

#include <d3d9.h>

#include <algorithm>

#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_store.h"
#include "models/objects.h"
#include "render/draw_buffers_device.h"
#include "render/immediate_draw.h"
#include "render/material_draw.h"
#include "render/material_gather.h"
#include "render/render_lists_device.h"

namespace KXL {
namespace {

void OutlineFlush(void* context, const WorldVertex* vertices, int32_t count) {
  static_cast<FillModeOnce*>(context)->Apply();
  Device->SetFVF(kWorldVertexFvf);
  // The gather hands over whole triangles only, so count / 3 is exact: 9 vertices give 3
  // primitives.
  Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(count / 3), vertices, sizeof(WorldVertex));
}

void ModelOutlineDraw(int32_t id, const ModelData& model, const Mat4& world, Renderer* renderer) {
  Device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
  Device->SetRenderState(D3DRS_LIGHTING, FALSE);
  OutlineSettings settings;
  const int32_t group = KX.ScreenLayoutGroup;
  // Layout groups 14..17 show the model at rest, so only an animated model outside them reads the
  // skinned arrays.
  settings.skinned = model.Animated != 0 && !(group >= 14 && group <= 17);
  settings.offset = model.NormalOffset * 0.05f;
  const RenderCompanion* companion = RenderCompanionGet(id);
  const int32_t capacity = DrawBatchCapacity();
  // Bounded by the array too, so a MaterialCount larger than Materials never indexes past it.
  const int32_t materials = std::min(model.MaterialCount, int32_t(model.Materials.size()));
  for (int32_t m = 0; m < materials; ++m) {
    const ModelMaterial& material = model.Materials[size_t(m)];
    if (material.DrawMode == 0) continue;
    ImmediateTextureSet(CompanionTexture(companion, material.TextureIndex));
    settings.material = m;
    FillModeOnce draw{material.DrawMode};
    // Adds the triangles gathered, mirror copies included.
    renderer->polygon_count += OutlineGather(model, settings, reinterpret_cast<WorldVertex*>(DrawScratch),
                                             capacity, OutlineFlush, &draw);
  }
}

}  // namespace

void ModelImmediateDraw() {
  if (!Device || !DrawScratch || LibCapacity <= 0) return;
  Renderer& renderer = RendererGet();
  ObjectTable& objects = SceneObjects();
  // Model k has the world matrix of object k; a model without that object,
  // or whose object or model is not drawn this frame, gets no outline
  // either.
  const int32_t models = std::min(ModelCount(), kModelIdMax);
  for (int32_t id = 0; id < models; ++id) {
    const ModelData* model = ModelGet(id);
    if (!model || model->ImmediateDraw != 1 || !model->Visible || !ModelReadyCheck(model)) continue;
    const ObjectMatrix* matrix = objects.MatrixGet(id);
    if (!matrix || !ObjectDrawableCheck(objects.Get(id))) continue;
    ModelOutlineDraw(id, *model, matrix->World, &renderer);
  }
  // Restored once after all models, since each ModelOutlineDraw turns lighting off and leaves it
  // so.
  Device->SetRenderState(D3DRS_LIGHTING, TRUE);
  Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

}  // namespace KXL
