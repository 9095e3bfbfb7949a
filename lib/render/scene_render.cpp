// One frame into the back buffer. The 3D passes, the 2D layers before the
// program's drawing, the screen text and the fade join here as they come.
#include "render/scene_render.h"

#include "core/display/device.h"
#include "core/media/media.h"
#include "render/overlay_2d.h"
#include "kxlib/hooks.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"

namespace KXL {

DWORD FrameClearFlags(bool stencil_wanted, D3DFORMAT depth_format) {
  DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
  if (stencil_wanted && StencilBits(depth_format) > 0) flags |= D3DCLEAR_STENCIL;
  return flags;
}

D3DCOLOR BackColorArgb() {
  return D3DCOLOR_ARGB(255, KX.BackColor[0] & 0xff, KX.BackColor[1] & 0xff, KX.BackColor[2] & 0xff);
}

void LibScene::SceneRender() {
  if (!Device) return;
  EnterCriticalSection(&KX.LibraryLock);
  if (MediaVideoPlaying()) {  // the media window shows the video instead
    LeaveCriticalSection(&KX.LibraryLock);
    return;
  }

  Device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);

  const D3DFORMAT depth = PresentParams.EnableAutoDepthStencil ? PresentParams.AutoDepthStencilFormat
                                                               : D3DFMT_UNKNOWN;
  DWORD flags = FrameClearFlags(KX.LibConfig.StencilOn != 0, depth);
  if (!PresentParams.EnableAutoDepthStencil) flags &= ~static_cast<DWORD>(D3DCLEAR_ZBUFFER);
  Device->Clear(0, nullptr, flags, BackColorArgb(), 1.0f, 0);

  if (SUCCEEDED(Device->BeginScene())) {
    KxbPolygonDraw();
    Obj2DrawAllLayer();
    MovieImagesDraw();
    EffectSpriteDraw();
    ParticlesDrawLayer();
    Device->SetTexture(0, nullptr);
    UserDraw();
    Device->EndScene();
  }
  LeaveCriticalSection(&KX.LibraryLock);
}

}  // namespace KXL
