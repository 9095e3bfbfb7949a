#include "render/parts_draw.h"

#include <d3d9.h>

#include "core/display/device.h"
#include "kxlib/kx.h"
#include "models/model_store.h"
#include "models/parts_objects.h"
#include "render/draw_buffers_device.h"
#include "render/material_draw.h"
#include "render/scene_render.h"

namespace KXL {
namespace {

// The bone-effect time of the parts' drawing, apart from the placed objects'.
float g_part_bone_time = 0.0f;

// Model ids whose GROUP part the log has reported.
bool g_group_told[kModelTableMax] = {};
bool g_shader_told = false;

}  // namespace

void PartsObjectDraw() {
  const int32_t group = KX.ScreenLayoutGroup;
  if (!Device || (group >= 14 && group <= 18)) return;
  const PartsObjectTable& table = SceneParts();
  Renderer& renderer = RendererGet();
  for (int32_t s = 0; s < kPartsSlotMax; ++s) {
    const PartsObject* obj = table.Active(s);
    if (!obj) continue;
    Mat4 placement;
    KX.Mat_EulerSRT(&placement, obj->Position.x, obj->Position.y, obj->Position.z, obj->Rotation.x,
                    obj->Rotation.y, obj->Rotation.z, obj->Scale.x, obj->Scale.y, obj->Scale.z);
    const PartsRenderBlock& block = table.Blocks[s];
    // Part 0 is the root the others hang from; it has nothing to show.
    for (int32_t j = 1; j < obj->PartCount; ++j) {
      const int32_t model_id = table.ModelIds[s][j];
      // A model still loading is being written by the loader thread: it is
      // drawn from the pass that makes it ready on, as placed models are.
      if (!ModelReadyCheck(ModelGet(model_id)) || table.Flags[s][j] != 1) continue;
      Mat4 world;
      KX.Mat_Multiply(&world, block.Matrices[j], placement);
      Device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
      Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
      LightingSet(1);
      PartDraw(&renderer, model_id, PartDrawRules{block.Textures[j], &g_part_bone_time});
    }
  }
}

void PartsObjectShaderFrameNote() {
  if (g_shader_told) return;
  const PartsObjectTable& table = SceneParts();
  for (int32_t s = 0; s < kPartsSlotMax; ++s) {
    if (!table.Active(s)) continue;
    g_shader_told = true;
    KX.LogPrint(kPartsShaderLog);
    return;
  }
}

void GroupPartSkip(const MaterialDrawCall& call) {
  const int32_t id = call.entry.model_id;
  if (id < 0 || id >= kModelTableMax || g_group_told[id]) return;
  g_group_told[id] = true;
  KX.LogPrint(kGroupPartLog, id);
}

}  // namespace KXL
