// What the models ask of the layers above them (the renderer): the library's
// start-up fills the record. Until then every entry is null:
// toon shading reads as off, nothing above keeps draw data to release, and
// the pose update poses the models without building or skinning draw data.
#pragma once

#include <cstdint>

#include "models/model_animation.h"
#include "models/model_records.h"

namespace KXL {

struct ModelHooks {
  // True while the toon ramp is loaded: new models and the draw-type choice
  // store INDEX as ON.
  bool (*ToonShading)() = nullptr;
  // Frees what the layers above keep to draw model id (its model is being
  // freed).
  void (*DrawDataRelease)(int32_t id) = nullptr;
  // The pose update's calls for a ready model: the draw data rebuilt when the
  // model asks for it, then, for an animated model, the processor skinning
  // from its new bone matrices. The result is not used.
  bool (*BufferRebuild)(ModelData* model) = nullptr;
  bool (*SkinUpdate)(ModelData* model, const ModelPoseState& pose) = nullptr;
};

void ModelHooksSet(const ModelHooks& hooks);
const ModelHooks& ModelHooksGet();

// ModelHooks::ToonShading, false while it is not wired.
bool ModelToonShading();

}  // namespace KXL
