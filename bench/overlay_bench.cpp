// The 2D layers of the overlay on the device: particles drawn in batches
// beside one draw call per particle (the peer), and 500 2D objects updated
// and drawn. Frame times include waiting for the device to finish the frame.
#include <windows.h>
#include <d3d9.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "anim2d/anim2d_scene.h"
#include "app/animation_update.h"
#include "anim2d/obj2_animation.h"
#include "bench.h"
#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "render/overlay_2d.h"
#include "support/d3d_fixture.h"

namespace {

// Clears, draws inside a scene and waits for the picture by reading a pixel
// of the back buffer back.
template <typename Draw>
void Frame(IDirect3DDevice9* d, IDirect3DSurface9* back, IDirect3DSurface9* copy, Draw draw) {
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff202020, 1.0f, 0);
  d->BeginScene();
  draw();
  d->EndScene();
  d->GetRenderTargetData(back, copy);
}

IDirect3DTexture9* DotTexture(IDirect3DDevice9* d) {
  IDirect3DTexture9* t = nullptr;
  if (FAILED(d->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr))) return nullptr;
  D3DLOCKED_RECT r;
  t->LockRect(0, &r, nullptr, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) static_cast<uint32_t*>(r.pBits)[y * r.Pitch / 4 + x] = 0x80ffc060;
  t->UnlockRect(0);
  return t;
}

std::vector<KXL::OverlayQuad> Sprites(IDirect3DTexture9* t, int n) {
  std::vector<KXL::OverlayQuad> quads;
  for (int i = 0; i < n; ++i) {
    const int x = (i * 37) % 1270, y = (i * 53) % 710;
    quads.push_back(KXL::OverlayQuad{t, 1, {x, x + 8, x + 8, x}, {y, y, y + 8, y + 8}, 0xc0ffffff});
  }
  return quads;
}

// What drawing every quad by itself costs: the quad's blend type, its fan of
// two triangles, blend type 0 again.
void OneCallEach(IDirect3DDevice9* d, const std::vector<KXL::OverlayQuad>& quads) {
  d->SetFVF(KXL::kOverlayFvf);
  for (const KXL::OverlayQuad& q : quads) {
    d->SetTexture(0, q.Texture);
    KXL::OverlayBlendApply(d, q.BlendType);
    const float u[4] = {0.01f, 0.99f, 0.99f, 0.01f}, v[4] = {0.01f, 0.01f, 0.99f, 0.99f};
    KXL::OverlayVertex fan[4];
    for (int c = 0; c < 4; ++c) fan[c] = {float(q.X[c]), float(q.Y[c]), 0, 1, q.Colour, u[c], v[c]};
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fan, sizeof(KXL::OverlayVertex));
    KXL::OverlayBlendApply(d, 0);
  }
}

void OverlayBench() {
  kxtest::D3DFixture fixture(1280, 720);
  if (!fixture.Ok()) {
    std::printf("overlay: no device\n");
    return;
  }
  KXL::WindowWidth = 1280;
  KXL::WindowHeight = 720;
  KXL::KX.ScreenScaleX = KXL::KX.ScreenScaleY = 1.0f;  // as the start-up's text font sets them
  IDirect3DDevice9* d = fixture.Device();
  IDirect3DSurface9* back = nullptr;
  IDirect3DSurface9* copy = nullptr;
  d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  d->CreateOffscreenPlainSurface(1280, 720, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
  IDirect3DTexture9* dot = DotTexture(d);

  for (int n : {1000, 10000}) {
    const std::vector<KXL::OverlayQuad> quads = Sprites(dot, n);
    kxbench::RowPair(
        n == 1000 ? "frame of 1k particles / one call each" : "frame of 10k particles / one call each",
        [&] {
          Frame(d, back, copy, [&] {
            KXL::OverlayBatch batch(d);
            for (const KXL::OverlayQuad& q : quads) batch.Add(q);
          });
        },
        [&] { Frame(d, back, copy, [&] { OneCallEach(d, quads); }); }, 3, 5, d);
  }

  // 500 objects of three parts each on one texture, through the library's
  // own tables: the pass's pose, then the frame's quads.
  KXL::Obj2List& list = KXL::Obj2Objects();
  list.Clear();
  for (int i = 0; i < 500; ++i) {
    KXL::Obj2Data* obj = list.Get(list.Create());
    KXL::Obj2State* state = list.StateGet(i);
    state->TextureInfo[0] = std::make_unique<KXL::Obj2TextureInfo>();
    state->TextureInfo[0]->Width = state->TextureInfo[0]->Height = 8;
    dot->AddRef();
    state->Textures[0] = dot;
    obj->PartCount = 4;
    KXL::Obj2_PosSetInt(obj, (i * 37) % 1280, (i * 53) % 720);
  }
  const double pass = kxbench::NsPerOp(
      [&] {
        KXL::Anim2DUpdate(1.0f);
        Frame(d, back, copy, [] { KXL::Obj2DrawAllLayer(); });
      },
      10, 5);
  std::printf("%-*s %12.2f   us per pass (update, draw, frame)\n", kxbench::kNameWidth,
              "500 2D objects updated, drawn", pass / 1e3);
  list.Clear();

  dot->Release();
  copy->Release();
  back->Release();
}

const kxbench::Register kOverlay("overlay", OverlayBench);

}  // namespace
