#include "render/bump_ground.h"

#include <windows.h>
#include <d3dx9.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/display/device.h"
#include "core/display/device_resource.h"
#include "core/system/com_release.h"
#include "kxlib/kx.h"
#include "render/bump_map.h"
#include "render/draw_buffers.h"
#include "render/effect_slots.h"
#include "render/material_bone.h"
#include "render/material_draw.h"
#include "render/immediate_draw.h"

namespace KXL {
namespace {

constexpr char kGroundPicture[] = "BumpGround\\BumpGround.jpg";
constexpr char kGroundNormalMap[] = "BumpGround\\BumpGroundNormal.tga";
constexpr char kGroundMesh[] = "BumpGround\\BumpGround.x";
constexpr char kInitError[] = "*** Init Error *** BUMP_GROUND()";

struct BumpGround {
  BumpGroundState state = {};
  IDirect3DTexture9* picture = nullptr;
  IDirect3DTexture9* normal_map = nullptr;
  ID3DXMesh* mesh = nullptr;
  std::vector<D3DMATERIAL9> materials;
  std::vector<IDirect3DTexture9*> textures;  // one per material, null where none
  // The mesh's triangles as the model arrays' gathering makes them, each
  // vertex in its material's diffuse colour, for the passes that draw the
  // ground through their own shaders.
  std::vector<WorldVertex> plain;
};

// Never destroyed: its device objects go with the device (BumpGroundRelease),
// not with an exit-time destructor.
BumpGround& g_ground = *new BumpGround();

IDirect3DTexture9* TextureFromFile(const char* path) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(D3DXCreateTextureFromFileA(Device, path, &texture))) texture = nullptr;
  return texture;
}

IDirect3DTexture9* DataTexture(const char* name) {
  char path[MAX_PATH + 64];
  std::snprintf(path, sizeof path, "%s\\%s", KX.DataFolder, name);
  return TextureFromFile(path);
}

// A material's texture by the file's own name, else one folder up.
IDirect3DTexture9* MaterialTexture(const char* name) {
  if (IDirect3DTexture9* texture = TextureFromFile(name)) return texture;
  char up[MAX_PATH];
  std::snprintf(up, sizeof up, "..\\%s", name);
  return TextureFromFile(up);
}

// The ground's triangles for the plain draw, from a copy of the loaded mesh
// in a vertex format of known layout.
void PlainTrianglesBuild() {
  g_ground.plain.clear();
  struct PlainVertex {
    float x, y, z, nx, ny, nz, u, v;
  };
  ID3DXMesh* copy = nullptr;
  ID3DXMesh* mesh = g_ground.mesh;
  if (FAILED(mesh->CloneMeshFVF(mesh->GetOptions(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, Device, &copy))) return;
  void* vertex_data = nullptr;
  void* index_data = nullptr;
  DWORD* attributes = nullptr;
  if (SUCCEEDED(copy->LockVertexBuffer(D3DLOCK_READONLY, &vertex_data))) {
    if (SUCCEEDED(copy->LockIndexBuffer(D3DLOCK_READONLY, &index_data))) {
      if (SUCCEEDED(copy->LockAttributeBuffer(D3DLOCK_READONLY, &attributes))) {
        const auto* vertices = static_cast<const PlainVertex*>(vertex_data);
        const bool wide = (copy->GetOptions() & D3DXMESH_32BIT) != 0;
        const DWORD faces = copy->GetNumFaces(), count = copy->GetNumVertices();
        g_ground.plain.reserve(size_t(faces) * 3);
        for (DWORD f = 0; f < faces; ++f) {
          const DWORD k = attributes[f];
          const D3DCOLORVALUE d =
              k < g_ground.materials.size() ? g_ground.materials[k].Diffuse : D3DCOLORVALUE{1, 1, 1, 1};
          WorldVertex corners[3] = {};
          bool inside = true;
          for (DWORD c = 0; c < 3; ++c) {
            const DWORD i = wide ? static_cast<const uint32_t*>(index_data)[f * 3 + c]
                                 : static_cast<const uint16_t*>(index_data)[f * 3 + c];
            inside = inside && i < count;
            if (!inside) break;
            const PlainVertex& v = vertices[i];
            corners[c] = WorldVertex{v.x, v.y, v.z, v.nx, v.ny, v.nz, ColorPackClamped(d.r, d.g, d.b, d.a),
                                     D3DCOLOR_ARGB(255, 0, 0, 0), v.u, v.v};
          }
          // A face on a corner outside the vertices is left out.
          if (inside) g_ground.plain.insert(g_ground.plain.end(), corners, corners + 3);
        }
        copy->UnlockAttributeBuffer();
      }
      copy->UnlockIndexBuffer();
    }
    copy->UnlockVertexBuffer();
  }
  ComRelease(copy);
}

// The ground as the shader frame's passes that write other values than the
// shaded colour draw a model from its arrays: its triangles through the
// pass's own shaders, with the ground picture, when the pass draws the
// entry's material; never cut by an alpha test (the ground effect has none).
void PlainGroundDraw(const MaterialDrawCall& call) {
  const ModelData& model = call.model;
  const int32_t m = call.entry.material;
  if (m < 0 || size_t(m) >= model.Materials.size() || !MaterialInPass(*call.renderer, model.Materials[size_t(m)]))
    return;
  ImmediateTextureSet(g_ground.picture);
  SceneEffectTextureSet(g_ground.picture);
  const int32_t total = int32_t(g_ground.plain.size());
  for (int32_t first = 0; first < total; first += kDrawBatchVertices) {
    ScratchTrianglesDraw(nullptr, g_ground.plain.data() + first, std::min(kDrawBatchVertices, total - first));
  }
}

bool MeshLoad() {
  char path[MAX_PATH + 64];
  std::snprintf(path, sizeof path, "%s\\%s", KX.DataFolder, kGroundMesh);
  ID3DXBuffer* buffer = nullptr;
  DWORD count = 0;
  ID3DXMesh* mesh = nullptr;
  if (FAILED(D3DXLoadMeshFromXA(path, D3DXMESH_SYSTEMMEM, Device, nullptr, &buffer, nullptr, &count, &mesh))) {
    ComRelease(buffer);
    return false;
  }
  g_ground.mesh = mesh;
  g_ground.materials.assign(count, D3DMATERIAL9{});
  g_ground.textures.assign(count, nullptr);
  const auto* source = buffer ? static_cast<const D3DXMATERIAL*>(buffer->GetBufferPointer()) : nullptr;
  for (DWORD k = 0; source && k < count; ++k) {
    g_ground.materials[k] = source[k].MatD3D;
    g_ground.materials[k].Ambient = source[k].MatD3D.Diffuse;
    const char* name = source[k].pTextureFilename;
    if (!name || !name[0]) continue;
    g_ground.textures[k] = MaterialTexture(name);
    if (!g_ground.textures[k]) KX.LogPrint(kInitError);
  }
  ComRelease(buffer);
  PlainTrianglesBuild();
  return true;
}

// Without the effect: the ground picture on its mesh, lit as the frame lights
// the models, with the mesh's own materials; the frame's material comes back
// after.
void FixedGroundDraw() {
  D3DMATERIAL9 frame_material;
  Device->GetMaterial(&frame_material);
  ImmediateTextureSet(g_ground.picture);
  for (DWORD k = 0; k < g_ground.materials.size(); ++k) {
    Device->SetMaterial(&g_ground.materials[k]);
    g_ground.mesh->DrawSubset(k);
  }
  Device->SetMaterial(&frame_material);
}

void EffectGroundDraw(ID3DXEffect* effect) {
  const D3DXMATRIX wvp = WorldViewProjectionGet();
  D3DXMATRIX view;
  Device->GetTransform(D3DTS_VIEW, &view);
  effect->SetFloat("g_fTime", g_ground.state.time);
  effect->SetTechnique("RenderScene");
  effect->SetMatrix("g_mWorldViewProjection", &wvp);
  // The ground's own placement, whatever the object's: the light circles
  // about it.
  D3DXMATRIX turn, shift, placement;
  D3DXMatrixRotationY(&turn, 0.0f);
  D3DXMatrixTranslation(&shift, 0.0f, 19.0f, -55.0f);
  D3DXMatrixMultiply(&placement, &turn, &shift);
  effect->SetMatrix("g_mWorld", &placement);
  effect->SetMatrix("g_mWorldInv", &placement);
  BumpShadowSet(effect);
  const D3DXMATRIX to_ground = BumpInverse(placement);
  D3DXMATRIX placed_view;
  D3DXMatrixMultiply(&placed_view, &placement, &view);
  const D3DXMATRIX to_eye_space = BumpInverse(placed_view);
  UINT passes = 0;
  if (FAILED(effect->Begin(&passes, 0))) return;
  for (UINT p = 0; p < passes; ++p) {
    if (FAILED(effect->BeginPass(p))) continue;
    const float t = g_ground.state.time * 5.0f;
    const D3DXVECTOR4 light(50.0f * std::sin(t), -50.0f * std::cos(t), -10.0f, 0.0f);
    const D3DXVECTOR4 light_dir = BumpDirection(light, to_ground, -0.3f);
    const D3DXVECTOR4 light_inv = BumpDirection(light, placement, -0.3f);
    effect->SetVector("vLightDir", &light_dir);
    effect->SetVector("vLightInv", &light_inv);
    const D3DXVECTOR4 origin(0, 0, 0, 1);
    D3DXVECTOR4 eye;
    D3DXVec4Transform(&eye, &origin, &to_eye_space);
    eye.z = -10.0f;
    effect->SetVector("vEyePos", &eye);
    for (DWORD k = 0; k < g_ground.materials.size(); ++k) {
      effect->SetTexture("g_txScene", g_ground.picture);
      effect->SetTexture("g_tex_nor", g_ground.normal_map);
      // Values set inside the pass reach the device only through this.
      effect->CommitChanges();
      g_ground.mesh->DrawSubset(k);
    }
    effect->EndPass();
  }
  effect->End();
}

}  // namespace

const BumpGroundState& BumpGroundStateGet() { return g_ground.state; }

void BumpGroundInit() {
  if (!Device) return;
  // What loaded on an earlier try is kept, so a try never loads anything
  // twice.
  if (!g_ground.picture) g_ground.picture = DataTexture(kGroundPicture);
  if (!g_ground.picture) {
    KX.LogPrint("*** Load Error *** %s", kGroundPicture);
    return;
  }
  if (!g_ground.normal_map) g_ground.normal_map = DataTexture(kGroundNormalMap);
  if (!g_ground.normal_map) {
    KX.LogPrint(kInitError);
    return;
  }
  if (!g_ground.mesh && !MeshLoad()) {
    KX.LogPrint(kInitError);
    return;
  }
  g_ground.state.ready = 1;
}

void BumpGroundDraw() {
  if (!Device || !g_ground.state.ready || !g_ground.mesh) return;
  g_ground.state.time += 0.01f;
  ID3DXEffect* effect = EffectSlotGet(kEffectBumpGround).effect;
  if (effect) {
    EffectGroundDraw(effect);
  } else {
    FixedGroundDraw();
  }
}

void BumpGroundMaterialDraw(const MaterialDrawCall& call) {
  if (EffectSlotGet(kEffectBumpGround).reload) {
    std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s\\Data", KX.ExeFolder);
    // The source first, as on every platform; the precompiled file too, for
    // the platforms whose D3DX cannot compile the source.
    EffectSlotLoad(kEffectBumpGround, "BumpGround", true);
  }
  if (!g_ground.state.ready) BumpGroundInit();
  // Drawn in the call that made it ready, too: the ground does not miss a
  // frame.
  if (call.renderer->colour_pass) {
    BumpGroundDraw();
  } else if (g_ground.state.ready) {
    // The light's depth, the blur factor and the glow are the pass's own
    // shaders' to write, as for a model drawn from its arrays; the ground's
    // light keeps its time for the scene.
    PlainGroundDraw(call);
  }
}

void BumpGroundRelease() {
  ComRelease(g_ground.picture);
  ComRelease(g_ground.normal_map);
  ComRelease(g_ground.mesh);
  for (IDirect3DTexture9*& texture : g_ground.textures) ComRelease(texture);
  g_ground.textures.clear();
  g_ground.materials.clear();
  g_ground.plain.clear();
  g_ground.state.ready = 0;
}

DeviceResource& BumpGroundResource() {
  // Managed textures and a system-memory mesh outlive a reset, but not the
  // device they were made on.
  struct Follow : DeviceResource {
    void DeviceDestroy() override { BumpGroundRelease(); }
  };
  static Follow* const resource = new Follow();
  return *resource;
}

}  // namespace KXL
