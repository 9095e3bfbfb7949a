// One frame into the back buffer, under the library lock: culling, camera and
// light, clear, viewport, the fixed-function passes (or the shader path), the
// overlay, the end of the scene. The fixed-function frame is a list of named
// steps, each in a file of its own; a step that is not built yet draws
// nothing.
#include "render/scene_render.h"

#include <d3dx9.h>

#include "core/display/device.h"
#include "core/media/media.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/objects.h"
#include "render/draw_buffers_device.h"
#include "render/draw_rules.h"
#include "render/effect_slots.h"
#include "render/immediate_draw.h"
#include "render/model_immediate.h"
#include "render/overlay.h"
#include "render/parts_draw.h"
#include "render/render_hooks.h"
#include "render/render_lists_device.h"
#include "render/shader_frame.h"
#include "render/shadows.h"
#include "render/toon_ramp.h"

namespace KXL {

namespace {

// Decides, for this frame only, which objects the drawing passes skip: while
// a movie plays only its own objects show, and an object that asked for it is
// dropped once its position lies well off the screen.
void ObjectsCull(ObjectTable* objects) {
  const auto movie_playing = RenderHooksGet().MoviePlaying;
  const bool movie = movie_playing && movie_playing();
  const int32_t width = KX.WindowWidthGet();
  const int32_t height = KX.WindowHeightGet();
  for (int32_t id = 0; id < objects->Count(); ++id) {
    OBJECT* object = objects->Get(id);
    object->HiddenThisFrame = movie && object->MovieMember == 0 ? 1 : 0;
    if (!object->ScreenCull || object->HiddenThisFrame) continue;
    const Vec3 p = object->Position;
    Vec3 at;
    KX.ScreenPosGet(&at, p.x, p.y, p.z);
    if (ScreenCullOutside(at, width)) {
      object->HiddenThisFrame = 1;
      continue;
    }
    Vec3 above;
    KX.ScreenPosGet(&above, p.x, p.y + 5.0f, p.z);
    if (ScreenCullBelow(above, height)) object->HiddenThisFrame = 1;
  }
}

bool g_frame_running = false;

// Holds the library lock and marks the frame as running for its whole scope.
class FrameScope {
 public:
  FrameScope() {
    EnterCriticalSection(&KX.LibraryLock);
    g_frame_running = true;
  }
  ~FrameScope() {
    g_frame_running = false;
    LeaveCriticalSection(&KX.LibraryLock);
  }
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;
};

void FrameMaterialSet() {
  D3DMATERIAL9 material;
  MaterialInit(&material, 1, 1, 1, 1);
  material.Power = 20.0f;
  Device->SetMaterial(&material);
}

void FrameLightSet() {
  D3DLIGHT9 light;
  LightParamInit(&light, D3DLIGHT_POINT, Light.Position[0], Light.Position[1], Light.Position[2]);
  light.Diffuse = D3DCOLORVALUE{Light.Color[0], Light.Color[1], Light.Color[2], 0.0f};
  light.Specular = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
  light.Ambient = D3DCOLORVALUE{KX.Ambient[0], KX.Ambient[1], KX.Ambient[2], 0.0f};
  light.Direction = D3DVECTOR{1.0f, -1.0f, 1.0f};
  light.Range = 65000.0f;
  light.Falloff = 0.0f;
  light.Attenuation0 = 1.0f;
  light.Attenuation1 = 0.0f;
  light.Attenuation2 = 0.0f;
  light.Theta = 0.0f;
  light.Phi = 0.0f;
  Device->SetLight(1, &light);
  Device->LightEnable(1, TRUE);
}

void FrameClear(DWORD flags) {
  Device->Clear(0, nullptr, flags, BackColorArgb(), 1.0f, 0);
}

DWORD ClearFlags() {
  const D3DFORMAT depth = PresentParams.EnableAutoDepthStencil ? PresentParams.AutoDepthStencilFormat
                                                               : D3DFMT_UNKNOWN;
  DWORD flags = FrameClearFlags(KX.LibConfig.StencilOn != 0, depth);
  if (!PresentParams.EnableAutoDepthStencil) flags &= ~static_cast<DWORD>(D3DCLEAR_ZBUFFER);
  return flags;
}

bool LayoutKindSetsViewport() {
  return KX.ScreenLayoutKind == 20 || KX.ScreenLayoutKind == 23 || KX.ScreenLayoutKind == 24;
}

void LayoutViewportApply() {
  const int32_t group = KX.ScreenLayoutGroup;
  const bool group_ok = group >= 0 && group < kScreenLayoutGroups;
  const ScreenLayoutEntry none = {};
  const ScreenLayoutEntry& entry = group_ok ? KX.ScreenLayout[group][0] : none;
  LayoutViewport v;
  if (!LayoutViewportGet(KX.ScreenLayoutKind, KX.WindowWidthGet(), KX.WindowHeightGet(),
                         KX.ScreenWidth, KX.ScreenHeight, entry.PanX, entry.PanY, &v))
    return;
  D3DVIEWPORT9 vp = {static_cast<DWORD>(v.X), static_cast<DWORD>(v.Y), static_cast<DWORD>(v.Width),
                     static_cast<DWORD>(v.Height), 0.0f, 1.0f};
  Device->SetViewport(&vp);
}

void FullViewportRestore() {
  if (!LayoutKindSetsViewport()) return;
  D3DVIEWPORT9 vp = {0, 0, static_cast<DWORD>(KX.WindowWidthGet()),
                     static_cast<DWORD>(KX.WindowHeightGet()), 0.0f, 1.0f};
  Device->SetViewport(&vp);
}

// The fixed-function passes; false when the scene could not begin.
bool FixedFrameRender() {
  if (ToonLoaded) ToonShadeSetup();
  if (FAILED(Device->BeginScene())) return false;
  KX.RenderStateDefaultSet();
  if (!KX.AnimationStop) {
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    PartsObjectDraw();
    RenderListDraw(&SceneObjects());
    BlobShadowDraw();
    PlanarShadowDraw();
    ShadowVolumeRender();
    ModelImmediateDraw();
  }
  FrameDrawStateReset();
  FullViewportRestore();
  if (ToonLoaded) Device->SetTexture(1, nullptr);
  return true;
}

// The shader path; false when the scene could not begin.
bool ShaderPathRender() {
  if (FAILED(Device->BeginScene())) return false;
  if (KX.AnimationStop) {
    FrameClear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
  } else {
    // The scene's depth lies in the shader targets. What UserDraw draws in
    // 3D meets a depth buffer cleared for this frame, not an earlier frame's.
    const DWORD depth = ClearFlags() & ~DWORD(D3DCLEAR_TARGET);
    if (depth) FrameClear(depth);
    ShaderFrameRender();
    ShadowsInShaderMode();
    PartsObjectShaderFrameNote();
    FrameDrawStateReset();
  }
  FullViewportRestore();
  return true;
}

}  // namespace

DWORD FrameClearFlags(bool stencil_wanted, D3DFORMAT depth_format) {
  DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
  if (stencil_wanted && StencilBits(depth_format) > 0) flags |= D3DCLEAR_STENCIL;
  return flags;
}

D3DCOLOR BackColorArgb() {
  return D3DCOLOR_ARGB(255, KX.BackColor[0] & 0xff, KX.BackColor[1] & 0xff, KX.BackColor[2] & 0xff);
}

bool SceneRenderActive() { return g_frame_running; }

void MaterialInit(D3DMATERIAL9* material, float r, float g, float b, float a) {
  *material = D3DMATERIAL9{};
  material->Diffuse = D3DCOLORVALUE{r, g, b, a};
  material->Ambient = D3DCOLORVALUE{r, g, b, a};
}

void LightParamInit(D3DLIGHT9* light, D3DLIGHTTYPE type, float x, float y, float z) {
  *light = D3DLIGHT9{};
  light->Type = type;
  light->Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
  light->Position = D3DVECTOR{x, y, z};
  D3DXVECTOR3 direction(x, y, z);
  D3DXVec3Normalize(&direction, &direction);
  light->Direction = direction;
  light->Range = 1000.0f;
}

void FrameDrawStateReset() {
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  Device->SetTransform(D3DTS_WORLD, &identity);
  KX.WorldMatrixSet(0, 0, 0, 0, 0, 0, 1, 1, 1);
  ImmediateTextureSet(nullptr);
}

void LightingSet(int32_t on) {
  if (Device) Device->SetRenderState(D3DRS_LIGHTING, static_cast<DWORD>(on & 0xff));
}

void SceneRender() {
  // A message box inside the frame (an effect that fails to load) pumps
  // messages; a repaint then must not clear and draw into the open scene.
  if (!Device || g_frame_running) return;
  FrameScope frame;
  ImmediateDiscard();
  bool shader = KX.LibConfig.ShaderMode != 0;
  if (shader && !ShaderTargetsMade) {
    ShaderTargetsMade = 1;
    ShaderTargetsCreate();
  }
  // A device without a shadow-map format switches the shader path off; this
  // frame is already the fixed-function one, so it is cleared and drawn.
  if (shader && !ShaderFrameUsable()) shader = false;
  if (MediaVideoPlaying()) return;  // the media window shows the video instead

  Renderer& renderer = RendererGet();
  renderer.object_count = 0;
  renderer.polygon_count = 0;
  ObjectsCull(&SceneObjects());
  RenderListBuild(&SceneObjects());

  Device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  FrameMaterialSet();
  FrameLightSet();
  if (!shader) FrameClear(ClearFlags());
  LayoutViewportApply();

  if (!(shader ? ShaderPathRender() : FixedFrameRender())) return;
  OverlayDraw();
  Device->EndScene();
}

}  // namespace KXL
