// Operations that change a model as a whole: copying its data into another
// record, copying one material with its sub-mesh, welding equal vertices,
// the two option setters and the per-frame UV scroll. Platform-free; the
// id-taking forms (ModelCopy and the material copy by model id) look the
// records up in the model store and forward here.
#pragma once

#include <cstdint>

#include "models/model_records.h"

namespace KXL {

// Copies `src`'s data into `dst`: names, vertex arrays with skin, faces,
// textures, the pair after the texture count, materials (ModelMaterialCopy
// each, growing dst's array), colour scale, motions and the bones in use with
// their key lists, then the state of animation and drawing (VbType stored
// as is, without Rebuild). Not copied: Id, the state bytes, Rebuild,
// Subdivision, sounds, the model options, the shadow settings and the
// shadow-volume buffers. With `reallocate` each vertex array is made anew
// with one spare entry; without it the data goes into dst's arrays in place,
// which grow when they are too short. Nothing for a null or identical record.
void ModelDataCopy(const ModelData* src, ModelData* dst, bool reallocate);

// Copies material `src_material` of `src` over material `dst_material` of
// `dst`: every field and the sub-mesh's arrays. False for a null model or a
// material index outside its model's materials.
bool ModelMaterialCopy(const ModelData* src, int32_t src_material, ModelData* dst,
                       int32_t dst_material);

// Shares equal values: positions (with their skin), colours and texture
// coordinates equal in every component (exact float equality, so values one
// bit apart stay apart and a NaN is never merged) become one entry each, in
// the order the faces first use them; the corners point to the kept entries,
// their normal indices unchanged; then ModelNormalCalc. False for a null
// model.
bool ModelWeld(ModelData* model);

// `Lighting` := on; false for a null model.
bool ModelLightingSet(ModelData* model, uint8_t on);
// `NormalRecalc` := on; false for a null model.
bool ModelNormalRecalcSet(ModelData* model, uint8_t on);

// One frame of texture scroll: every material whose UvScroll is exactly 1
// adds its speeds x 0.001 to its offsets, in double precision, unwrapped.
void ModelUvScroll(ModelData* model);

}  // namespace KXL
