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
// shader frame never clears the back buffer itself. As HLSL_2D's passes do,
// it reads the picture clamped and writes every sample of each pixel it
// covers: the quad's top and left edges run through the centres of the first
// row and column, which read the picture at u or v 0 and would otherwise
// mix in its opposite edge, or keep half of a multisampled pixel as it was.
void PlainPictureDraw(IDirect3DTexture9* picture, const ScreenQuad& quad) {
  Device->SetTexture(0, picture);
  Device->SetRenderState(D3DRS_ZENABLE, FALSE);
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  Device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);
  Device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  Device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  ScreenQuadDraw(quad);
  Device->SetRenderState(D3DRS_ZENABLE, TRUE);
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  Device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
  Device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  Device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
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
