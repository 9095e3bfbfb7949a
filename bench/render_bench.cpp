// Immediate drawing and the frame on Wine's device: a frame of 10,000 small
// quads through the library's batched QuadDraw beside the same quads as one
// DrawPrimitiveUP each, and beside the same triangles made beforehand and
// drawn in one call; and an empty SceneRender beside a bare
// Clear/BeginScene/EndScene/Present loop on the same device.
#include <windows.h>
#include <d3d9.h>

#include <cstdio>
#include <vector>

#include "bench.h"
#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "render/draw_rules.h"
#include "render/immediate_draw.h"
#include "render/scene_render.h"
#include "support/d3d_fixture.h"

namespace {

constexpr int kQuads = 10000;

// Quad i of the frame: 100 a row, 5 x 3 pixels each, its colour by i.
void QuadCorners(int i, KXL::ScreenVertex quad[4]) {
  const float x = static_cast<float>(i % 100) * 6.0f;
  const float y = static_cast<float>(i / 100) * 4.0f;
  const uint32_t c = KXL::ColorPack(i & 255, 128, 255 - (i & 255), 255);
  quad[0] = {x, y, 0, 1, c, 0, 0};
  quad[1] = {x + 5, y, 0, 1, c, 0, 0};
  quad[2] = {x + 5, y + 3, 0, 1, c, 0, 0};
  quad[3] = {x, y + 3, 0, 1, c, 0, 0};
}

void QuadsOneCallEach() {
  for (int i = 0; i < kQuads; ++i) {
    KXL::ScreenVertex quad[4];
    QuadCorners(i, quad);
    KXL::Device->SetFVF(KXL::kScreenVertexFvf);
    KXL::Device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(KXL::ScreenVertex));
  }
}

std::vector<KXL::ScreenVertex>& Prebuilt() {
  static std::vector<KXL::ScreenVertex> list;
  return list;
}

// The lower bound: the same triangles as one list made beforehand.
void QuadsPrebuilt() {
  std::vector<KXL::ScreenVertex>& list = Prebuilt();
  if (list.empty()) {
    for (int i = 0; i < kQuads; ++i) {
      KXL::ScreenVertex quad[4];
      QuadCorners(i, quad);
      KXL::ScreenVertex tri[6];
      KXL::QuadTriangles(quad, tri);
      list.insert(list.end(), tri, tri + 6);
    }
  }
  KXL::Device->SetFVF(KXL::kScreenVertexFvf);
  KXL::Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kQuads * 2, list.data(), sizeof(KXL::ScreenVertex));
}

void QuadsBatched() {
  for (int i = 0; i < kQuads; ++i) {
    const int x = (i % 100) * 6;
    const int y = (i / 100) * 4;
    const int r = i & 255, b = 255 - (i & 255);
    KXL::KX.QuadDraw(x, y, r, 128, b, 255, 0, 0, x + 5, y, r, 128, b, 255, 0, 0, x + 5, y + 3, r, 128, b, 255,
                     0, 0, x, y + 3, r, 128, b, 255, 0, 0);
  }
  KXL::ImmediateFlush();
}

void Frame(void (*draw)()) {
  IDirect3DDevice9* d = KXL::Device;
  d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff404080, 1.0f, 0);
  d->BeginScene();
  d->SetTexture(0, nullptr);
  draw();
  d->EndScene();
  d->Present(nullptr, nullptr, nullptr, nullptr);
}

void RenderBench() {
  const kxtest::D3DFixture bench_device(640, 480);  // installed as the library's device
  if (!bench_device.Ok()) {
    std::printf("(no Direct3D device: render rows skipped)\n");
    return;
  }
  KXL::KX.ScreenScaleX = KXL::KX.ScreenScaleY = 1.0f;
  KXL::Light.FadeLevel = 1.0f;  // no fade quad over the empty frame

  const uint32_t calls_before = KXL::ImmediateDrawCalls();
  Frame(QuadsBatched);
  const uint32_t batched_calls = KXL::ImmediateDrawCalls() - calls_before;
  std::printf("(10,000 quads a frame, batched in %u draw calls; peers: one DrawPrimitiveUP per quad, and\n"
              " the same triangles made beforehand in one call)\n",
              batched_calls);
  kxbench::RowPair("frame of 10,000 QuadDraw / one call per quad", [] { Frame(QuadsBatched); },
                   [] { Frame(QuadsOneCallEach); }, 3, 9, KXL::Device);
  kxbench::RowPair("frame of 10,000 QuadDraw / one prebuilt call", [] { Frame(QuadsBatched); },
                   [] { Frame(QuadsPrebuilt); }, 3, 9, KXL::Device);

  std::printf("(peer: Clear, BeginScene, EndScene, Present on the same device)\n");
  kxbench::RowPair(
      "empty SceneRender + Present / bare frame",
      [] {
        KXL::SceneRender();
        KXL::Device->Present(nullptr, nullptr, nullptr, nullptr);
      },
      [] {
        IDirect3DDevice9* d = KXL::Device;
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff404080, 1.0f, 0);
        d->BeginScene();
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
      },
      40, 9, KXL::Device);
}

const kxbench::Register kRegister("render", RenderBench);

}  // namespace
