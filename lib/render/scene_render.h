// The frame render, the values it derives from the library's state, and the
// small material and light helpers used around it.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

namespace KXL {

// Draws one frame into the back buffer under the LibraryLock; the caller
// presents. Main thread, with the device created.
void SceneRender();

// Clear flags of the fixed-function frame: target and z-buffer, plus the
// stencil buffer when the stencil-shadow flag asks for it and the depth
// format really has stencil bits (clearing a stencil that does not exist
// fails the whole clear).
DWORD FrameClearFlags(bool stencil_wanted, D3DFORMAT depth_format);

// Opaque ARGB clear colour from KX.BackColor (low 8 bits of each channel).
D3DCOLOR BackColorArgb();

// True while SceneRender runs. A message box raised inside the frame pumps
// messages, and a repaint must not start a second frame inside the first.
bool SceneRenderActive();

// The world transform back to identity (the device's and WorldMatrixSet's)
// and no stage-0 texture: how the 3D passes leave the frame to what follows.
void FrameDrawStateReset();

// Clears `material` and sets its diffuse and ambient to (r, g, b, a).
void MaterialInit(D3DMATERIAL9* material, float r, float g, float b, float a);
// Clears `light`, then: the type, diffuse (1, 1, 1, 0), position (x, y, z),
// direction (x, y, z) normalised, range 1000.
void LightParamInit(D3DLIGHT9* light, D3DLIGHTTYPE type, float x, float y, float z);
// D3DRS_LIGHTING := the low byte of `on`.
void LightingSet(int32_t on);

}  // namespace KXL
