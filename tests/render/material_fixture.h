// The fixture of the material drawing's device tests: a small model in the
// unit square drawn by MaterialDraw on a device of its own, and its pixels
// read back.
#pragma once

#include <gtest/gtest.h>

#include <d3dx9.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_animation.h"
#include "models/model_store.h"
#include "render/bump_ground.h"
#include "render/bent_strip.h"
#include "render/bump_map.h"
#include "render/draw_buffers_device.h"
#include "render/effect_slots.h"
#include "render/material_draw.h"
#include "render/model_fixture.h"
#include "render/scene_models.h"
#include "render/shader_frame.h"
#include "support/colour_near.h"
#include "support/d3d_fixture.h"
#include "support/log_capture.h"

namespace KXL {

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
    std::memcpy(saved_folder_, KX.DataFolder, sizeof saved_folder_);
    std::memcpy(saved_exe_, KX.ExeFolder, sizeof saved_exe_);
    EffectsUnmarked();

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
    kxtest::UnitSquareView(d);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  }
  void TearDown() override {
    if (id_ >= 0) {
      ModelDelete(id_);
      ModelPurge();
    }
    DrawScratch = saved_scratch_;
    KX.LightingOn = saved_lighting_;
    KX.LibConfig.ShaderMode = 0;
    EffectsUnmarked();
    std::memcpy(KX.DataFolder, saved_folder_, sizeof saved_folder_);
    std::memcpy(KX.ExeFolder, saved_exe_, sizeof saved_exe_);
  }

  // Effects, and what the bump paths made, go with each test's device, and
  // no later test loads the effects of the bone and bump paths unless it
  // asks to: a missing file would show a box.
  static void EffectsUnmarked() {
    ShaderResourcesRelease();
    BumpMapShaderRelease();
    BumpGroundRelease();
    for (const int slot : {kEffectBone, kEffectBumpMap, kEffectBumpGround}) EffectSlotGet(slot).reload = 0;
  }

  // The bone effect is loaded from `folder` at its next use.
  static void BoneEffectFrom(const std::string& folder) {
    std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s", folder.c_str());
    ShaderResourcesRelease();
    EffectSlotGet(kEffectBone).reload = 1;
  }

  ModelData* Model() { return ModelGet(id_); }
  // Texture `index` (1 unless given) of the model: 4 x 4 texels of `argb`,
  // owned by the companion.
  bool TextureGive(uint32_t argb, int32_t index = 1) {
    return kxtest::ModelTextureGive(fixture_.Device(), id_, argb, index);
  }
  // Builds the draw buffers of `type`.
  void TypeSet(int32_t type) {
    Model()->VbType = type;
    Model()->Rebuild = 1;
    ASSERT_TRUE(ModelBufferRebuild(Model()));
    ASSERT_EQ(Model()->VbType, type);
  }
  // One frame with the entries of `materials` drawn (material 0 unless
  // given), in order; returns the polygons it counted.
  int32_t Draw(std::initializer_list<int32_t> materials = {0}) {
    return FrameDraw([&](Renderer* renderer) {
      for (const int32_t m : materials) MaterialDraw(renderer, DrawEntry{-1, id_, m, {0, 0, 0}, 0});
    });
  }
  // One frame in shader mode (off again after) with material 0 drawn as
  // the shader frame's pass of `technique` draws it (ShaderEntryDraw: an
  // HLSL model through the technique's skinning twin), the build's scene
  // effect placing it by the device's view and projection both from the
  // camera and from the light, an untextured material in its own colour;
  // returns the polygons it counted.
  int32_t PassDraw(const char* technique) {
    std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s\\Data", kxtest::ExeFolderGet().c_str());
    KX.LibConfig.ShaderMode = 1;
    if (!EffectSlotGet(kEffectHlsl3D).effect) EffectSlotGet(kEffectHlsl3D).reload = 1;
    EffectSlotLoad(kEffectHlsl3D, "HLSL_3D", true);
    ID3DXEffect* fx = EffectSlotGet(kEffectHlsl3D).effect;
    EXPECT_NE(fx, nullptr);
    if (!fx) return 0;
    D3DXMATRIX view, projection, view_projection;
    fixture_.Device()->GetTransform(D3DTS_VIEW, &view);
    fixture_.Device()->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&view_projection, &view, &projection);
    fx->SetMatrix("WVProj", &view_projection);
    fx->SetMatrix("LightVProj", &view_projection);
    fx->SetBool("bTex", FALSE);
    EXPECT_EQ(fx->SetTechnique(technique), D3D_OK) << technique;
    const int32_t polygons =
        FrameDraw([&](Renderer*) { ShaderEntryDraw(fx, DrawEntry{-1, id_, 0, {0, 0, 0}, 0}); });
    KX.LibConfig.ShaderMode = 0;
    return polygons;
  }
  // Clears the target and the depth, runs `draw` in a scene, reads the
  // pixels back; returns the polygons counted.
  template <typename DrawFn>
  int32_t FrameDraw(DrawFn&& draw) {
    IDirect3DDevice9* d = fixture_.Device();
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
    EXPECT_TRUE(SUCCEEDED(d->BeginScene()));
    Renderer& renderer = RendererGet();
    renderer.polygon_count = 0;
    draw(&renderer);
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
  char saved_folder_[sizeof KX.DataFolder] = {};
  char saved_exe_[sizeof KX.ExeFolder] = {};
  int32_t id_ = -1;
  std::vector<uint32_t> pixels_;
};

// True when every marked pixel of `a` has a marked pixel of `b` at most one
// pixel away.
inline bool WithinOnePixel(const std::vector<bool>& a, const std::vector<bool>& b) {
  return kxtest::MaskWithinOnePixel(a, b, int(kSize), int(kSize));
}

}  // namespace KXL
