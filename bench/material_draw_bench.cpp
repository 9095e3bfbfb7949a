// The material drawing on Wine's device, draw type by draw type: a frame of
// one model of 51,200 triangles (a 160 x 160 grid of quads in one material)
// drawn through MaterialDraw as each VB_TYPE, beside the floor of one
// DrawPrimitive of the same triangles from a vertex buffer made beforehand.
#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "grid_model.h"
#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_animation.h"
#include "models/model_store.h"
#include "render/draw_buffers_device.h"
#include "render/effect_slots.h"
#include "render/material_draw.h"
#include "render/model_fixture.h"
#include "support/d3d_fixture.h"

namespace {

constexpr int kGrid = 160;  // quads a side: 2 x 160 x 160 = 51,200 triangles

int32_t g_model = -1;

void MaterialFrame() { kxbench::GridFrame(g_model); }

IDirect3DVertexBuffer9* g_floor = nullptr;
UINT g_floor_triangles = 0;

void FloorFrame() {
  IDirect3DDevice9* d = KXL::Device;
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff404080, 1.0f, 0);
  d->BeginScene();
  d->SetFVF(KXL::kModelVertexFvf);
  d->SetStreamSource(0, g_floor, 0, sizeof(KXL::ModelVertex));
  d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, g_floor_triangles);
  d->EndScene();
  d->Present(nullptr, nullptr, nullptr, nullptr);
}

void TypeSet(int32_t type) { kxbench::GridTypeSet(g_model, type); }

void MaterialDrawBench() {
  const kxbench::DrawBenchDevice bench_device("material");
  if (!bench_device.Ok()) return;
  KXL::KX.LightingOn = 1;
  const std::string data = kxtest::ExeFolderGet() + "\\..\\library-data";
  std::snprintf(KXL::KX.DataFolder, sizeof KXL::KX.DataFolder, "%s", data.c_str());
  KXL::EffectSlotGet(KXL::kEffectBone).reload = 1;

  IDirect3DDevice9* d = KXL::Device;
  D3DLIGHT9 light = {};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
  light.Direction = D3DVECTOR{0, 0, 1};
  d->SetLight(0, &light);
  d->LightEnable(0, TRUE);

  g_model = kxbench::GridModelMake(kGrid);
  if (g_model < 0) return;
  KXL::ModelPoseStateSize(&KXL::RenderCompanionGet(g_model)->Pose, 2);

  // The floor: the ON buffer's triangles, drawn with nothing around them.
  TypeSet(KXL::VB_TYPE::ON);
  const KXL::MaterialBuffers& on = KXL::ModelDrawDataGet(g_model)->buffers[0];
  g_floor = on.VertexBuffer;
  g_floor->AddRef();
  g_floor_triangles = UINT(on.Count / 3);
  std::printf("(one model of %u triangles a frame; peer: one DrawPrimitive of them from a\n"
              " vertex buffer made beforehand)\n",
              g_floor_triangles);

  struct Type {
    const char* name;
    int32_t type;
  };
  const Type types[] = {{"MaterialDraw OFF / prebuilt buffer", KXL::VB_TYPE::OFF},
                        {"MaterialDraw CPU / prebuilt buffer", KXL::VB_TYPE::CPU},
                        {"MaterialDraw ON / prebuilt buffer", KXL::VB_TYPE::ON},
                        {"MaterialDraw INDEX / prebuilt buffer", KXL::VB_TYPE::INDEX},
                        {"MaterialDraw GROUP / prebuilt buffer", KXL::VB_TYPE::GROUP},
                        {"MaterialDraw INDEXUP / prebuilt buffer", KXL::VB_TYPE::INDEXUP},
                        {"MaterialDraw HLSL / prebuilt buffer", KXL::VB_TYPE::HLSL}};
  for (const Type& t : types) {
    TypeSet(t.type);
    MaterialFrame();  // loads the bone effect on its first use
    kxbench::RowPair(t.name, MaterialFrame, FloorFrame, 10, 9, d);
  }
  std::printf("(HLSL drawn by %s)\n",
              KXL::EffectSlotGet(KXL::kEffectBone).effect ? "the bone effect" : "the fixed function: no Bone effect");

  g_floor->Release();
  g_floor = nullptr;
  KXL::ModelDelete(g_model);
  KXL::ModelPurge();
  KXL::ShaderResourcesRelease();
}

const kxbench::Register kRegister("material", MaterialDrawBench);

}  // namespace
