// The render lists on a real device: two translucent materials of one model
// cover the same pixels; drawn far to near, the nearer colour lies on top.
#include "render/render_lists_device.h"

#include <gtest/gtest.h>

#include <d3dx9.h>

#include <vector>

#include "core/display/device.h"
#include "kxlib/kx.h"
#include "models/model_store.h"
#include "models/objects.h"
#include "render/draw_buffers_device.h"
#include "render/model_fixture.h"
#include "support/d3d_fixture.h"

namespace KXL {
namespace {

// Stands in for the material drawing: the ON buffer of the entry's material.
void OnBufferDraw(Renderer*, const DrawEntry& entry) {
  const MaterialBuffers& b = ModelDrawDataGet(entry.model_id)->buffers[size_t(entry.material)];
  Device->SetFVF(kModelVertexFvf);
  Device->SetStreamSource(0, b.VertexBuffer, 0, sizeof(ModelVertex));
  Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(b.Count / 3));
}

TEST(RenderListsDevice, TransparentMaterialsDrawFarToNear) {
  kxtest::D3DFixture fixture(32, 32);
  ASSERT_TRUE(fixture.Ok());
  const int32_t id = ModelSlotReserve();
  ASSERT_GE(id, 0);
  ModelData* m = ModelGet(id);
  // Two unit squares over the same pixels, one per material.
  m->Positions = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
  m->Normals.assign(4, Vec3{0, 0, -1});
  m->Colors.assign(4, ModelColor{255, 255, 255, 255});
  m->Uvs.assign(4, ModelUv{0, 0});
  m->Skin.assign(4, ModelSkin{0, 0, 1, 0});
  m->PositionCount = m->NormalCount = m->ColorCount = m->UvCount = 4;
  m->Faces = {kxtest::FaceOf({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0), kxtest::FaceOf({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 1)};
  m->FaceCount = 2;
  m->Materials.resize(2);
  ModelMaterialReset(&m->Materials[1]);
  m->MaterialCount = 2;
  m->Materials[0].Color = ModelColor{0, 0, 255, 128};  // blue, near
  m->Materials[0].Centre = Vec3{0, 0, 2};
  m->Materials[1].Color = ModelColor{0, 255, 0, 128};  // green, far
  m->Materials[1].Centre = Vec3{0, 0, 10};
  m->VbType = VB_TYPE::ON;
  m->Rebuild = 1;
  m->Loaded.store(1);
  RenderCompanionSize(RenderCompanionGet(id));
  ModelReadinessPoll();
  ASSERT_TRUE(ModelBufferRebuild(m));

  ObjectTable objects;
  const int32_t object = objects.Create();
  objects.Get(object)->ModelId = id;
  objects.MatrixUpdate(object);

  IDirect3DDevice9* d = fixture.Device();
  kxtest::UnitSquareView(d);  // each object's world is set by the drawing
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ZENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

  Renderer& renderer = RendererGet();
  const auto library_draw = renderer.material_draw;
  renderer.material_draw = OnBufferDraw;
  RenderListBuild(&objects);
  EXPECT_EQ(renderer.opaque.Count(), 0);
  ASSERT_EQ(renderer.transparent.Count(), 2);
  EXPECT_EQ(renderer.transparent[0].material, 1);

  d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  ASSERT_TRUE(SUCCEEDED(d->BeginScene()));
  RenderListDraw(&objects);
  d->EndScene();
  renderer.material_draw = library_draw;

  IDirect3DSurface9* back = nullptr;
  IDirect3DSurface9* copy = nullptr;
  ASSERT_TRUE(SUCCEEDED(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)));
  ASSERT_TRUE(SUCCEEDED(d->CreateOffscreenPlainSurface(32, 32, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr)));
  ASSERT_TRUE(SUCCEEDED(d->GetRenderTargetData(back, copy)));
  D3DLOCKED_RECT locked;
  ASSERT_TRUE(SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)));
  const uint32_t pixel = static_cast<const uint32_t*>(locked.pBits)[16 * locked.Pitch / 4 + 16];
  copy->UnlockRect();
  copy->Release();
  back->Release();
  // Green first at half strength, then blue over it: about (0, 64, 128).
  const int green = int((pixel >> 8) & 0xFF), blue = int(pixel & 0xFF);
  EXPECT_NEAR(green, 64, 3);
  EXPECT_NEAR(blue, 128, 3);

  ModelDelete(id);
  ModelPurge();
}

}  // namespace
}  // namespace KXL
