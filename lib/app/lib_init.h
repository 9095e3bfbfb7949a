// What LibInit sets up besides the members of KX: the library's work buffers
// (the renderer's draw scratch among them), the default texture, and the
// helpers it derives the device-capability values with.
#pragma once

#include <d3d9.h>

#include <cstddef>
#include <cstdint>

#include "kxlib/math.h"
#include "core/system/lib_scene.h"

namespace KXL {

// Work buffers, sized from LibCapacity by LibInit and freed by the Scene
// destructor (WorkBuffersFree). Null before LibInit. The renderer's
// DrawScratch (render/material_draw.h) is one of them.
extern Vec3* MeshWorkVec3;   // LibCapacity entries
extern int32_t* MeshWorkInt;  // LibVertexMax entries
// Frees the work buffers and the Scene's AutoBindBuffer; safe to repeat.
void WorkBuffersFree();

// Loads the default texture "<DataFolder>\System\tex_null.bmp" into
// Scene.NullTexture (logging when it does not load) and allocates the Scene's
// AutoBindBuffer. False only when that buffer cannot be allocated.
bool NullTextureLoad();
// Around a device made anew (the steps of their device resource): the
// default texture and the toon ramp (render/toon_ramp.h) let go of the old
// device, and load again from their files on the new one. The reload takes
// back only what the release let go; the default texture logs as
// NullTextureLoad does when it no longer loads, and a ramp that no longer
// loads turns toon shading off (ToonLoaded 0).
void DefaultTexturesRelease();
void DefaultTexturesReload(IDirect3DDevice9* device);
class DeviceResource;
DeviceResource& DefaultTexturesResource();

// The largest LibConfig capacity LibInit accepts: every buffer it sizes from
// the capacity (up to 240 bytes an entry) must fit in 32 bits.
constexpr int32_t kCapacityMax = 0x7fffffff / 240;

// Device class from the capabilities: 0 without vertex blend matrices,
// otherwise 1, raised to 3, 5, 6 or 8 by the vertex shader version reaching
// 1.0, 2.0, 3.0 or 4.0. `antialias` := 1 (the default wish for multisampling)
// from class 3 on, else 0.
int16_t GpuClassFromCaps(DWORD max_vertex_blend_matrices, DWORD vertex_shader_version,
                         uint8_t* antialias);
// 0 below 1.0, then 1, 2, 3 for 1.x, 2.x, 3.x and 4 for 4.0 or later (vertex
// or pixel shader version as the capabilities give it).
int16_t ShaderVersionClass(DWORD version);
// The executable's folder: `path` cut at its last backslash, where a
// backslash as the first character does not count and a path without one
// stays whole. Trail bytes of double-byte characters are never taken for a
// backslash. False when the folder does not fit `out_size` bytes.
bool ExeFolderFromPath(const char* path, char* out, size_t out_size);

}  // namespace KXL
