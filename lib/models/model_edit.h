// Operations that change a model as a whole: copying its data into another
// record, copying one material with its sub-mesh, welding equal vertices,
// the two option setters and the per-frame UV scroll, declared for programs
// in kxlib/model.h. Platform-free; this header adds the id-taking forms
// behind KX.ModelCopy and KX.ModelMaterialCopy, which are handed the model
// store's look-up.
#pragma once

#include <cstdint>

#include "kxlib/model.h"
#include "models/model_records.h"

namespace KXL {

// How the id-taking forms find a model: the model of an id, or null.
using ModelLookup = ModelData* (*)(int32_t id);

// ModelDataCopy between the models of two ids. False when either id is
// outside 0..255 (negative ones included) or `src` has no model; true,
// copying nothing, when `dst` has none.
bool ModelCopyById(ModelLookup get, int32_t src, int32_t dst, bool reallocate);
// ModelMaterialCopy between the models of two ids; false when either id is
// outside 0..255, either model is missing or a material index is outside its
// model.
bool ModelMaterialCopyById(ModelLookup get, int32_t src, int32_t src_material, int32_t dst,
                           int32_t dst_material);

}  // namespace KXL
