// Storing an import result into the model record: what every importer of the
// load road shares once its parser has read the file. Platform-free; the
// caller looks the model up, loads the textures named and logs.
#pragma once

#include <cstdint>

#include "models/import/import_model.h"
#include "models/model_records.h"

namespace KXL {

struct ImportStoreSteps {
  // ModelWeld (which merges equal positions, colours and uvs and computes
  // the normals) instead of ModelNormalCalc.
  bool Weld = false;
  // The auto-bind byte of every skin entry.
  uint8_t SkinAutoBind = 0;
};

// Copies `in` into `m`, which holds the values of a new model. FileName :=
// `path` (cut to 255 bytes) in any case; a Refused result stores nothing
// else. A Loaded one replaces the vertex arrays, faces, materials and
// textures; Skin, SkinnedPositions and SkinnedNormals get one zeroed entry
// per position; then the normals are computed (or the weld runs) and
// Rebuild is set.
// A format without normals (`in.Normals` empty) gets the computed vertex
// normals as its normals array, one per position, each corner pointing at
// its position's: it lights like a model whose file brought normals.
// Textures are named, not loaded.
void ImportStore(const ImportModel& in, const char* path, const ImportStoreSteps& steps, ModelData* m);

}  // namespace KXL
