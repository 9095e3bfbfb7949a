// The Direct3D side of the draw buffers: each model's per-material vertex and
// index buffers in its render companion, the processor-side records in the
// renderer's tables, the rebuild of a model whose draw type changed, and the
// per-pass processor skinning that writes into them. Main thread, outside the
// LibraryLock (the pose update).
//
// Buffers are write-only in the managed pool, so they outlive a device reset;
// a new device (the old one released) needs them made again:
// DrawBuffersDeviceRelease drops them all and DrawBuffersDeviceRestore marks
// every model for a rebuild at the next pose update.
#pragma once

#include <cstdint>

#include "render/model_skin.h"
#include "render/render_lists.h"

namespace KXL {

// The library's one renderer: lists, pass flags and per-model records.
Renderer& RendererGet();

// Builders by model id; nothing for an id without a model, companion or
// table entry. A buffer that cannot be made or locked leaves its material
// with no buffer and a count of 0: nothing is drawn of it.
bool CpuBuffersBuild(int32_t id);
void OnBuffersBuild(int32_t id);
void IndexBuffersBuild(int32_t id);
void GroupBuffersBuild(int32_t id);
void HlslBuffersBuild(int32_t id);
// False, after logging "Displacement用Tex == NULL", when material 0's
// displacement texture is missing; also false when no model slot is left
// for the copy.
bool DisplacedCopyBuild(int32_t id);
bool SharedIndexArraysBuild(int32_t id);

// Releases of the per-model records (the companion's buffers go with the
// companion or the next build).
void CpuBuffersRelease(int32_t id);
void IndexBuffersRelease(int32_t id);
void SharedIndexArraysRelease(int32_t id);
void DisplacedCopyRelease(int32_t id);
void GroupBuffersRelease(int32_t id);

// When the model's Rebuild is set: the releases, the GROUP/HLSL fall-back to
// INDEX for files before 2009000, then the builder of its type (OFF when that
// builder fails). False for a null or unloaded model or a missing companion.
bool ModelBufferRebuild(int32_t id);

// Processor skinning of model id from its companion's bone matrices into
// what its type draws from. False for a null model, a missing companion or a
// model that is not animated.
bool ModelSkinUpdate(int32_t id);
// The same with the bones given (pose matrix and bind position per bone).
bool ModelSkinUpdate(int32_t id, const SkinBone* bones, int32_t count);

// A new device: every companion buffer released (before the old device
// goes), then every model marked for rebuild (after the new one exists).
void DrawBuffersDeviceRelease();
void DrawBuffersDeviceRestore();

}  // namespace KXL
