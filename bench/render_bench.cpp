// Immediate drawing and the frame on Wine's device: a frame of 10,000 small
// quads through the library's batched QuadDraw beside the same quads as one
// DrawPrimitiveUP each; and an empty SceneRender beside a bare
// Clear/BeginScene/EndScene/Present loop on the same device.
#include <windows.h>
#include <d3d9.h>

#include <algorithm>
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
  const double batched = kxbench::NsPerOp([] { Frame(QuadsBatched); }, 3);
  const double one_each = kxbench::NsPerOp([] { Frame(QuadsOneCallEach); }, 3);
  const double floor = kxbench::NsPerOp([] { Frame(QuadsPrebuilt); }, 3);
  std::printf("(10,000 quads a frame; peer: one DrawPrimitiveUP per quad; batched: %u draw calls;\n"
              " the same triangles prebuilt in one call take %.1f ns a frame)\n",
              batched_calls, floor);
  kxbench::Row("frame of 10,000 QuadDraw", batched, one_each);

  // Presenting on the shared display is noisy: the two loops take turns, and
  // each keeps the median of its turns.
  std::vector<double> scene_turns, bare_turns;
  for (int turn = 0; turn < 9; ++turn) {
    scene_turns.push_back(kxbench::NsPerOp(
        [] {
          KXL::SceneRender();
          KXL::Device->Present(nullptr, nullptr, nullptr, nullptr);
        },
        40, 1));
    bare_turns.push_back(kxbench::NsPerOp(
        [] {
          IDirect3DDevice9* d = KXL::Device;
          d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff404080, 1.0f, 0);
          d->BeginScene();
          d->EndScene();
          d->Present(nullptr, nullptr, nullptr, nullptr);
        },
        40, 1));
  }
  std::sort(scene_turns.begin(), scene_turns.end());
  std::sort(bare_turns.begin(), bare_turns.end());
  const double scene = scene_turns[scene_turns.size() / 2];
  const double bare = bare_turns[bare_turns.size() / 2];
  std::printf("(peer: Clear, BeginScene, EndScene, Present on the same device)\n");
  kxbench::Row("empty SceneRender + Present", scene, bare);
}

const kxbench::Register kRegister("render", RenderBench);

}  // namespace
