// Drawing one material of one placed model: the per-material device state
// (fill mode, lighting), then the draw of the model's VB_TYPE (its row of the
// draw-type table: for most types the buffer path, which sets the alpha
// test, texture, toon stage and specular, draws the type's geometry and the
// model's point and line faces), and the fill mode and stage-0 texture put
// back. The library's renderer draws every render-list entry through it, and
// the multi-part objects draw each part's whole model through the same rows.
//
// Main thread, inside the scene frame under the LibraryLock; the world
// transform is the caller's.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstddef>
#include <cstdint>

#include "kxlib/draw.h"
#include "models/model_records.h"
#include "models/model_store.h"
#include "render/draw_types.h"
#include "render/render_lists.h"
#include "render/triangle_out.h"

namespace KXL {

// The draw scratch of the materials drawn from the model arrays: LibCapacity
// x 240 bytes (six WorldVertex a face), allocated by LibInit with the other
// work buffers and freed with them. Null before LibInit.
extern uint8_t* DrawScratch;
constexpr size_t kDrawScratchBytesPerCapacity = 240;
// The WorldVertex records the draw scratch holds; 0 while it does not exist.
int32_t DrawScratchCapacity();
// The vertices of the draw scratch one draw call fills (kDrawBatchVertices,
// or the whole scratch when it is smaller): every path that gathers
// triangles into the scratch (the materials drawn from the model arrays,
// curved or not, the planar shadows, the outlines) hands them on when this
// many are gathered, not when the scratch is full. 0 while it does not
// exist.
int32_t DrawBatchCapacity();
// Draws `count` vertices (whole triangles) of the scratch as a triangle list
// of vertex format 0x1D2 (a GatherFlush).
void ScratchTrianglesDraw(void* context, const WorldVertex* vertices, int32_t count);

// Draws the material `entry.material` of model `entry.model_id` for object
// `entry.object_id`, adding what it draws to the renderer's polygon counter.
// Nothing at all for a missing model, one not visible or one without faces.
void MaterialDraw(Renderer* renderer, const DrawEntry& entry);

// Draws a part of a multi-part object: model `model_id` under the caller's
// world transform, in the same state as MaterialDraw, with `rules`: every
// material in turn through its type's `draw`, or the whole model at once
// through the type's `part` column. Nothing for a missing model, one not
// visible or one without faces.
void PartDraw(Renderer* renderer, int32_t model_id, const PartDrawRules& rules);

// Draws every material of the call's model in turn through `draw`, with the
// call's object, model and rules.
void MaterialsEachDraw(const MaterialDrawCall& call, void (*draw)(const MaterialDrawCall& call));

// Texture t for what the call draws: the companion's texture t, or for a
// part entry t of its texture table; null for an index outside either or an
// entry without a texture.
IDirect3DTexture9* DrawCallTexture(const MaterialDrawCall& call, int32_t t);

// The `draw` column of the buffer-path types: OFF and DISPLACEMENT from the
// model arrays (the displaced copy's) through the draw scratch (a curved
// material, DrawMode 5, as its PN patches at the model's Subdivision level,
// or flat while the tables are not built), CPU and
// INDEXUP from processor memory, ON, INDEX and GROUP from the material
// buffers.
void OffMaterialDraw(const MaterialDrawCall& call);
void CpuMaterialDraw(const MaterialDrawCall& call);
void OnMaterialDraw(const MaterialDrawCall& call);
void IndexMaterialDraw(const MaterialDrawCall& call);
void GroupMaterialDraw(const MaterialDrawCall& call);
void DisplacementMaterialDraw(const MaterialDrawCall& call);
void IndexUpMaterialDraw(const MaterialDrawCall& call);
// OFF's draw without the material's alpha test, for a type whose own
// drawing has none.
void OffUntestedMaterialDraw(const MaterialDrawCall& call);

// Whether the renderer's current pass draws `material`: the normal pass a
// material with a DrawMode, the glow pass a glowing one. The test of the
// buffer path, and of the types drawn as OFF in the shader frame's passes
// that write other values than the shaded colour (colour_pass 0).
bool MaterialInPass(const Renderer& renderer, const ModelMaterial& material);

// A material's fill mode (FillModeSet of its DrawMode), given to the device
// with the first vertices drawn of it: a material that draws nothing leaves
// the device as it was.
struct FillModeOnce {
  int32_t draw_mode;
  bool applied = false;
  void Apply();
};

// Texture t of the companion; null for a null companion or an index outside
// its textures.
IDirect3DTexture9* CompanionTexture(const RenderCompanion* companion, int32_t t);

// The alpha test of material m around its drawing: on with the material's
// reference when its AlphaTest byte is set, otherwise off; Clear turns it
// off again only for a material that set it. Nothing for a material outside
// the model. Inside a pass of the shader frame (AlphaCutEffectSet) the
// fixed-function test stays off and the pass's pixel shader cuts instead:
// Set gives the effect's "AlphaCut" the material's reference (the low 8
// bits, which are all the fixed function compares, as a fraction of 255
// less half a step) or -1 without a test, Clear gives it -1 again.
void AlphaTestSet(const ModelData* model, int16_t m);
void AlphaTestClear(const ModelData* model, int16_t m);

// The effect whose pass the materials are drawn in from now on, its pixel
// shaders cutting alpha-tested materials themselves; null (the start) for
// the fixed-function alpha test. The passes of the shader frame write other
// values than the material's alpha into their targets' alpha (the blur
// factor, the light's depth), so a fixed-function test there would compare
// the wrong value.
void AlphaCutEffectSet(ID3DXEffect* effect);

}  // namespace KXL
