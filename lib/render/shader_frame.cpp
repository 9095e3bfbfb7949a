#include "render/shader_frame.h"

#include <d3dx9.h>

#include <algorithm>
#include <cstdio>

#include "core/display/device.h"
#include "core/system/com_release.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_store.h"
#include "models/objects.h"
#include "render/draw_buffers_device.h"
#include "render/effect_slots.h"
#include "render/material_draw.h"
#include "render/scene_render.h"

namespace KXL {
namespace {

constexpr D3DCOLOR kOpaqueBlack = D3DCOLOR_ARGB(255, 0, 0, 0);
constexpr DWORD kTargetAndDepth = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;

// Grows by 0.01 with every RenderHLSL_3D.
float g_scene_time = 0;

// The shadow map's values of this frame, given to the bump effects while the
// scene pass draws.
constexpr float kShadowMargin = 0.001f;
SceneShadow g_scene_shadow = {};
bool g_scene_pass = false;

D3DXMATRIX Identity() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

D3DXMATRIX WorldOf(int32_t object_id) {
  const ObjectMatrix* matrix = SceneObjects().MatrixGet(object_id);
  if (!matrix) return Identity();
  return D3DXMATRIX(&matrix->World.m[0][0]);
}

// The device's render target and depth surface while the passes draw
// elsewhere; put back, and their references released, at the end of scope.
class KeptTargets {
 public:
  KeptTargets() {
    if (FAILED(Device->GetRenderTarget(0, &colour_))) colour_ = nullptr;
    if (FAILED(Device->GetDepthStencilSurface(&depth_))) depth_ = nullptr;
  }
  ~KeptTargets() {
    if (colour_) Device->SetRenderTarget(0, colour_);
    Device->SetDepthStencilSurface(depth_);
    ComRelease(colour_);
    ComRelease(depth_);
  }
  KeptTargets(const KeptTargets&) = delete;
  KeptTargets& operator=(const KeptTargets&) = delete;

 private:
  IDirect3DSurface9* colour_ = nullptr;
  IDirect3DSurface9* depth_ = nullptr;
};

// Makes `colour` with `depth` the target of what follows and clears it by
// `flags` (the z-buffer only where there is one: a clear that names a
// missing depth buffer fails whole). False, with nothing changed, when the
// colour target was not made: the pass then draws nowhere rather than into
// the wrong surface.
bool TargetBegin(IDirect3DSurface9* colour, IDirect3DSurface9* depth, DWORD flags, D3DCOLOR clear) {
  if (!colour) return false;
  Device->SetRenderTarget(0, colour);
  Device->SetDepthStencilSurface(depth);
  if (!depth) flags &= ~DWORD(D3DCLEAR_ZBUFFER);
  if (flags) Device->Clear(0, nullptr, flags, clear, 1.0f, 0);
  return true;
}

// "World" identity; "WVProj" the camera's view x the device's projection;
// "Ambient".
void CameraParametersSet(ID3DXEffect* fx) {
  const D3DXMATRIX identity = Identity();
  fx->SetMatrix("World", &identity);
  const CameraData& c = Scene.Camera;
  const D3DXVECTOR3 eye(c.Eye), at(c.LookAt), up(c.Up);
  D3DXMATRIX view, projection;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  Device->GetTransform(D3DTS_PROJECTION, &projection);
  const D3DXMATRIX view_projection = identity * view * projection;
  fx->SetMatrix("WVProj", &view_projection);
  const D3DXVECTOR4 ambient(0.2f, 0.2f, 0.2f, 1.0f);
  fx->SetVector("Ambient", &ambient);
}

// "LightVProj": the light looks at 3D object 0 (the origin without one).
void LightParametersSet(ID3DXEffect* fx) {
  const OBJECT* first = SceneObjects().Get(0);
  const Vec3 at = first ? first->Position : Vec3{0, 0, 0};
  const Vec3 eye = ShadowLightEye(at);
  const D3DXVECTOR3 light_eye(eye.x, eye.y, eye.z), light_at(at.x, at.y, at.z), up(0, 1, 0);
  D3DXMATRIX view, projection;
  D3DXMatrixLookAtLH(&view, &light_eye, &light_at, &up);
  D3DXMatrixPerspectiveLH(&projection, 1, 1, 1, 1000);
  g_scene_shadow.light_view_projection = view * projection;
  fx->SetMatrix("LightVProj", &g_scene_shadow.light_view_projection);
}

// RenderHLSL_3D into a target that holds other values than the shaded
// colour (the light's depth, the blur factor, the glow), of the glowing
// materials alone when `glow_only`; the renderer's pass flags say so while
// it draws and are the scene's again after.
void ValuePassRender(ID3DXEffect* fx, bool glow_only) {
  Renderer& renderer = RendererGet();
  renderer.colour_pass = 0;
  renderer.normal_pass = glow_only ? 0 : 1;
  renderer.glow_pass = glow_only ? 1 : 0;
  RenderHLSL_3D(fx);
  renderer.colour_pass = 1;
  renderer.normal_pass = 1;
  renderer.glow_pass = 0;
}

void ShadowPass(ID3DXEffect* fx, const ShaderTargets& t) {
  if (!TargetBegin(t.shadow_surface, t.shadow_depth, kTargetAndDepth, kOpaqueBlack)) return;
  fx->SetTechnique("ShadowMapTexZ_Technique");
  g_scene_shadow.map = t.shadow_map;
  g_scene_shadow.colour = D3DXVECTOR4(Scene.ShadowColor);
  g_scene_shadow.margin = kShadowMargin;
  fx->SetTexture("ShadowTex", g_scene_shadow.map);
  fx->SetVector("LightColor", &g_scene_shadow.colour);
  fx->SetFloat("Margin", g_scene_shadow.margin);
  ValuePassRender(fx, false);
}

void ScenePass(ID3DXEffect* fx, const ShaderTargets& t) {
  if (!TargetBegin(t.surface[4], t.depth, kTargetAndDepth, BackColorArgb())) return;
  fx->SetTechnique("ShadowMapTechnique");
  g_scene_pass = true;
  RenderHLSL_3D(fx);
  g_scene_pass = false;
}

// The twin of the technique `effect` runs now that skins an HLSL model's
// vertices before placing them ("<name>_Bone"); null where the effect has
// none, and the model is then drawn in its rest shape.
D3DXHANDLE SkinningTechniqueOf(ID3DXEffect* effect) {
  D3DXHANDLE current = effect->GetCurrentTechnique();
  D3DXTECHNIQUE_DESC desc;
  if (!current || FAILED(effect->GetTechniqueDesc(current, &desc)) || !desc.Name) return nullptr;
  char name[128];
  std::snprintf(name, sizeof name, "%s_Bone", desc.Name);
  return effect->GetTechniqueByName(name);
}

// What the reflection pass reads of the scene while it draws into target 4:
// a copy of target 4 in target 1, which nothing else uses; white when the
// copy cannot be made.
IDirect3DBaseTexture9* SceneCopy(const ShaderTargets& t) {
  if (t.surface[4] && t.surface[1] &&
      SUCCEEDED(Device->StretchRect(t.surface[4], nullptr, t.surface[1], nullptr, D3DTEXF_NONE))) {
    return t.texture[1];
  }
  return t.blank;
}

// The reflective materials, which the render lists leave out in shader mode,
// on top of the scene: every visible object's ready model, whether the frame
// culled the object or not.
void ReflectionPass(ID3DXEffect* fx, const ShaderTargets& t) {
  fx->SetTechnique("ReflectionModokiTechnique");
  fx->SetTexture("Tex2", SceneCopy(t));
  const D3DXVECTOR4 white(1, 1, 1, 1);
  fx->SetVector("Diffuse", &white);
  if (!TargetBegin(t.surface[4], t.depth, 0, 0)) return;
  ObjectTable& objects = SceneObjects();
  for (int32_t i = 0; i < objects.Count(); ++i) {
    const OBJECT* object = objects.Get(i);
    const ModelData* model = object && object->Visible ? ModelGet(object->ModelId) : nullptr;
    // A model still loading is being filled by the loader thread.
    if (!ModelReadyCheck(model)) continue;
    const D3DXMATRIX world = WorldOf(i);
    fx->SetMatrix("World", &world);
    DrawEntry entry{i, model->Id, -1, {0, 0, 0}, 0};
    const int32_t materials = std::min<int32_t>(model->MaterialCount, int32_t(model->Materials.size()));
    for (int32_t j = 0; j < materials; ++j) {
      const ModelMaterial& material = model->Materials[size_t(j)];
      if (!material.Reflective) continue;
      entry.material = j;
      fx->SetFloat("Reflectivity", material.Reflectivity);
      ShaderEntryDraw(fx, entry);
    }
  }
}

// Between the scene and the depth of field: the light direction, the world
// back to identity, no stage-0 texture.
void DrawStateReset(ID3DXEffect* fx) {
  D3DXVECTOR3 light(-0.25f, 0.5f, -0.25f);
  D3DXVec3Normalize(&light, &light);
  const D3DXVECTOR4 light_dir(light.x, light.y, light.z, 0);
  fx->SetVector("vLightDir", &light_dir);
  const D3DXMATRIX identity = Identity();
  fx->SetMatrix("World", &identity);
  fx->SetTexture("g_txScene", Scene.NullTexture);
  FrameDrawStateReset();
}

void DepthOfFieldPass(ID3DXEffect* fx, const ShaderTargets& t) {
  if (!TargetBegin(t.surface[0], t.depth, kTargetAndDepth, kOpaqueBlack)) return;
  fx->SetFloat("bloom_power", KX.ScreenEffectSettings.Factor);
  // This pass draws into target 0, so "Tex1" is the white texel, not that
  // target.
  fx->SetTexture("Tex1", t.blank);
  fx->SetTechnique("DepthOfFieldTexTechnique");
  ValuePassRender(fx, false);
}

// The glowing materials alone, over the depth the depth of field left, so
// that what stands in front of them hides their glow.
void GlowPass(ID3DXEffect* fx, const ShaderTargets& t) {
  if (!TargetBegin(t.surface[2], t.depth, D3DCLEAR_TARGET, kOpaqueBlack)) return;
  fx->SetTexture("Tex2", t.texture[0]);
  fx->SetTechnique("BloomPolyTechnique");
  ValuePassRender(fx, true);
}

// The copies of the glow, each pixel of a copy averaging the glow around
// the place it stands for: the effect learns from "bloom_cell" how much of
// the glow one pixel of this copy covers, which its pixel shader cannot tell.
// The coarse copies (1/32 and 1/48) are drawn by the effect's twin for them,
// "BloomTexTechnique_Coarse", where it has one: their pixels are so large
// that the blend reads them back smoothly only when they were made for it
// (HLSL_3D.fx says how).
void BloomCopiesDraw(ID3DXEffect* fx, const ShaderTargets& t) {
  if (!TargetBegin(t.surface[3], t.depth, kTargetAndDepth, kOpaqueBlack)) return;
  const D3DXHANDLE coarse = fx->GetTechniqueByName("BloomTexTechnique_Coarse");
  for (int32_t k = 0; k < kBloomCopies; ++k) {
    const ScreenQuad quad = BloomCopyQuad(k, float(t.width), float(t.height));
    const float d = BloomCopyDivisor(k);
    const D3DXVECTOR4 cell(d / float(t.width), d / float(t.height), 0, 0);
    Device->SetTexture(0, t.texture[2]);
    Device->SetFVF(kScreenVertexFvf);
    fx->SetTechnique(k >= kBloomFineCopies && coarse ? coarse : "BloomTexTechnique");
    fx->SetTexture("Tex1", t.texture[2]);
    fx->SetTexture("Tex2", t.texture[0]);
    fx->SetVector("bloom_cell", &cell);
    EffectRun(fx, [&] { ScreenQuadDraw(quad); });
  }
}

// The blend. A frame without bloom blends through the effect's twin that
// reads no glow copy, "BlendTechnique_NoBloom", where the effect has one:
// target 3 was not drawn and "Tex3" is not set, so such a frame neither pays
// for the copies nor reads a texture it did not set. An effect without the
// twin blends through "BlendTechnique", which "bBloom" tells.
void BlendPass(ID3DXEffect* fx, const ShaderTargets& t, bool bloom) {
  if (!TargetBegin(t.surface[5], t.depth, kTargetAndDepth, kOpaqueBlack)) return;
  const D3DXHANDLE sharp = bloom ? nullptr : fx->GetTechniqueByName("BlendTechnique_NoBloom");
  fx->SetTechnique(sharp ? sharp : "BlendTechnique");
  fx->SetTexture("Tex1", t.texture[0]);
  fx->SetTexture("Tex2", t.texture[4]);
  if (bloom) fx->SetTexture("Tex3", t.texture[3]);
  const ScreenQuad quad = BlendQuad(float(t.width));
  EffectRun(fx, [&] { ScreenQuadDraw(quad); });
}

}  // namespace

bool ShaderFrameUsable() {
  if (ShaderTargetsGet().shadow_surface) return true;
  KX.LibConfig.ShaderMode = 0;
  KX.LogPrint("ShadowMap 未対応のため、シェーダーモードを使用できません。");
  return false;
}

void ShaderFrameRender() {
  KX.RenderStateDefaultSet();
  ShaderPipelineRender();
  ScreenEffectDraw();
}

void ShaderPipelineRender() {
  EffectSlotLoad(kEffectHlsl3D, "HLSL_3D", true);
  ID3DXEffect* fx = EffectSlotGet(kEffectHlsl3D).effect;
  if (!fx) return;
  const ShaderTargets& t = ShaderTargetsGet();
  const KeptTargets kept;
  CameraParametersSet(fx);
  LightParametersSet(fx);
  ShadowPass(fx, t);
  ScenePass(fx, t);
  ReflectionPass(fx, t);
  DrawStateReset(fx);
  DepthOfFieldPass(fx, t);
  const bool bloom = KX.LibConfig.BloomOn != 0;
  fx->SetBool("bBloom", bloom);
  if (bloom) {
    GlowPass(fx, t);
    BloomCopiesDraw(fx, t);
  }
  BlendPass(fx, t, bloom);
}

void RenderHLSL_3D(ID3DXEffect* effect) {
  if (!effect) {
    KX.LogPrint("*** Error *** RenderHLSL_3D() fx == NULL");
    return;
  }
  g_scene_time += 0.01f;
  effect->SetFloat("g_fTime", g_scene_time);
  effect->SetBool("bTex", TRUE);
  const Renderer& renderer = RendererGet();
  for (int32_t i = 0; i < renderer.opaque.Count(); ++i) ShaderEntryDraw(effect, renderer.opaque[i]);
  for (int32_t i = 0; i < renderer.transparent.Count(); ++i) ShaderEntryDraw(effect, renderer.transparent[i]);
}

void ShaderEntryDraw(ID3DXEffect* effect, const DrawEntry& entry) {
  const ModelData* model = ModelGet(entry.model_id);
  const ModelMaterial* material = model && entry.material >= 0 && size_t(entry.material) < model->Materials.size()
                                      ? &model->Materials[size_t(entry.material)]
                                      : nullptr;
  Renderer& renderer = RendererGet();
  // The glow pass draws nothing of a material that does not glow: such an
  // entry skips the effect's run, whose state changes cost as much as a
  // small draw.
  if (material && renderer.glow_pass && !MaterialInPass(renderer, *material)) return;
  const D3DXMATRIX world = WorldOf(entry.object_id);
  Device->SetTransform(D3DTS_WORLD, &world);
  effect->SetMatrix("World", &world);
  effect->SetTexture("g_txScene", Scene.NullTexture);
  // An untextured material reads the white texel, not whatever an earlier
  // entry or pass left in "Tex1"; a textured one sets its own inside the
  // pass.
  effect->SetTexture("Tex1", ShaderTargetsGet().blank);
  if (material) {
    effect->SetFloat("uv_offset_u", float(material->ScrollOffsetU));
    effect->SetFloat("uv_offset_v", float(material->ScrollOffsetV));
  }
  // The bone palette reaches the pass from the material drawing
  // (ScenePaletteSet); a model without bones has none and keeps its rest
  // shape.
  const bool skinned = model && model->VbType == VB_TYPE::HLSL && model->BoneCount > 0;
  const D3DXHANDLE pass_technique = effect->GetCurrentTechnique();
  const D3DXHANDLE skinning = skinned ? SkinningTechniqueOf(effect) : nullptr;
  if (skinning) effect->SetTechnique(skinning);
  AlphaCutEffectSet(effect);
  EffectRun(effect, [&] { MaterialDraw(&renderer, entry); });
  AlphaCutEffectSet(nullptr);
  if (skinning) effect->SetTechnique(pass_technique);
}

const SceneShadow* SceneShadowGet() { return g_scene_pass ? &g_scene_shadow : nullptr; }

void ScreenQuadDraw(const ScreenQuad& quad) {
  Device->SetFVF(kScreenVertexFvf);
  Device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad.data(), sizeof(ScreenVertex));
}

}  // namespace KXL
