#include "render/material_bone.h"

#include <d3dx9.h>

#include <algorithm>

#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_animation.h"
#include "render/draw_buffers.h"
#include "render/effect_slots.h"
#include "render/material_draw.h"

namespace KXL {
namespace {

// Grows by 0.01 with every bone-effect material drawn.
float g_bone_time = 0;

void BoneBlendStatesRestore() {
  Device->SetVertexShader(nullptr);
  Device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
  Device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  Device->SetSoftwareVertexProcessing(FALSE);
}

// The light's direction (towards the scene) with the ambient level in w.
D3DXVECTOR4 LightDirection() {
  D3DXVECTOR3 l(-Light.Position[0], -Light.Position[1], -Light.Position[2]);
  // A light at the origin has no direction: it stays 0 rather than NaN.
  if (D3DXVec3LengthSq(&l) > 0) D3DXVec3Normalize(&l, &l);
  return D3DXVECTOR4(l.x, l.y, l.z, KX.Ambient[0]);
}

// The bone palette: each bone's points moved to its origin, then posed. The
// palette holds kBlendPaletteMax bones; the draw buffers already send the
// vertices of bones past it to bone 0, so a model with more bones is drawn
// with the first kBlendPaletteMax of them.
int32_t PaletteBuild(const ModelData& model, const RenderCompanion& companion, D3DXMATRIX* palette) {
  const int32_t count = std::max(0, std::min(model.BoneCount, kBlendPaletteMax));
  for (int32_t i = 0; i < count; ++i) {
    const Vec3 bind = BonePosGet(companion.Pose, i);
    D3DXMATRIX to_origin, pose;
    D3DXMatrixTranslation(&to_origin, -bind.x, -bind.y, -bind.z);
    if (size_t(i) < companion.Pose.Bones.size()) {
      pose = D3DXMATRIX(&companion.Pose.Bones[size_t(i)].Pose.m[0][0]);
    } else {
      D3DXMatrixIdentity(&pose);
    }
    D3DXMatrixMultiply(&palette[i], &to_origin, &pose);
  }
  return count;
}

void SubMeshDraw(const ModelSubMesh& sub, int32_t triangles) {
  Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(sub.VertexCount), 0, UINT(triangles));
}

void BoneLightSet(ID3DXEffect* effect) {
  const D3DXVECTOR4 light = LightDirection();
  effect->SetVector("vLightDir", &light);
  effect->SetBool("bLight", KX.LightingOn != 0);
}

// The palette as "matWorld" of `effect`; false when there is none to give.
bool BonePaletteSet(ID3DXEffect* effect, const ModelData& model, const RenderCompanion* companion) {
  if (!companion) return false;
  D3DXMATRIX palette[kBlendPaletteMax];
  const int32_t bones = PaletteBuild(model, *companion, palette);
  return bones > 0 && SUCCEEDED(effect->SetMatrixArray("matWorld", palette, UINT(bones)));
}

// In shader mode the pass drawing the material skins it by the scene
// effect's palette: the skinning twin of the pass's technique is already
// running, so the palette reaches it through CommitChanges.
void ScenePaletteSet(const ModelData& model, const RenderCompanion* companion) {
  ID3DXEffect* effect = EffectSlotGet(kEffectHlsl3D).effect;
  if (!effect || !KX.LibConfig.ShaderMode) return;
  if (BonePaletteSet(effect, model, companion)) effect->CommitChanges();
}

}  // namespace

D3DXMATRIX WorldViewProjectionGet() {
  D3DXMATRIX world, view, projection, out;
  Device->GetTransform(D3DTS_WORLD, &world);
  Device->GetTransform(D3DTS_VIEW, &view);
  Device->GetTransform(D3DTS_PROJECTION, &projection);
  D3DXMatrixMultiply(&out, &world, &view);
  D3DXMatrixMultiply(&out, &out, &projection);
  return out;
}

void SceneEffectTextureSet(IDirect3DTexture9* texture) {
  ID3DXEffect* effect = EffectSlotGet(kEffectHlsl3D).effect;
  if (!effect || !KX.LibConfig.ShaderMode) return;
  effect->SetTexture("Tex1", texture);
  // The shader frame draws this material inside its pass: a value set there
  // reaches the device only through CommitChanges.
  effect->CommitChanges();
}

void BoneMaterialDraw(const MaterialDrawCall& call) {
  Renderer* renderer = call.renderer;
  const ModelData& model = call.model;
  const RenderCompanion* companion = call.companion;
  EffectSlotLoad(kEffectBone, "Bone", true);
  ID3DXEffect* effect = EffectSlotGet(kEffectBone).effect;
  const int32_t m = call.entry.material;
  const ModelMaterial& material = model.Materials[size_t(m)];
  const MaterialBuffers* b = size_t(m) < call.data.buffers.size() ? &call.data.buffers[size_t(m)] : nullptr;
  const bool drawable = b && b->Count > 0 && b->VertexBuffer && b->IndexBuffer;

  Device->SetSoftwareVertexProcessing(TRUE);
  if (effect) {
    // A part's light stays as the effect last had it.
    if (!call.part) BoneLightSet(effect);
    BonePaletteSet(effect, model, companion);
    Device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
    Device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    effect->SetTechnique("BoneTechnique");
    float& time = call.part ? *call.part->bone_time : g_bone_time;
    time += 0.01f;
    effect->SetFloat("fTime", time);
    const D3DXMATRIX view_projection = WorldViewProjectionGet();
    effect->SetMatrix("mViewProj", &view_projection);
  } else {
    // Without the bone effect the blend weights are ignored: the sub-mesh is
    // drawn in its rest shape under the world transform, by the fixed
    // function, from the same buffers.
    Device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  }
  if (drawable) {
    Device->SetFVF(kBlendVertexFvf);
    Device->SetStreamSource(0, b->VertexBuffer, 0, sizeof(BlendVertex));
  }

  const ModelSubMesh& sub = material.SubMesh;
  const int32_t triangles = drawable ? SubMeshTriangles(sub, *b) : 0;
  // The glow pass draws glowing materials only, as for every other type: a
  // skinned model that does not glow must not bloom.
  if (material.DrawMode != 0 && (!renderer->glow_pass || material.Glow) && triangles > 0 && sub.VertexCount > 0) {
    AlphaTestSet(&model, int16_t(m));
    MaterialTextureSet(call, m, false);
    ToonStageSet();
    Device->SetRenderState(D3DRS_SPECULARENABLE, DWORD(material.SpecularOn));
    Device->SetIndices(b->IndexBuffer);
    if (effect && !call.part) {
      effect->SetFloat("uv_offset_u", float(material.ScrollOffsetU));
      effect->SetFloat("uv_offset_v", float(material.ScrollOffsetV));
    }
    if (effect && !KX.LibConfig.ShaderMode) {
      EffectRun(effect, [&] {
        SubMeshDraw(sub, triangles);
        if (!call.part) renderer->polygon_count += b->Count / 3;
      });
    } else {
      // In shader mode the caller's pass is active and draws it, skinned by
      // the pass's palette; without the effect, the fixed function does.
      ScenePaletteSet(model, companion);
      SubMeshDraw(sub, triangles);
      if (!call.part) renderer->polygon_count += b->Count / 3;
    }
    AlphaTestClear(&model, int16_t(m));
  }
  BoneBlendStatesRestore();
}

}  // namespace KXL
