// The frame render (LibScene::SceneRender, declared in kxlib/kx.h) and the
// values it derives from the library's state.
#pragma once

#include <windows.h>
#include <d3d9.h>

namespace KXL {

// Clear flags of the fixed-function frame: target and z-buffer, plus the
// stencil buffer when the stencil-shadow flag asks for it and the depth
// format really has stencil bits (clearing a stencil that does not exist
// fails the whole clear).
DWORD FrameClearFlags(bool stencil_wanted, D3DFORMAT depth_format);

// Opaque ARGB clear colour from KX.BackColor (low 8 bits of each channel).
D3DCOLOR BackColorArgb();

}  // namespace KXL
