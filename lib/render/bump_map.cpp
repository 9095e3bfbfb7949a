#include "render/bump_map.h"

#include <d3dx9.h>

#include <algorithm>

#include "core/display/device.h"
#include "core/display/device_resource.h"
#include "core/system/com_release.h"
#include "core/system/lib_scene.h"
#include "render/bump_vertices.h"
#include "render/effect_slots.h"
#include "render/immediate_draw.h"
#include "render/material_bone.h"
#include "render/material_draw.h"
#include "render/shader_frame.h"

namespace KXL {
namespace {

// What BumpMapShaderInit makes and looks up, for the current device and
// effect. The decal is stage 0's texture: the effect's "DecaleTex" is left
// alone.
struct BumpMapShader {
  IDirect3DVertexDeclaration9* declaration = nullptr;
  D3DXHANDLE technique = nullptr;
  D3DXHANDLE wvp = nullptr;
  D3DXHANDLE light_dir = nullptr;
  D3DXHANDLE eye_pos = nullptr;
  D3DXHANDLE normal_map = nullptr;
};

BumpMapShader g_shader;

// The vertices of one draw, built again for every material.
BumpVertex g_vertices[kDrawBatchVertices];

constexpr D3DVERTEXELEMENT9 kBumpElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
    {0, 36, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END()};

void BumpVerticesDraw(void* context, const BumpVertex* vertices, int32_t count) {
  static_cast<FillModeOnce*>(context)->Apply();
  Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(count / 3), vertices, sizeof(BumpVertex));
}

void ParametersSet(ID3DXEffect* effect) {
  const D3DXMATRIX wvp = WorldViewProjectionGet();
  effect->SetMatrix(g_shader.wvp, &wvp);
  D3DXMATRIX world;
  Device->GetTransform(D3DTS_WORLD, &world);
  // The light's position taken as a direction into the model's own space.
  const D3DXVECTOR4 light(Light.Position[0], Light.Position[1], Light.Position[2], 0);
  const D3DXVECTOR4 light_dir = BumpDirection(light, BumpInverse(world), 0.8f);
  effect->SetVector(g_shader.light_dir, &light_dir);
  const CameraData& camera = Scene.Camera;
  const D3DXVECTOR4 eye(camera.Eye[0], camera.Eye[1], camera.Eye[2], 0);
  effect->SetVector(g_shader.eye_pos, &eye);
  BumpShadowSet(effect);
}

}  // namespace

D3DXVECTOR4 BumpDirection(const D3DXVECTOR4& v, const D3DXMATRIX& m, float w) {
  D3DXVECTOR4 out;
  D3DXVec4Transform(&out, &v, &m);
  D3DXVECTOR3 xyz(out.x, out.y, out.z);
  if (D3DXVec3LengthSq(&xyz) > 0) D3DXVec3Normalize(&xyz, &xyz);
  return D3DXVECTOR4(xyz.x, xyz.y, xyz.z, w);
}

void BumpShadowSet(ID3DXEffect* effect) {
  D3DXMATRIX world;
  Device->GetTransform(D3DTS_WORLD, &world);
  effect->SetMatrix("World", &world);
  const SceneShadow* shadow = SceneShadowGet();
  if (!shadow) {
    // No darkening: the colour stays as the bump lighting makes it.
    const D3DXVECTOR4 none(0, 0, 0, 0);
    effect->SetVector("LightColor", &none);
    effect->SetTexture("ShadowTex", nullptr);
    return;
  }
  effect->SetMatrix("LightVProj", &shadow->light_view_projection);
  effect->SetTexture("ShadowTex", shadow->map);
  effect->SetVector("LightColor", &shadow->colour);
  effect->SetFloat("Margin", shadow->margin);
}

D3DXMATRIX BumpInverse(const D3DXMATRIX& m) {
  D3DXMATRIX out;
  if (!D3DXMatrixInverse(&out, nullptr, &m)) D3DXMatrixIdentity(&out);
  return out;
}

void BumpMapShaderInit() {
  if (!Device) return;
  EffectSlotLoad(kEffectBumpMap, "BumpMap", true);
  // A declaration of an earlier device or marking is let go before the new
  // one is made; the handles are those of the effect loaded now.
  BumpMapShaderRelease();
  if (FAILED(Device->CreateVertexDeclaration(kBumpElements, &g_shader.declaration))) {
    g_shader.declaration = nullptr;
    EffectSlotGet(kEffectBumpMap).reload = 1;
    return;
  }
  ID3DXEffect* effect = EffectSlotGet(kEffectBumpMap).effect;
  if (effect) {
    g_shader.technique = effect->GetTechniqueByName("BumpMapDraw");
    g_shader.wvp = effect->GetParameterByName(nullptr, "mWVP");
    g_shader.light_dir = effect->GetParameterByName(nullptr, "vLightDir");
    g_shader.eye_pos = effect->GetParameterByName(nullptr, "vEyePos");
    g_shader.normal_map = effect->GetParameterByName(nullptr, "NormalMap");
  }
  EffectSlotGet(kEffectBumpMap).reload = 0;
}

bool BumpModelDraw(const MaterialDrawCall& call) {
  const ModelData& model = call.model;
  ID3DXEffect* effect = EffectSlotGet(kEffectBumpMap).effect;
  if (!Device || !effect || !g_shader.declaration || !g_shader.technique) return false;
  effect->SetTechnique(g_shader.technique);
  UINT passes = 0;
  if (FAILED(effect->Begin(&passes, 0))) return false;
  if (passes == 0 || FAILED(effect->BeginPass(0))) {
    effect->End();
    return false;
  }
  Device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
  ParametersSet(effect);
  Device->SetVertexDeclaration(g_shader.declaration);
  const bool skinned = model.Animated != 0;
  const int32_t materials = std::min(model.MaterialCount, int32_t(model.Materials.size()));
  for (int32_t m = 0; m < materials; ++m) {
    const ModelMaterial& material = model.Materials[size_t(m)];
    if (material.DrawMode == 0) continue;
    ImmediateTextureSet(DrawCallTexture(call, material.TextureIndex));
    effect->SetTexture(g_shader.normal_map,
                       material.BumpTexture == 0 ? nullptr : DrawCallTexture(call, material.BumpTexture));
    // The values set inside the pass reach the device only through this.
    effect->CommitChanges();
    // A curved material (DrawMode 5) has no bump tessellation: it is drawn
    // with its flat triangles.
    FillModeOnce draw{material.DrawMode};
    call.renderer->polygon_count +=
        BumpGather(model, m, skinned, g_vertices, kDrawBatchVertices, BumpVerticesDraw, &draw);
  }
  effect->EndPass();
  effect->End();
  return true;
}

void BumpMapMaterialDraw(const MaterialDrawCall& call) {
  // The light's depth, the blur factor and the glow are the pass's own
  // shaders' to write: the material goes to them as an OFF material does,
  // uncut as the bump effect draws it.
  if (!call.renderer->colour_pass) {
    OffUntestedMaterialDraw(call);
    return;
  }
  if (EffectSlotGet(kEffectBumpMap).reload) BumpMapShaderInit();
  if (BumpModelDraw(call)) return;
  OffMaterialDraw(call);
}

void BumpMapPartDraw(const MaterialDrawCall& call) {
  // Loaded and drawn in the same frame: a part does not miss the frame after
  // a device reset.
  if (EffectSlotGet(kEffectBumpMap).reload) BumpMapShaderInit();
  if (!BumpModelDraw(call)) MaterialsEachDraw(call, OffMaterialDraw);
}

void BumpMapShaderRelease() {
  ComRelease(g_shader.declaration);
  g_shader = BumpMapShader{};
}

DeviceResource& BumpMapResource() {
  // The declaration belongs to the device it was made on; the next bump draw
  // on a new device makes it again (the effect slots are marked then).
  struct Follow : DeviceResource {
    void DeviceDestroy() override { BumpMapShaderRelease(); }
  };
  static Follow* const resource = new Follow();
  return *resource;
}

}  // namespace KXL
