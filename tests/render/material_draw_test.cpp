// The material drawing on a real device: every draw type covers the same
// pixels with the same model, and the states around a material.
#include "render/material_draw.h"

#include <gtest/gtest.h>

#include <d3dx9.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_animation.h"
#include "models/model_store.h"
#include "render/draw_buffers_device.h"
#include "render/effect_slots.h"
#include "render/model_fixture.h"
#include "render/scene_models.h"
#include "support/d3d_fixture.h"
#include "support/log_capture.h"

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
    std::memcpy(saved_folder_, KX.DataFolder, sizeof saved_folder_);
    std::memcpy(saved_exe_, KX.ExeFolder, sizeof saved_exe_);
    BoneEffectUnmarked();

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
    BoneEffectUnmarked();
    std::memcpy(KX.DataFolder, saved_folder_, sizeof saved_folder_);
    std::memcpy(KX.ExeFolder, saved_exe_, sizeof saved_exe_);
  }

  // Effects go with each test's device, and no later test loads the bone
  // effect unless it asks to: a missing file would show a box.
  static void BoneEffectUnmarked() {
    ShaderResourcesRelease();
    EffectSlotGet(kEffectBone).reload = 0;
  }

  // The bone effect is loaded from `folder` at its next use.
  static void BoneEffectFrom(const std::string& folder) {
    std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s", folder.c_str());
    ShaderResourcesRelease();
    EffectSlotGet(kEffectBone).reload = 1;
  }

  ModelData* Model() { return ModelGet(id_); }
  // Texture 1 of the model: 4 x 4 texels of `argb`, owned by the companion.
  bool TextureGive(uint32_t argb) { return kxtest::ModelTextureGive(fixture_.Device(), id_, argb); }
  // Builds the draw buffers of `type`.
  void TypeSet(int32_t type) {
    Model()->VbType = type;
    Model()->Rebuild = 1;
    ASSERT_TRUE(ModelBufferRebuild(Model()));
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
  char saved_folder_[sizeof KX.DataFolder] = {};
  char saved_exe_[sizeof KX.ExeFolder] = {};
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
      {"HLSL", VB_TYPE::HLSL, 3},  // by the bone effect
      {"DISPLACEMENT", VB_TYPE::DISPLACEMENT, 3},  // a height map of 0
  };
  ASSERT_TRUE(TextureGive(0xFF000000));
  Model()->Materials[0].DisplacementTexture = 1;
  Model()->Subdivision = 0;  // the displaced copy keeps the model's faces
  KX.LightingOn = 0;  // the bone effect's colours unlit too
  BoneEffectFrom(kxtest::ExeFolderGet() + "\\Data");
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
  EXPECT_NE(EffectSlotGet(kEffectBone).effect, nullptr);
}

// The material's own states: the pass flags against DrawMode and Glow, the
// alpha test, and what the end step leaves on the device.
TEST_F(MaterialDrawTest, PassFlagsDrawModeAndAlphaTestDecideWhatIsDrawn) {
  struct Case {
    const char* name;
    int32_t type;
    uint8_t normal_pass, glow_pass;
    int32_t draw_mode;
    uint8_t glow, alpha_test;
    int16_t alpha_ref;
    int32_t fill_mode;
    bool drawn;
  };
  const Case cases[] = {
      {"normal pass", VB_TYPE::OFF, 1, 0, 4, 0, 0, 0, 2, true},
      {"hidden material", VB_TYPE::INDEX, 1, 0, 0, 0, 0, 0, 1, false},
      {"glow pass, glowing", VB_TYPE::ON, 0, 1, 4, 1, 0, 0, 2, true},
      {"glow pass, not glowing", VB_TYPE::OFF, 0, 1, 4, 0, 0, 0, 2, false},
      {"bone type ignores the passes", VB_TYPE::HLSL, 0, 1, 4, 0, 0, 0, 2, true},
      {"alpha 128 under reference 200", VB_TYPE::CPU, 1, 0, 4, 0, 1, 200, 2, false},
      {"alpha 128 over reference 50", VB_TYPE::CPU, 1, 0, 4, 0, 1, 50, 2, true},
      {"bone type keeps the alpha test", VB_TYPE::HLSL, 1, 0, 4, 0, 1, 200, 2, false},
  };
  Renderer& renderer = RendererGet();
  IDirect3DDevice9* d = fixture_.Device();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelMaterial& material = Model()->Materials[0];
    material.DrawMode = c.draw_mode;
    material.Glow = c.glow;
    material.AlphaTest = c.alpha_test;
    material.AlphaRef = c.alpha_ref;
    material.Color.a = 128;
    Model()->FillMode = c.fill_mode;
    TypeSet(c.type);  // the colour is in the buffers
    renderer.normal_pass = c.normal_pass;
    renderer.glow_pass = c.glow_pass;
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT);
    Draw();
    renderer.normal_pass = 1;
    renderer.glow_pass = 0;
    EXPECT_EQ(At(0.27f, 0.5f) != kBackground, c.drawn);
    DWORD fill = 0, alpha_test = 1;
    d->GetRenderState(D3DRS_FILLMODE, &fill);
    d->GetRenderState(D3DRS_ALPHATESTENABLE, &alpha_test);
    EXPECT_EQ(fill, DWORD(D3DFILL_SOLID));
    EXPECT_EQ(alpha_test, DWORD(FALSE));
  }
}

// Stage 0's texture: the Textured byte counts on the buffer path only; a
// keyed material track overrides the material's texture; an index outside
// the model's textures gives none.
TEST_F(MaterialDrawTest, TheTextureRule) {
  ASSERT_TRUE(TextureGive(0xFFFF0000));
  ModelData* m = Model();

  struct Case {
    const char* name;
    int32_t type;
    uint8_t textured;
    int32_t texture_index;
    int16_t key_texture;  // -1: no track
    uint32_t colour;
    bool tex1;  // in shader mode "Tex1" gets texture 1
  };
  const Case cases[] = {
      {"textured", VB_TYPE::OFF, 1, 1, -1, 0xFF0000, true},
      {"not textured", VB_TYPE::OFF, 0, 1, -1, 0xFFFFFF, false},
      {"bone type ignores Textured", VB_TYPE::HLSL, 0, 1, -1, 0xFF0000, true},
      {"index outside the textures", VB_TYPE::INDEX, 1, 5, -1, 0xFFFFFF, false},
      {"texture 0 is none", VB_TYPE::ON, 1, 0, -1, 0xFFFFFF, false},
      {"a track key's texture", VB_TYPE::CPU, 1, 0, 1, 0xFF0000, true},
      {"a track key outside the textures", VB_TYPE::CPU, 1, 1, 9, 0xFFFFFF, false},
  };
  auto prepare = [&](const Case& c) {
    TypeSet(c.type);
    m->Materials[0].Textured = c.textured;
    m->Materials[0].TextureIndex = c.texture_index;
    m->Motions[0].Tracks.clear();
    if (c.key_texture >= 0) {
      MaterialTrack track{};
      track.KeyCount = 1;
      track.Keys[0].TextureIndex = c.key_texture;
      m->Motions[0].Tracks.push_back(track);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare(c);
    Draw();
    EXPECT_EQ(At(0.27f, 0.5f), c.colour);
    IDirect3DBaseTexture9* stage0 = nullptr;
    fixture_.Device()->GetTexture(0, &stage0);
    EXPECT_EQ(stage0, nullptr);  // the end step
    if (stage0) stage0->Release();
  }

  // In shader mode the texture the rule picks goes to the scene effect's
  // "Tex1" as well, which the shader frame draws the material with, whatever
  // the draw type and wherever the texture came from.
  std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s\\Data", kxtest::ExeFolderGet().c_str());
  EffectSlotGet(kEffectHlsl3D).reload = 1;
  EffectSlotLoad(kEffectHlsl3D, "HLSL_3D", true);
  ID3DXEffect* scene = EffectSlotGet(kEffectHlsl3D).effect;
  ASSERT_NE(scene, nullptr);
  KX.LibConfig.ShaderMode = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("shader mode, ") + c.name);
    prepare(c);
    ASSERT_EQ(scene->SetTexture("Tex1", nullptr), D3D_OK);
    Draw();
    IDirect3DBaseTexture9* tex1 = nullptr;
    ASSERT_EQ(scene->GetTexture("Tex1", &tex1), D3D_OK);
    EXPECT_EQ(tex1, c.tex1 ? RenderCompanionGet(id_)->Textures[1] : nullptr);
    if (tex1) tex1->Release();
  }
}

// A bump-ground material loads its effect when the slot is marked, from the
// data folder beside the executable, and draws nothing of its own yet.
TEST_F(MaterialDrawTest, ABumpGroundMaterialLoadsItsEffectOncePerMarking) {
  std::snprintf(KX.ExeFolder, sizeof KX.ExeFolder, "%s", kxtest::ExeFolderGet().c_str());
  std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s", "elsewhere");
  TypeSet(VB_TYPE::BUMPGROUND);
  EffectSlotGet(kEffectBumpGround).reload = 1;
  kxtest::Capture capture;
  EXPECT_EQ(Draw(), 0);
  EXPECT_EQ(std::string(KX.DataFolder), kxtest::ExeFolderGet() + "\\Data");
  EXPECT_EQ(EffectSlotGet(kEffectBumpGround).reload, 0);
  EXPECT_NE(EffectSlotGet(kEffectBumpGround).effect, nullptr);
  EXPECT_TRUE(capture.Boxes().empty());
  EXPECT_EQ(At(0.27f, 0.5f), kBackground);
}

// True when every marked pixel of `a` has a marked pixel of `b` at most one
// pixel away.
bool WithinOnePixel(const std::vector<bool>& a, const std::vector<bool>& b) {
  for (int y = 0; y < int(kSize); ++y)
    for (int x = 0; x < int(kSize); ++x) {
      if (!a[size_t(y) * kSize + size_t(x)]) continue;
      bool close = false;
      for (int dy = -1; dy <= 1 && !close; ++dy)
        for (int dx = -1; dx <= 1 && !close; ++dx) {
          const int px = x + dx, py = y + dy;
          close = px >= 0 && py >= 0 && px < int(kSize) && py < int(kSize) && b[size_t(py) * kSize + size_t(px)];
        }
      if (!close) return false;
    }
  return true;
}

// The bone effect skins the sub-mesh as the processor skins the CPU buffers:
// the triangle, bound to bone 1, turned half a turn about its middle.
TEST_F(MaterialDrawTest, TheBoneEffectSkinsLikeTheProcessor) {
  KX.LightingOn = 0;  // vertex colours as they are
  ModelData* m = Model();
  for (int32_t i = 4; i < 7; ++i) m->Skin[size_t(i)] = ModelSkin{1, 0, 1, 0};
  kxtest::SubMeshesFromFaces(m);
  m->Animated = 1;
  RenderCompanion* companion = RenderCompanionGet(id_);
  ModelPoseStateSize(&companion->Pose, 2);
  D3DXMATRIX bind, turn, back, pose;
  D3DXMatrixTranslation(&bind, 0.72f, 0.5f, 0);
  D3DXMatrixRotationZ(&turn, D3DX_PI);
  D3DXMatrixTranslation(&back, 0.72f, 0.5f, 0);
  D3DXMatrixMultiply(&pose, &turn, &back);
  std::memcpy(&companion->Pose.Bones[1].Bind, static_cast<const D3DMATRIX*>(&bind), sizeof(Mat4));
  std::memcpy(&companion->Pose.Bones[1].Pose, static_cast<const D3DMATRIX*>(&pose), sizeof(Mat4));

  // A world transform of its own, which the effect's view-projection
  // carries.
  D3DXMATRIX world;
  D3DXMatrixTranslation(&world, 0.05f, 0, 0);
  fixture_.Device()->SetTransform(D3DTS_WORLD, &world);
  TypeSet(VB_TYPE::CPU);
  ASSERT_TRUE(ModelSkinUpdate(Model(), RenderCompanionGet(id_)->Pose));
  Draw();
  const std::vector<bool> processor = Mask();
  // The triangle moved: its old lower left is empty, its new top is drawn.
  EXPECT_EQ(At(0.65f, 0.25f), kBackground);
  EXPECT_NE(At(0.77f, 0.75f), kBackground);

  BoneEffectFrom(kxtest::ExeFolderGet() + "\\Data");
  TypeSet(VB_TYPE::HLSL);
  kxtest::Capture capture;
  EXPECT_EQ(Draw(), 3);  // one pass
  ASSERT_NE(EffectSlotGet(kEffectBone).effect, nullptr);
  EXPECT_TRUE(capture.Boxes().empty());
  const std::vector<bool> effect = Mask();
  EXPECT_TRUE(WithinOnePixel(effect, processor));
  EXPECT_TRUE(WithinOnePixel(processor, effect));
  EXPECT_EQ(At(0.65f, 0.25f), kBackground);

  // The blend states are put back for the fixed-function draws that follow.
  DWORD blend = 1, indexed = 1;
  fixture_.Device()->GetRenderState(D3DRS_VERTEXBLEND, &blend);
  fixture_.Device()->GetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, &indexed);
  EXPECT_EQ(blend, DWORD(D3DVBF_DISABLE));
  EXPECT_EQ(indexed, DWORD(FALSE));
  IDirect3DVertexShader9* shader = nullptr;
  fixture_.Device()->GetVertexShader(&shader);
  EXPECT_EQ(shader, nullptr);
  if (shader) shader->Release();
}

// Without the bone effect: one ERROR box per marking, and the material in its
// rest shape through the fixed function.
TEST_F(MaterialDrawTest, AMissingBoneEffectDrawsTheRestShape) {
  TypeSet(VB_TYPE::OFF);
  Draw();
  const std::vector<bool> rest = Mask();
  BoneEffectFrom(kxtest::ExeFolderGet() + "\\no_such_data");
  TypeSet(VB_TYPE::HLSL);
  kxtest::Capture capture;
  Draw();
  Draw();
  ASSERT_EQ(capture.Boxes().size(), 1u);
  EXPECT_EQ(capture.Boxes()[0].caption, "ERROR");
  EXPECT_EQ(EffectSlotGet(kEffectBone).effect, nullptr);
  EXPECT_EQ(Mask(), rest);
}

}  // namespace
}  // namespace KXL
