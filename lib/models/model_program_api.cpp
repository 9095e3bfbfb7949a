// The model-record operations programs call that depend on the library's
// state: the draw-type choice follows the toon shading loaded at start-up.
#include "kxlib/model.h"
#include "models/model_hooks.h"
#include "models/model_records.h"

namespace KXL {

bool ModelVBTypeSet(ModelData* model, int32_t type) { return ModelVBTypeSet(model, type, ModelToonShading()); }

int32_t ModelFaceCountGet(const ModelData* model) { return model ? model->FaceCount : 0; }

}  // namespace KXL
