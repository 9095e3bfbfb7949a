// The material drawing on a real device: every draw type covers the same
// pixels with the same model, and the states around a material.
#include "render/material_draw.h"

#include <gtest/gtest.h>

#include <d3dx9.h>

#include <vector>

#include "core/display/device.h"
#include "core/system/lib_init.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_store.h"
#include "render/draw_buffers_device.h"
#include "render/model_fixture.h"
#include "support/d3d_fixture.h"

namespace KXL {
namespace {

constexpr UINT kSize = 64;
constexpr uint32_t kBackground = 0x000020;

// A model in the unit square seen through an orthographic camera: a quad on
// the left (0.1..0.45) and a triangle on the right, both clockwise on the
// screen so that the default culling keeps them; white, unlit.
class MaterialDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixture_.Ok());
    scratch_.resize(size_t(LibCapacity > 0 ? LibCapacity : 1) * 6);
    saved_scratch_ = DrawScratch;
    DrawScratch = reinterpret_cast<uint8_t*>(scratch_.data());
    saved_lighting_ = KX.LightingOn;
    KX.LightingOn = 1;

    id_ = ModelSlotReserve();
    ASSERT_GE(id_, 0);
    ModelData* m = ModelGet(id_);
    m->Positions = {{0.1f, 0.2f, 0}, {0.1f, 0.8f, 0}, {0.45f, 0.8f, 0}, {0.45f, 0.2f, 0},
                    {0.55f, 0.2f, 0}, {0.75f, 0.8f, 0}, {0.9f, 0.2f, 0}};
    const size_t n = m->Positions.size();
    m->Normals.assign(n, Vec3{0, 0, -1});
    m->Colors.assign(n, ModelColor{255, 255, 255, 255});
    m->Uvs.assign(n, ModelUv{0, 0});
    m->Skin.assign(n, ModelSkin{0, 0, 1, 0});
    m->PositionCount = m->NormalCount = m->ColorCount = m->UvCount = int32_t(n);
    m->SkinnedPositions = m->Positions;
    m->SkinnedNormals = m->Normals;
    m->Faces = {kxtest::FaceOf({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0), kxtest::FaceOf({{4, 4}, {5, 5}, {6, 6}}, 0)};
    for (ModelFace& f : m->Faces) f.Normal = Vec3{0, 0, -1};
    m->FaceCount = 2;
    m->Materials[0].Color = ModelColor{255, 255, 255, 255};
    m->Materials[0].DrawMode = 4;
    for (float& c : m->ColorScale) c = 255;
    m->FillMode = 2;
    m->Lighting = 0;
    m->Version = kKxpVersionCurrent;
    kxtest::SubMeshesFromFaces(m);
    m->Loaded.store(1);
    RenderCompanionSize(RenderCompanionGet(id_));
    ModelReadinessPoll();

    IDirect3DDevice9* d = fixture_.Device();
    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixOrthoOffCenterLH(&projection, 0, 1, 0, 1, -1, 1);
    d->SetTransform(D3DTS_WORLD, &identity);
    d->SetTransform(D3DTS_VIEW, &identity);
    d->SetTransform(D3DTS_PROJECTION, &projection);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
  }
  void TearDown() override {
    if (id_ >= 0) {
      ModelDelete(id_);
      ModelPurge();
    }
    DrawScratch = saved_scratch_;
    KX.LightingOn = saved_lighting_;
  }

  ModelData* Model() { return ModelGet(id_); }
  // Builds the draw buffers of `type`.
  void TypeSet(int32_t type) {
    Model()->VbType = type;
    Model()->Rebuild = 1;
    ASSERT_TRUE(ModelBufferRebuild(id_));
    ASSERT_EQ(Model()->VbType, type);
  }
  // One frame with material 0 drawn; returns the polygons it counted.
  int32_t Draw() {
    IDirect3DDevice9* d = fixture_.Device();
    d->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0);
    EXPECT_TRUE(SUCCEEDED(d->BeginScene()));
    Renderer& renderer = RendererGet();
    renderer.polygon_count = 0;
    MaterialDraw(&renderer, DrawEntry{-1, id_, 0, {0, 0, 0}, 0});
    d->EndScene();
    Read();
    return renderer.polygon_count;
  }
  void Read() {
    IDirect3DDevice9* d = fixture_.Device();
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    pixels_.assign(kSize * kSize, 0);
    ASSERT_TRUE(SUCCEEDED(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)));
    ASSERT_TRUE(SUCCEEDED(d->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr)));
    ASSERT_TRUE(SUCCEEDED(d->GetRenderTargetData(back, copy)));
    D3DLOCKED_RECT locked;
    ASSERT_TRUE(SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)));
    for (UINT y = 0; y < kSize; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
      for (UINT x = 0; x < kSize; ++x) pixels_[y * kSize + x] = row[x] & 0xFFFFFF;
    }
    copy->UnlockRect();
    copy->Release();
    back->Release();
  }
  // Pixel at the model's (x, y), y up.
  uint32_t At(float x, float y) const {
    return pixels_[size_t(int((1 - y) * kSize)) * kSize + size_t(int(x * kSize))];
  }
  std::vector<bool> Mask() const {
    std::vector<bool> mask(pixels_.size());
    for (size_t i = 0; i < pixels_.size(); ++i) mask[i] = pixels_[i] != kBackground;
    return mask;
  }

  kxtest::D3DFixture fixture_{kSize, kSize};
  std::vector<WorldVertex> scratch_;
  uint8_t* saved_scratch_ = nullptr;
  int32_t saved_lighting_ = 0;
  int32_t id_ = -1;
  std::vector<uint32_t> pixels_;
};

TEST_F(MaterialDrawTest, EveryDrawTypeCoversTheSameTriangles) {
  struct Case {
    const char* name;
    int32_t type;
    int32_t polygons;
  };
  const Case cases[] = {
      {"OFF", VB_TYPE::OFF, 3},     {"CPU", VB_TYPE::CPU, 3},        {"ON", VB_TYPE::ON, 3},
      {"INDEX", VB_TYPE::INDEX, 3}, {"GROUP", VB_TYPE::GROUP, 0},    {"INDEXUP", VB_TYPE::INDEXUP, 2},
      {"HLSL", VB_TYPE::HLSL, 3},
  };
  TypeSet(VB_TYPE::OFF);
  Draw();
  const std::vector<bool> reference = Mask();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypeSet(c.type);
    EXPECT_EQ(Draw(), c.polygons);
    EXPECT_EQ(At(0.27f, 0.5f), 0xFFFFFFu);  // the quad's centre
    EXPECT_EQ(At(0.72f, 0.4f), 0xFFFFFFu);  // inside the triangle
    EXPECT_EQ(At(0.5f, 0.5f), kBackground);  // between them
    EXPECT_EQ(At(0.01f, 0.01f), kBackground);
    EXPECT_EQ(At(0.99f, 0.99f), kBackground);
    int32_t differing = 0;
    const std::vector<bool> mask = Mask();
    for (size_t i = 0; i < mask.size(); ++i) differing += mask[i] != reference[i];
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
}  // namespace KXL
