// The Direct3D side of the draw data: the renderer and the models' draw data
// it holds, the builders and releases of each draw type (the `build` and
// `release` columns of the draw-type table, lib/render/draw_types.h), the
// rebuild of a model whose draw type changed, and the per-pass processor
// skinning that writes into the buffers. Main thread, outside the
// LibraryLock (the pose update).
//
// Buffers are write-only in the managed pool, so they outlive a device reset;
// a new device (the old one released) needs them made again:
// DrawBuffersDeviceRelease drops them all and DrawBuffersDeviceRestore marks
// every model for a rebuild at the next pose update.
#pragma once

#include <cstdint>

#include "models/model_animation.h"
#include "models/model_store.h"
#include "render/model_skin.h"
#include "render/render_lists.h"

namespace KXL {

// The library's one renderer: lists, pass flags and the models' draw data.
Renderer& RendererGet();
// The draw data of model id in the library's renderer; null outside its
// table.
ModelDrawData* ModelDrawDataGet(int32_t id);

// Builders by draw type, from the model (and the textures of its companion).
// A buffer that cannot be made or locked leaves its material with no buffer
// and a count of 0: nothing is drawn of it. False sends the model to OFF.
bool CpuDrawDataBuild(const ModelData& model, const RenderCompanion& companion, ModelDrawData* data);
bool OnDrawDataBuild(const ModelData& model, const RenderCompanion& companion, ModelDrawData* data);
bool IndexDrawDataBuild(const ModelData& model, const RenderCompanion& companion, ModelDrawData* data);
bool GroupDrawDataBuild(const ModelData& model, const RenderCompanion& companion, ModelDrawData* data);
bool HlslDrawDataBuild(const ModelData& model, const RenderCompanion& companion, ModelDrawData* data);
// False, after logging "Displacement用Tex == NULL", when material 0's
// displacement texture is missing; also false when no model slot is left
// for the copy.
bool DisplacementDrawDataBuild(const ModelData& model, const RenderCompanion& companion, ModelDrawData* data);
bool IndexUpDrawDataBuild(const ModelData& model, const RenderCompanion& companion, ModelDrawData* data);

// Releases of the processor-side records by draw type (the material buffers
// are replaced by the next build or released with the model).
void CpuDrawDataRelease(ModelDrawData* data);
void IndexDrawDataRelease(ModelDrawData* data);
void IndexUpDrawDataRelease(ModelDrawData* data);
// The displaced copy is marked for the next purge.
void DisplacementDrawDataRelease(ModelDrawData* data);

// Everything model id's draw data holds: every draw type's records and the
// material buffers (the model store's release hook).
void ModelDrawDataRelease(int32_t id);

// When the model's Rebuild is set: every draw type's records released, the
// GROUP/HLSL fall-back to INDEX for files before 2009000, then the builder of
// its type (OFF when that builder fails). False for a null or unloaded model
// or one without a companion.
bool ModelBufferRebuild(ModelData* model);

// Processor skinning of the model from the bone matrices of `pose` into what
// its type draws from. False for a null model or one that is not animated.
bool ModelSkinUpdate(ModelData* model, const ModelPoseState& pose);
// The same with the bones given (pose matrix and bind position per bone).
bool ModelSkinUpdate(ModelData* model, const SkinBone* bones, int32_t count);

// A new device: every material buffer released (before the old device
// goes), then every model marked for rebuild (after the new one exists).
void DrawBuffersDeviceRelease();
void DrawBuffersDeviceRestore();
// The device resource that does both.
class DeviceResource;
DeviceResource& DrawBuffersResource();

}  // namespace KXL
