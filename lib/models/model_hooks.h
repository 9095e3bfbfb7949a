// What the models ask of the layers above them (the renderer): the app layer
// fills the record at start-up (LibWire). Until then every entry is null:
// toon shading reads as off, nothing above keeps draw data to release, and
// the pose update poses the models without building or skinning draw data.
#pragma once

#include <cstdint>

namespace KXL {

struct ModelHooks {
  // True while the toon ramp is loaded: new models and the draw-type choice
  // store INDEX as ON.
  bool (*ToonShading)() = nullptr;
};

void ModelHooksSet(const ModelHooks& hooks);
const ModelHooks& ModelHooksGet();

// ModelHooks::ToonShading, false while it is not wired.
bool ModelToonShading();

}  // namespace KXL
