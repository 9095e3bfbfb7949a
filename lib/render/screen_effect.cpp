// The last step of the shader frame: target 5 onto the back buffer through
// the screen effect a program chose.
#include <d3dx9.h>

#include "core/display/device.h"
#include "kxlib/kx.h"
#include "render/effect_slots.h"
#include "render/shader_frame.h"

namespace KXL {
namespace {

// Grows by 0.001 with every screen effect drawn, whatever its kind.
float g_screen_time = 0;

// Without its effect the picture still reaches the screen, as it is: the
// shader frame never clears the back buffer itself.
void PlainPictureDraw(IDirect3DTexture9* picture, const ScreenQuad& quad) {
  Device->SetTexture(0, picture);
  Device->SetRenderState(D3DRS_ZENABLE, FALSE);
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  ScreenQuadDraw(quad);
  Device->SetRenderState(D3DRS_ZENABLE, TRUE);
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
}

}  // namespace

void ScreenEffectDraw() {
  EffectSlotLoad(kEffectHlsl2D, "HLSL_2D", true);
  ID3DXEffect* fx = EffectSlotGet(kEffectHlsl2D).effect;
  IDirect3DTexture9* picture = ShaderTargetsGet().texture[5];
  const ScreenQuad quad = ScreenEffectQuad(float(KX.WindowWidthGet()), float(KX.WindowHeightGet()));
  if (!fx) {
    PlainPictureDraw(picture, quad);
    return;
  }
  if (const char* technique = ScreenEffectTechnique(KX.ScreenEffectSettings.Kind)) fx->SetTechnique(technique);
  g_screen_time += 0.001f;
  fx->SetFloat("g_fTime", g_screen_time);
  fx->SetFloatArray("op", KX.ScreenEffectSettings.Op, 3);
  EffectRun(fx, [&] {
    Device->SetTexture(0, picture);
    ScreenQuadDraw(quad);
  });
}

}  // namespace KXL
