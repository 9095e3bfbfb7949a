// Curved PN triangles on Wine's device: a frame of one model of 200
// triangles in the curved fill mode at each level 1 to 8, drawn by the
// library (the patches of the material gathered into the draw scratch, each
// its points once and its triangles as indices, one draw call per batch of
// kDrawBatchVertices points) beside the same tessellation sent as plain
// triangles with one draw call per patch, and with one per small triangle.
#include <windows.h>
#include <d3d9.h>

#include <cstdio>
#include <vector>

#include "bench.h"
#include "grid_model.h"
#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "render/material_gather.h"
#include "render/pn_triangles.h"
#include "render/triangle_out.h"
#include "support/d3d_fixture.h"

namespace {

constexpr int kGrid = 10;  // 2 x 10 x 10 = 200 triangles

int32_t g_model = -1;
std::vector<KXL::WorldVertex> g_gathered;  // the model's triangles, gathered once

void PatchDraw(void*, const KXL::WorldVertex* vertices, int32_t count) {
  KXL::Device->SetFVF(KXL::kWorldVertexFvf);
  KXL::Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(count / 3), vertices, sizeof(KXL::WorldVertex));
}

// The tessellation of every gathered triangle, sent through a scratch of
// `capacity` vertices: a patch at a time (the largest patch) or a small
// triangle at a time (3).
void PeerFrame(int32_t capacity) {
  IDirect3DDevice9* d = KXL::Device;
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff404080, 1.0f, 0);
  d->BeginScene();
  const int32_t level = KXL::ModelGet(g_model)->Subdivision;
  std::vector<KXL::WorldVertex> scratch(static_cast<size_t>(capacity));
  KXL::TriangleOut<KXL::WorldVertex> out(scratch.data(), capacity, PatchDraw, nullptr);
  for (size_t i = 0; i + 2 < g_gathered.size(); i += 3) {
    KXL::PnTriangleTessellate(KXL::PnTablesGet(), &g_gathered[i], level, &out);
    out.Send();
  }
  d->EndScene();
  d->Present(nullptr, nullptr, nullptr, nullptr);
}

void Collect(void* context, const KXL::WorldVertex* v, int32_t count) {
  auto* all = static_cast<std::vector<KXL::WorldVertex>*>(context);
  all->insert(all->end(), v, v + count);
}

void CurvedBench() {
  const kxbench::DrawBenchDevice bench_device("curved");
  if (!bench_device.Ok()) return;
  KXL::PnTablesBuild();
  g_model = kxbench::GridModelMake(kGrid);
  if (g_model < 0) return;
  KXL::ModelData* m = KXL::ModelGet(g_model);
  m->Lighting = 0;
  m->Materials[0].DrawMode = 5;
  kxbench::GridTypeSet(g_model, KXL::VB_TYPE::OFF);
  g_gathered.clear();
  KXL::GatherSettings settings;
  std::vector<KXL::WorldVertex> gather(300);
  KXL::MaterialGather(*m, settings, gather.data(), int32_t(gather.size()), Collect, &g_gathered);
  std::printf("(one model of %d triangles a frame, drawn as indexed patches; peers: the same tessellation\n"
              " as plain triangles with one draw call per patch, and with one per small triangle)\n",
              2 * kGrid * kGrid);
  for (int16_t level = 1; level <= KXL::kPnLevelMax; ++level) {
    m->Subdivision = level;
    const int iterations = level <= 4 ? 10 : 6;
    const int32_t patch = 3 * (level + 1) * (level + 1);
    char name[64];
    std::snprintf(name, sizeof name, "PN level %d / per patch", level);
    kxbench::RowPair(name, [] { kxbench::GridFrame(g_model); }, [patch] { PeerFrame(patch); }, iterations, 9,
                     KXL::Device);
    std::snprintf(name, sizeof name, "PN level %d / per small triangle", level);
    kxbench::RowPair(name, [] { kxbench::GridFrame(g_model); }, [] { PeerFrame(3); }, iterations, 5, KXL::Device);
  }
  KXL::ModelDelete(g_model);
  KXL::ModelPurge();
}

const kxbench::Register kRegister("curved", CurvedBench);

}  // namespace
