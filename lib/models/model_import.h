// The load road's readers of the foreign model formats: each fills the
// reserved model `id` from the file the road hands it (ModelReaderFn), by
// its parser's result and the storing step (import_store.h), loads the
// textures named and logs the one line a parser may have for the file. They
// run on the loader thread; the road ignores their results and runs its
// post-steps in any case.
#pragma once

#include <cstdint>

#include "models/model_loader.h"

namespace KXL {

// rok: the model as read; true when the file followed the format. Then a
// frame-timer reset.
bool RokLoad(int32_t id, const ModelFile& file);
// mx: the slot first holds a new model again (its Folder and Path at their
// new-model values); the model as read, welded; each named texture is loaded
// into the program's texture table through TextureIdTable entries 1, 2, ...
// as well as into the model. Always true for an existing model.
bool MxLoad(int32_t id, const ModelFile& file);
// Metasequoia: the model as read with its textures; true unless refused.
bool MqoLoad(int32_t id, const ModelFile& file);
// LightWave: the model as read, ColorScale 255; true unless refused.
bool LwoLoad(int32_t id, const ModelFile& file);
// DXF: the model as read; true unless refused. Then a frame-timer reset.
bool DxfLoad(int32_t id, const ModelFile& file);
// X: the mesh as the X loader reads it on the library's device, with its
// textures; ColorScale 255 and 16 identity keys in motion 0 of every bone in
// use. A file the X loader refuses leaves the model untouched (false); one
// whose face attributes cannot be read keeps its materials and textures
// without geometry (false).
bool XLoad(int32_t id, const ModelFile& file);

}  // namespace KXL
