// The size of the draw calls from the draw scratch on Wine's device: a frame
// of the same triangles gathered into the scratch and drawn a full batch at a
// time, as the library draws its gathered materials, with batches of N
// vertices beside batches of kDrawBatchVertices. Two frames: a grid of 51,200
// flat triangles (153,600 vertices), and 200 curved triangles at level 8 as
// plain triangles (48,600 vertices).
#include <windows.h>
#include <d3d9.h>

#include <cstdio>
#include <vector>

#include "bench.h"
#include "grid_model.h"
#include "core/display/device.h"
#include "render/material_draw.h"
#include "render/material_gather.h"
#include "render/pn_triangles.h"
#include "render/triangle_out.h"

namespace {

std::vector<KXL::WorldVertex> g_frame;  // the frame's triangles, gathered once
std::vector<KXL::WorldVertex> g_scratch;

void Collect(void* context, const KXL::WorldVertex* v, int32_t count) {
  auto* all = static_cast<std::vector<KXL::WorldVertex>*>(context);
  all->insert(all->end(), v, v + count);
}

// The frame's triangles through the scratch, a draw call per `batch`
// vertices.
void BatchFrame(int32_t batch) {
  IDirect3DDevice9* d = KXL::Device;
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff404080, 1.0f, 0);
  d->BeginScene();
  KXL::TriangleOut<KXL::WorldVertex> out(g_scratch.data(), batch, KXL::ScratchTrianglesDraw, nullptr);
  for (size_t i = 0; i + 2 < g_frame.size(); i += 3) out.Add(&g_frame[i]);
  out.Send();
  d->EndScene();
  d->Present(nullptr, nullptr, nullptr, nullptr);
}

void Rows(const char* frame) {
  const int32_t whole = int32_t(g_frame.size());
  g_scratch.resize(g_frame.size());
  for (int32_t n : {150, 300, 450, 600, 900, 1200, 1500, 2100, 3000, 6000, whole}) {
    if (n == KXL::kDrawBatchVertices) continue;
    char name[96];
    std::snprintf(name, sizeof name, "%s, calls of %d / of %d", frame, n, int(KXL::kDrawBatchVertices));
    kxbench::RowPair(name, [n] { BatchFrame(n); }, [] { BatchFrame(KXL::kDrawBatchVertices); }, 3, 5, KXL::Device);
  }
}

void BatchBench() {
  const kxbench::DrawBenchDevice bench_device("draw batch");
  if (!bench_device.Ok()) return;
  KXL::Device->SetRenderState(D3DRS_LIGHTING, FALSE);
  KXL::PnTablesBuild();
  std::printf("(one frame of the same triangles a row, drawn from the scratch a batch at a time)\n");
  for (const int grid : {160, 10}) {
    const int32_t model = kxbench::GridModelMake(grid);
    if (model < 0) return;
    std::vector<KXL::WorldVertex> flat;
    std::vector<KXL::WorldVertex> gather(300);
    KXL::MaterialGather(*KXL::ModelGet(model), KXL::GatherSettings{}, gather.data(), int32_t(gather.size()), Collect,
                        &flat);
    KXL::ModelDelete(model);
    KXL::ModelPurge();
    g_frame.clear();
    if (grid == 10) {
      std::vector<KXL::WorldVertex> scratch(300);
      KXL::TriangleOut<KXL::WorldVertex> out(scratch.data(), int32_t(scratch.size()), Collect, &g_frame);
      for (size_t i = 0; i + 2 < flat.size(); i += 3)
        KXL::PnTriangleTessellate(KXL::PnTablesGet(), &flat[i], KXL::kPnLevelMax, &out);
      out.Send();
      Rows("PN level 8");
    } else {
      g_frame = flat;
      Rows("flat grid");
    }
  }
  g_frame = {};
  g_scratch = {};
}

const kxbench::Register kRegister("draw batch", BatchBench);

}  // namespace
