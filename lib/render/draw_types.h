// The draw types (VB_TYPE 0..9), one row each: how a model of the type gets
// its draw data, follows its bones, draws a material and lets its draw data
// go, and how a part of a multi-part object of the type is drawn. A column is
// null where the type has none. Curved triangles are no type
// of their own: they are material fill mode 5 of the types that draw from the
// model arrays. Main thread.
#pragma once

#include <cstdint>

#include "models/model_records.h"
#include "models/model_store.h"
#include "render/draw_buffers.h"
#include "render/model_skin.h"
#include "render/render_lists.h"

namespace KXL {

// What sets a part of a multi-part object apart from a placed object's
// model: its textures come from a table of its own, and what it draws is
// not counted by the types drawn from buffers the device or processor memory
// already holds (CPU, ON, INDEX, INDEXUP, HLSL); no texture scroll, no
// highlight of id 252 and no scene-effect texture; the bone effect runs on a
// time of its own and without the light and scroll parameters.
struct PartDrawRules {
  // Texture-table ids by a material's TextureIndex (kPartsTextureMax of
  // them), -1 for none.
  const int32_t* textures;
  // Grows by 0.01 with every part material the bone effect draws.
  float* bone_time;
};

// Everything one material's drawing works with, resolved once: the model of
// the entry, the companion whose textures it shows, and the model's draw
// data; for a part, the rules that set it apart (null for a placed object).
struct MaterialDrawCall {
  Renderer* renderer;
  const DrawEntry& entry;
  const ModelData& model;
  const RenderCompanion* companion;
  const ModelDrawData& data;
  const PartDrawRules* part = nullptr;
};

struct DrawTypeRow {
  // Builds the draw data of a model being rebuilt; false sends it to OFF.
  bool (*build)(const ModelData& model, const RenderCompanion& companion, ModelDrawData* data);
  // The processor skinning after each pose update.
  SkinStep skin;
  // Draws one material, inside the state the material drawing sets around
  // it (fill mode, lighting; fill mode and stage 0 put back after).
  void (*draw)(const MaterialDrawCall& call);
  // Frees the processor-side records the build made (before every rebuild
  // and with the model).
  void (*release)(ModelDrawData* data);
  // Draws a part's whole model at once (the call's material is 0); null: the
  // part's materials are drawn one by one through `draw`.
  void (*part)(const MaterialDrawCall& call);
};

constexpr int32_t kDrawTypeCount = 10;

// The row of `type`; a type outside 0..9 gets a row with every column null.
const DrawTypeRow& DrawTypeGet(int32_t type);

}  // namespace KXL
