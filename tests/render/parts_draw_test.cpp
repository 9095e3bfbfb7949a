// Multi-part motion objects on Wine's device, filled through the calls of KX
// and moved by the main loop's animation update: each part drawn where a
// separate computation of the chained key values and the object placement
// puts it, and what the frame leaves out (the root, a single-part object,
// parts not drawn, models still loading, GROUP parts, the layout groups 14
// to 18, the shader frame), the parts' texture tables, the polygon counter,
// and the bump and bone paths.
#include "render/parts_draw.h"

#include <d3dx9.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/animation_update.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_store.h"
#include "models/parts_objects.h"
#include "render/bump_map.h"
#include "render/draw_buffers_device.h"
#include "render/effect_slots.h"
#include "render/frame_fixture.h"
#include "render/material_draw.h"
#include "render/scene_models.h"
#include "support/d3d_fixture.h"
#include "support/colour_near.h"
#include "support/log_capture.h"

namespace {

using KXL::KX;
using KXL::PartsKey;
using KXL::Vec3;
using kxtest::Rgb;

constexpr uint32_t kBack = Rgb(0, 0, 200);
constexpr uint32_t kRed = Rgb(255, 0, 0), kGreen = Rgb(0, 255, 0), kYellow = Rgb(255, 255, 0),
                   kWhite = Rgb(255, 255, 255), kMagenta = Rgb(255, 0, 255);

KXL::ModelColor Colour(uint32_t rgb) {
  return KXL::ModelColor{float((rgb >> 16) & 255), float((rgb >> 8) & 255), float(rgb & 255), 255};
}

PartsKey Key(Vec3 t, Vec3 r = {0, 0, 0}, Vec3 s = {1, 1, 1}) { return PartsKey{t, r, s}; }

// --- the independent placement ---------------------------------------------

struct P3 {
  double x, y, z;
};

// Where key values put point p: scaled, turned about X by r.y, about Y by
// r.x, about Z by -r.z (left-handed, degrees), then moved; a 3D object's
// placement reads its rotation the same way.
P3 Place(Vec3 t, Vec3 r, Vec3 s, P3 p) {
  const double d = 3.14159265358979323846 / 180.0;
  p = {p.x * s.x, p.y * s.y, p.z * s.z};
  const double ax = r.y * d, ay = r.x * d, az = -r.z * d;
  p = {p.x, p.y * std::cos(ax) - p.z * std::sin(ax), p.y * std::sin(ax) + p.z * std::cos(ax)};
  p = {p.x * std::cos(ay) + p.z * std::sin(ay), p.y, -p.x * std::sin(ay) + p.z * std::cos(ay)};
  p = {p.x * std::cos(az) - p.y * std::sin(az), p.x * std::sin(az) + p.y * std::cos(az), p.z};
  return {p.x + t.x, p.y + t.y, p.z + t.z};
}

Vec3 Mean(Vec3 a, Vec3 b) { return Vec3{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; }

// A multi-part object described for PartsObjectSet: one motion of 60 frames
// with keys at 0 and 30; part i has keys a[i] and b[i], parent parent[i],
// model model[i].
struct Object {
  std::vector<PartsKey> a, b;
  std::vector<int32_t> parent, model;
  std::vector<uint8_t> drawn;

  std::vector<std::vector<PartsKey>> keys;
  std::vector<const PartsKey*> motion_keys;
  std::vector<KXL::PartsPartDesc> descs;
  const int32_t frames[2] = {0, 30};

  void Add(PartsKey ka, PartsKey kb, int32_t p, int32_t m, uint8_t d = 1) {
    a.push_back(ka);
    b.push_back(kb);
    parent.push_back(p);
    model.push_back(m);
    drawn.push_back(d);
  }
  bool Set(int32_t slot) {
    keys.clear();
    for (size_t i = 0; i < a.size(); ++i) keys.push_back({a[i], b[i]});
    motion_keys.clear();
    for (const auto& k : keys) motion_keys.push_back(k.data());
    descs.clear();
    for (size_t i = 0; i < a.size(); ++i) descs.push_back({parent[i], model[i], drawn[i], &motion_keys[i]});
    const KXL::PartsMotionDesc motion = {60, 2, frames};
    return KX.PartsObjectSet(slot, int32_t(descs.size()), descs.data(), 1, &motion);
  }
  // Part i's origin in the world at a frame halfway from the last key to the
  // first (frame 45): two keys make the Catmull-Rom value there their mean.
  // Each part is carried by its parents of lower index, the whole by the
  // placement.
  P3 Origin(size_t i, Vec3 position, Vec3 rotation, Vec3 scale) const {
    P3 p = {0, 0, 0};
    for (size_t j = i; j != 0;) {
      p = Place(Mean(a[j].Translation, b[j].Translation), Mean(a[j].Rotation, b[j].Rotation),
                Mean(a[j].Scale, b[j].Scale), p);
      const size_t up = size_t(parent[j]);
      j = up < j ? up : 0;
    }
    return Place(position, rotation, scale, p);
  }
};

class PartsDrawTest : public kxtest::FrameTest {
 protected:
  void SetUp() override {
    std::memcpy(saved_folder_, KX.DataFolder, sizeof saved_folder_);
    FrameTest::SetUp();
    KX.CameraPosSet(0, 0, -50);
    KX.CameraTargetSet(0, 0, 0);
    scratch_.resize(size_t(KXL::LibCapacity) * 6);
    saved_scratch_ = KXL::DrawScratch;
    KXL::DrawScratch = reinterpret_cast<uint8_t*>(scratch_.data());
    v_sync_ = KXL::Scene.V_Sync;
    KXL::Scene.V_Sync = 0;  // one frame per pass
  }
  void TearDown() override {
    for (int32_t s = 0; s < KXL::kPartsSlotMax; ++s) KX.PartsObjectClear(s);
    KX.ScreenLayoutGroup = 0;
    KX.LibConfig.ShaderMode = 0;
    // The effects go with this test's device; no later test loads them
    // unless it asks to.
    KXL::ShaderResourcesRelease();
    KXL::BumpMapShaderRelease();
    for (const int slot : {KXL::kEffectBone, KXL::kEffectBumpMap}) KXL::EffectSlotGet(slot).reload = 0;
    KXL::Scene.V_Sync = v_sync_;
    kxtest::SceneClear(models_);
    KXL::DrawScratch = saved_scratch_;
    FrameTest::TearDown();
    std::memcpy(KX.DataFolder, saved_folder_, sizeof saved_folder_);
  }

  // A square of side `size` facing the camera, centred on its model's
  // origin, unlit, of draw type `type`.
  int32_t Square(uint32_t rgb, float size = 2.0f, int32_t type = KXL::VB_TYPE::INDEX) {
    const int32_t id = kxtest::SceneModelMake({kxtest::FacingSquare({0, 0, 0}, size)}, Colour(rgb), false, type);
    models_.push_back(id);
    return id;
  }
  // Passes of the main loop's animation update.
  static void Passes(int n) {
    for (int i = 0; i < n; ++i) KXL::AnimationUpdate();
  }
  // One frame; the polygons the renderer counted by the overlay pass.
  int32_t Render() {
    int32_t polygons = -1;
    Frame([&] { polygons = KXL::RendererGet().polygon_count; });
    return polygons;
  }
  // Where the device's camera shows world point p.
  P3 Screen(P3 p) const {
    D3DXMATRIX view, projection, identity;
    KXL::Device->GetTransform(D3DTS_VIEW, &view);
    KXL::Device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixIdentity(&identity);
    D3DVIEWPORT9 viewport;
    KXL::Device->GetViewport(&viewport);
    D3DXVECTOR3 in(float(p.x), float(p.y), float(p.z)), out;
    D3DXVec3Project(&out, &in, &viewport, &projection, &view, &identity);
    return {out.x, out.y, out.z};
  }
  // The centre of the pixels that `wanted` picks and how many there are
  // (pixel centres lie on whole coordinates).
  int Centre(const std::function<bool(int px, int py)>& wanted, double* x, double* y) const {
    double sx = 0, sy = 0;
    int n = 0;
    for (UINT py = 0; py < height_; ++py)
      for (UINT px = 0; px < width_; ++px)
        if (wanted(int(px), int(py))) {
          sx += px;
          sy += py;
          ++n;
        }
    *x = n ? sx / n : -1;
    *y = n ? sy / n : -1;
    return n;
  }
  int Centre(uint32_t rgb, double* x, double* y) const {
    return Centre([&](int px, int py) { return At(px, py) == rgb; }, x, y);
  }
  int Count(uint32_t rgb) const {
    double x, y;
    return Centre(rgb, &x, &y);
  }
  // True when nothing but the background was drawn.
  bool Empty() const { return OtherIn(0, 0, int(width_), int(height_), kBack) == 0; }

  std::vector<int32_t> models_;
  std::vector<KXL::WorldVertex> scratch_;
  uint8_t* saved_scratch_ = nullptr;
  uint8_t v_sync_ = 1;
  char saved_folder_[sizeof KX.DataFolder] = {};
};

TEST_F(PartsDrawTest, ThreePartsAreDrawnWhereTheirChainedKeysAndThePlacementPutThem) {
  const uint32_t colours[4] = {0, kRed, kGreen, kYellow};
  Object obj;
  // The root's keys would move everything if it were not the identity.
  obj.Add(Key({9, 9, 0}), Key({9, 9, 0}), 0, Square(kWhite));
  obj.Add(Key({-6, 0, 0}), Key({-6, 4, 0}, {0, 0, 90}), 0, Square(kRed));
  obj.Add(Key({5, 0, 0}, {0, 0, 0}, {1, 1, 1}), Key({5, 0, 0}, {0, 0, 40}, {1.5f, 1.5f, 1.5f}), 1, Square(kGreen));
  obj.Add(Key({0, 4, 0}), Key({0, 2, 0}), 2, Square(kYellow));
  ASSERT_TRUE(obj.Set(2));
  const Vec3 position = {1, -2, 0}, rotation = {0, 0, 20}, scale = {1.2f, 1.2f, 1.2f};
  ASSERT_TRUE(KX.PartsObjectPlacementSet(2, position, rotation, scale));
  Passes(45);
  KXL::PartsObjectState state = {};
  ASSERT_TRUE(KX.PartsObjectStateGet(2, &state));
  ASSERT_EQ(state.Frame, 45);
  const int32_t polygons = Render();

  EXPECT_EQ(Count(kWhite), 0) << "the root is never drawn";
  for (size_t i = 1; i <= 3; ++i) {
    SCOPED_TRACE(testing::Message() << "part " << i);
    const P3 want = Screen(obj.Origin(i, position, rotation, scale));
    double x, y;
    ASSERT_GT(Centre(colours[i], &x, &y), 100);
    EXPECT_NEAR(x, want.x, 1.0);
    EXPECT_NEAR(y, want.y, 1.0);
  }
  // INDEX parts draw from their buffers and are not counted.
  EXPECT_EQ(polygons, 0);
}

TEST_F(PartsDrawTest, WhatTheFrameLeavesOut) {
  kxtest::Capture capture;
  Object single;
  single.Add(Key({0, 0, 0}), Key({0, 0, 0}), 0, Square(kRed, 8));
  ASSERT_TRUE(single.Set(0));
  Passes(1);
  Render();
  EXPECT_TRUE(Empty()) << "a single part is the root alone";
  KX.PartsObjectClear(0);

  const int32_t group_model = Square(kMagenta, 2, KXL::VB_TYPE::GROUP);
  Object obj;
  obj.Add(Key({0, 0, 0}), Key({0, 0, 0}), 0, -1);
  obj.Add(Key({-5, 0, 0}), Key({-5, 0, 0}), 0, Square(kRed));
  obj.Add(Key({0, 0, 0}), Key({0, 0, 0}), 0, Square(kGreen), 0);  // not drawn
  obj.Add(Key({5, 0, 0}), Key({5, 0, 0}), 0, -1);                  // no model
  const int32_t loading = Square(kYellow);
  KXL::ModelGet(loading)->Loaded.store(0);
  obj.Add(Key({-5, -5, 0}), Key({-5, -5, 0}), 0, loading);          // not ready
  obj.Add(Key({0, 5, 0}), Key({0, 5, 0}), 0, group_model);
  ASSERT_TRUE(obj.Set(1));
  Passes(1);
  Render();
  EXPECT_GT(Count(kRed), 100);
  EXPECT_EQ(Count(kGreen), 0);
  EXPECT_EQ(Count(kYellow), 0);
  EXPECT_EQ(Count(kMagenta), 0);
  std::vector<std::string> lines = capture.Lines();
  const std::string told = "PartsObjectDraw: GROUP model " + std::to_string(group_model) + " is not drawn as a part";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), told), 1);
  Render();
  lines = capture.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), told), 1) << "once per model";
  // The same GROUP model shown by a 3D object is drawn.
  KXL::OBJECT* placed = KX.ObjectGet(kxtest::ScenePlace(group_model));
  ASSERT_NE(placed, nullptr);
  placed->Position = Vec3{0, 10, 0};
  KXL::SceneObjects().MatrixUpdate(placed->Id);
  Render();
  EXPECT_GT(Count(kMagenta), 100);

  for (int32_t group : {13, 14, 16, 18, 19}) {
    SCOPED_TRACE(testing::Message() << "layout group " << group);
    KX.ScreenLayoutGroup = group;
    Render();
    EXPECT_EQ(Count(kRed) > 0, group < 14 || group > 18);
  }
  KX.ScreenLayoutGroup = 0;
  // Out of use: neither moved nor drawn.
  ASSERT_TRUE(KX.PartsObjectInUseSet(1, 0));
  Render();
  EXPECT_EQ(Count(kRed), 0);
}

TEST_F(PartsDrawTest, TheShaderFrameSaysOnceThatItDrawsNoPart) {
  kxtest::Capture capture;
  std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s\\Data", kxtest::ExeFolderGet().c_str());
  KX.LibConfig.ShaderMode = 1;
  Render();
  Object obj;
  obj.Add(Key({0, 0, 0}), Key({0, 0, 0}), 0, -1);
  obj.Add(Key({0, 0, 0}), Key({0, 0, 0}), 0, Square(kRed, 8));
  ASSERT_TRUE(obj.Set(3));
  Passes(1);
  Render();
  Render();
  KX.LibConfig.ShaderMode = 0;
  const std::vector<std::string> lines = capture.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(KXL::kPartsShaderLog)), 1);
}

TEST_F(PartsDrawTest, ATexturedPartShowsItsOwnTextureTable) {
  const int32_t yellow = TextureMake(4, 4, [](UINT, UINT) { return 0xFFFFFF00u; });
  Object obj;
  obj.Add(Key({0, 0, 0}), Key({0, 0, 0}), 0, -1);
  obj.Add(Key({-5, 0, 0}), Key({-5, 0, 0}), 0, Square(kWhite, 4));
  obj.Add(Key({5, 0, 0}), Key({5, 0, 0}), 0, Square(kWhite, 4));
  for (int32_t id : {obj.model[1], obj.model[2]}) {
    KXL::ModelMaterial& material = KXL::ModelGet(id)->Materials[0];
    material.Textured = 1;
    material.TextureIndex = 1;
  }
  ASSERT_TRUE(obj.Set(4));
  ASSERT_TRUE(KX.PartsObjectPartTextureSet(4, 1, 1, yellow));  // part 2's entry stays empty
  Passes(1);
  Render();
  const P3 left = Screen(obj.Origin(1, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}));
  const P3 right = Screen(obj.Origin(2, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}));
  EXPECT_EQ(At(int(left.x), int(left.y)), kYellow);
  EXPECT_EQ(At(int(right.x), int(right.y)), kWhite);
}

// Three materials side by side in one model.
int32_t ThreeMaterialModel(std::vector<int32_t>* models, int32_t type) {
  const int32_t id = kxtest::SceneModelMake(
      {kxtest::FacingSquare({-3, 0, 0}, 2), kxtest::FacingSquare({0, 0, 0}, 2), kxtest::FacingSquare({3, 0, 0}, 2)},
      Colour(kWhite), false, type);
  models->push_back(id);
  KXL::ModelData* m = KXL::ModelGet(id);
  m->Materials.resize(3);
  const uint32_t colours[3] = {kRed, kGreen, kYellow};
  for (int32_t i = 0; i < 3; ++i) {
    if (i > 0) KXL::ModelMaterialReset(&m->Materials[size_t(i)]);
    m->Materials[size_t(i)].DrawMode = 4;
    m->Faces[size_t(i)].Material = i;
    for (int32_t c = 0; c < 4; ++c) m->Colors[size_t(i * 4 + c)] = Colour(colours[i]);
    m->Materials[size_t(i)].Color = Colour(colours[i]);
  }
  m->MaterialCount = 3;
  kxtest::SubMeshesFromFaces(m);
  m->Rebuild = 1;
  KXL::ModelBufferRebuild(m);
  return id;
}

TEST_F(PartsDrawTest, EveryMaterialOfAPartIsDrawnAndOnlyTheModelArraysTypesAreCounted) {
  struct Case {
    int32_t type;
    int32_t polygons;
  };
  // Two triangles a square: OFF counts what it gathers, ON and CPU do not.
  for (const Case c : {Case{KXL::VB_TYPE::ON, 0}, Case{KXL::VB_TYPE::CPU, 0}, Case{KXL::VB_TYPE::OFF, 6}}) {
    SCOPED_TRACE(testing::Message() << "draw type " << c.type);
    Object obj;
    obj.Add(Key({0, 0, 0}), Key({0, 0, 0}), 0, -1);
    obj.Add(Key({0, 0, 0}), Key({0, 0, 0}), 0, ThreeMaterialModel(&models_, c.type));
    ASSERT_EQ(KXL::ModelGet(obj.model[1])->VbType, c.type);
    ASSERT_TRUE(obj.Set(0));
    Passes(1);
    EXPECT_EQ(Render(), c.polygons);
    for (uint32_t colour : {kRed, kGreen, kYellow}) EXPECT_GT(Count(colour), 100) << std::hex << colour;
  }
}

TEST_F(PartsDrawTest, BumpAndBoneTypesDrawTheirPartsInPlace) {
  std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s\\Data", kxtest::ExeFolderGet().c_str());
  KXL::EffectSlotGet(KXL::kEffectBumpMap).reload = 1;
  KXL::EffectSlotGet(KXL::kEffectBone).reload = 1;
  kxtest::Capture capture;
  const int32_t decal = TextureMake(4, 4, [](UINT, UINT) { return 0xFF00FF00u; });
  const int32_t normals = TextureMake(4, 4, [](UINT, UINT) { return 0xFF8080FFu; });
  Object obj;
  obj.Add(Key({0, 0, 0}), Key({0, 0, 0}), 0, -1);
  obj.Add(Key({-5, 0, 0}), Key({-5, 0, 0}), 0, Square(kWhite, 4, KXL::VB_TYPE::BUMPMAP));
  obj.Add(Key({5, 0, 0}), Key({5, 0, 0}), 0, Square(kRed, 4, KXL::VB_TYPE::HLSL));
  KXL::ModelMaterial& bumped = KXL::ModelGet(obj.model[1])->Materials[0];
  bumped.Textured = 1;
  bumped.TextureIndex = 1;
  bumped.BumpOn = 1;
  bumped.BumpTexture = 2;
  ASSERT_TRUE(obj.Set(6));
  ASSERT_TRUE(KX.PartsObjectPartTextureSet(6, 1, 1, decal));
  ASSERT_TRUE(KX.PartsObjectPartTextureSet(6, 1, 2, normals));
  const float light[3] = {KXL::Light.Position[0], KXL::Light.Position[1], KXL::Light.Position[2]};
  KXL::Light.Position[0] = KXL::Light.Position[1] = 0;
  KXL::Light.Position[2] = -10;  // facing the surface: the decal at full light
  Passes(1);
  Render();
  for (int i = 0; i < 3; ++i) KXL::Light.Position[i] = light[i];
  EXPECT_EQ(KXL::EffectSlotGet(KXL::kEffectBumpMap).reload, 0) << "loaded and drawn in one frame";
  EXPECT_NE(KXL::EffectSlotGet(KXL::kEffectBumpMap).effect, nullptr);
  EXPECT_NE(KXL::EffectSlotGet(KXL::kEffectBone).effect, nullptr);
  EXPECT_TRUE(capture.Boxes().empty());
  // Each part's half of the picture: whatever the effect made of it.
  const int half = int(width_) / 2;
  for (size_t i = 1; i <= 2; ++i) {
    SCOPED_TRACE(testing::Message() << "part " << i);
    const P3 want = Screen(obj.Origin(i, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}));
    const bool left = i == 1;
    double x, y;
    ASSERT_GT(Centre([&](int px, int py) { return (px < half) == left && At(px, py) != kBack; }, &x, &y), 100);
    EXPECT_NEAR(x, want.x, 1.0);
    EXPECT_NEAR(y, want.y, 1.0);
    if (left) {
      // The decal of the part's texture table, fully lit.
      const uint32_t c = At(int(x), int(y));
      EXPECT_TRUE(kxtest::ColourNear(c, kGreen)) << std::hex << c;
    }
  }
}

}  // namespace
