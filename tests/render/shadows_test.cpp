// The shadows on Wine's device, through the library's frame: a stencil
// volume darkens exactly the ground inside it by the shadow colour's alpha
// and leaves its caster as it was, whatever the caster's draw type and
// whichever way the stencil is counted; blobs and planar shadows darken
// their footprints; the darkening quad follows the window's size and the
// shadow colour; a device that cannot count stencil shadows draws none and
// says so.
#include "render/shadows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/lib_init.h"
#include "core/display/device.h"
#include "core/display/device_enum.h"
#include "core/system/lib_scene.h"
#include "models/model_store.h"
#include "models/objects.h"
#include "render/draw_buffers_device.h"
#include "render/frame_fixture.h"
#include "render/material_draw.h"
#include "render/model_fixture.h"
#include "render/render_lists_device.h"
#include "support/d3d_fixture.h"

namespace {

using KXL::KX;
using kxtest::Rgb;

constexpr uint32_t kGround = Rgb(200, 200, 200);
constexpr uint32_t kCaster = Rgb(40, 120, 200);
constexpr uint32_t kBack = Rgb(128, 128, 128);
constexpr float kMargin = 2.5f;  // pixels left out beside every edge

struct Point {
  float x, y;
};

// A convex polygon on the screen; Inside() is the distance of a pixel's
// centre from its nearest edge, negative outside.
class ScreenPolygon {
 public:
  explicit ScreenPolygon(std::vector<Point> points) {
    // The convex hull (monotone chain), counter-clockwise in pixel terms.
    std::sort(points.begin(), points.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto turn = [](Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<Point> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
      hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, t = k + 1; i > 0; --i) {
      while (k >= t && turn(hull[k - 2], hull[k - 1], points[i - 1]) <= 0) --k;
      hull[k++] = points[i - 1];
    }
    hull.resize(k - 1);
    hull_ = hull;
  }
  float Inside(int px, int py) const {
    const Point p{float(px), float(py)};
    float nearest = 1e30f;
    for (size_t i = 0; i < hull_.size(); ++i) {
      const Point a = hull_[i], b = hull_[(i + 1) % hull_.size()];
      const float len = std::hypot(b.x - a.x, b.y - a.y);
      nearest = std::min(nearest, ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / len);
    }
    return nearest;
  }

 private:
  std::vector<Point> hull_;
};

// The ground colour `ground` under the quad of the shadow colour r, g, b
// with alpha a, one level either way.
bool Darkened(uint32_t pixel, uint32_t ground, const float rgba[4]) {
  const float alpha = float(std::min(255, std::max(0, int(255 * rgba[3])))) / 255.0f;
  for (int shift : {16, 8, 0}) {
    const float under = float((ground >> shift) & 0xff);
    const float over = 255.0f * std::min(1.0f, std::max(0.0f, rgba[shift == 16 ? 0 : shift == 8 ? 1 : 2]));
    const float want = over * alpha + under * (1 - alpha);
    if (std::fabs(float((pixel >> shift) & 0xff) - want) > 1.01f) return false;
  }
  return true;
}

class ShadowsTest : public kxtest::FrameTest {
 protected:
  bool StencilWanted() const override { return true; }
  void SetUp() override {
    KX.LibConfig.StencilOn = 1;
    kxtest::FrameTest::SetUp();
    D3DCAPS9 caps;
    ASSERT_EQ(KXL::Device->GetDeviceCaps(&caps), D3D_OK);
    uint8_t anti_alias = 0;
    KX.GPU_Info.GeForce = KXL::GpuClassFromCaps(caps.MaxVertexBlendMatrices, caps.VertexShaderVersion, &anti_alias);
    ASSERT_GT(KX.GPU_Info.GeForce, 0) << "this device's class casts no volumes";
    std::memcpy(saved_folder_, KX.DataFolder, sizeof saved_folder_);
    std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s\\Data", kxtest::ExeFolderGet().c_str());
    scratch_.resize(size_t(KXL::LibCapacity) * 6);
    saved_scratch_ = KXL::DrawScratch;
    KXL::DrawScratch = reinterpret_cast<uint8_t*>(scratch_.data());
    Back(128, 128, 128);
    TopDownCamera();
    KX.ShadowColorSet(0, 0, 0, 0.25f);
    saved_width_ = KXL::WindowWidth;
    saved_height_ = KXL::WindowHeight;
  }
  void TearDown() override {
    for (int32_t id : models_) {
      KXL::ModelDelete(id);
      KXL::ModelPurge();
    }
    KXL::SceneObjectsFree();
    KXL::Scene.Camera.Up[2] = 0;
    KXL::Scene.Camera.Up[1] = 1;
    KX.ShadowColorSet(0, 0, 0, 0.2f);
    KX.LibConfig.StencilOn = 0;
    KX.GPU_Info.GeForce = 0;
    KXL::DrawScratch = saved_scratch_;
    std::memcpy(KX.DataFolder, saved_folder_, sizeof saved_folder_);
    kxtest::FrameTest::TearDown();
    // The next window opens at the size this one had.
    KXL::WindowWidth = saved_width_;
    KXL::WindowHeight = saved_height_;
  }

  // Looking straight down from 30 above the origin: screen x is world x,
  // screen up is world +z.
  static void TopDownCamera() {
    KXL::Scene.Camera.Up[0] = 0;
    KXL::Scene.Camera.Up[1] = 0;
    KXL::Scene.Camera.Up[2] = 1;
    KX.CameraTargetSet(0, 0, 0);
    KX.CameraPosSet(0, 30, 0);
  }

  // A ready model of quads over `positions`, each quad's corners ordered so
  // that its front faces away from `inside`; one unlit material of `rgb`.
  int32_t ModelMake(const std::vector<KXL::Vec3>& positions, const std::vector<std::array<int32_t, 4>>& quads,
                    KXL::Vec3 inside, uint32_t rgb, int32_t type) {
    const int32_t id = KXL::ModelSlotReserve();
    EXPECT_GE(id, 0);
    models_.push_back(id);
    KXL::ModelData* m = KXL::ModelGet(id);
    m->Positions = positions;
    const size_t n = positions.size();
    m->Normals.assign(n, KXL::Vec3{0, 1, 0});
    m->Colors.assign(n, KXL::ModelColor{255, 255, 255, 255});
    m->Uvs.assign(n, KXL::ModelUv{0, 0});
    m->Skin.assign(n, KXL::ModelSkin{0, 0, 1, 0});
    m->PositionCount = m->NormalCount = m->ColorCount = m->UvCount = int32_t(n);
    m->SkinnedPositions = m->Positions;
    m->SkinnedNormals = m->Normals;
    for (std::array<int32_t, 4> q : quads) {
      const KXL::Vec3 a = positions[size_t(q[0])], b = positions[size_t(q[1])], c = positions[size_t(q[2])];
      const KXL::Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
      const KXL::Vec3 normal{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
      if (normal.x * (a.x - inside.x) + normal.y * (a.y - inside.y) + normal.z * (a.z - inside.z) < 0)
        std::swap(q[1], q[3]);
      m->Faces.push_back(kxtest::FaceOf({{q[0], q[0]}, {q[1], q[1]}, {q[2], q[2]}, {q[3], q[3]}}, 0));
    }
    m->FaceCount = int32_t(m->Faces.size());
    m->Materials[0].Color = KXL::ModelColor{float(rgb >> 16 & 0xff), float(rgb >> 8 & 0xff), float(rgb & 0xff), 255};
    m->Materials[0].DrawMode = 4;
    for (float& c : m->ColorScale) c = 255;
    m->Lighting = 0;
    m->VbType = type;
    m->Version = KXL::kKxpVersionCurrent;
    m->Loaded.store(1);
    KXL::RenderCompanionSize(KXL::RenderCompanionGet(id));
    KXL::ModelReadinessPoll();
    EXPECT_TRUE(KXL::ModelBufferRebuild(m));
    return id;
  }

  // The ground: a 200 x 200 square at y = 0 facing up, past every edge of
  // the screen.
  int32_t GroundMake() {
    return ModelMake({{-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}, {100, 0, -100}}, {{0, 1, 2, 3}}, {0, -1, 0},
                     kGround, KXL::VB_TYPE::INDEX);
  }
  // A box from (-1, lo, -1) to (1, hi, 1).
  static std::vector<KXL::Vec3> BoxCorners(float lo, float hi) {
    return {{-1, lo, -1}, {1, lo, -1}, {1, lo, 1}, {-1, lo, 1}, {-1, hi, -1}, {1, hi, -1}, {1, hi, 1}, {-1, hi, 1}};
  }
  int32_t BoxMake(int32_t type, int32_t kind, float lo = 2, float hi = 4) {
    const int32_t id = ModelMake(BoxCorners(lo, hi),
                                 {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}},
                                 {0, (lo + hi) / 2, 0}, kCaster, type);
    KXL::ModelGet(id)->ShadowKind = kind;
    return id;
  }
  int32_t ObjectMake(int32_t model, KXL::Vec3 at = {0, 0, 0}) {
    KXL::ObjectTable& objects = KXL::SceneObjects();
    const int32_t id = objects.Create();
    EXPECT_GE(id, 0);
    objects.Get(id)->ModelId = model;
    objects.Get(id)->Position = at;
    objects.MatrixUpdate(id);
    return id;
  }

  Point Screen(float x, float y, float z) const {
    KXL::Vec3 s;
    KX.ScreenPosGet(&s, x, y, z);
    return Point{s.x, s.y};
  }
  // Where the box's shadow falls on y = 0 under a light along `l`, and the
  // box itself as the camera sees it (its top).
  ScreenPolygon ShadowOnGround(KXL::Vec3 l, float lo, float hi) const {
    std::vector<Point> points;
    for (const KXL::Vec3& p : BoxCorners(lo, hi)) points.push_back(Screen(p.x - p.y * l.x / l.y, 0, p.z - p.y * l.z / l.y));
    return ScreenPolygon(points);
  }
  ScreenPolygon BoxTop(float hi) const {
    std::vector<Point> points;
    for (const KXL::Vec3& p : BoxCorners(hi, hi)) points.push_back(Screen(p.x, p.y, p.z));
    return ScreenPolygon(points);
  }

  struct Tally {
    int shadowed = 0, lit = 0, caster = 0, wrong = 0;
    std::string first_wrong;
  };
  // Every pixel away from the edges: on the caster it keeps the caster's
  // colour, inside the shadow the ground is darkened, elsewhere the ground
  // is as it was.
  Tally Classify(const ScreenPolygon& shadow, const ScreenPolygon& caster, const float rgba[4]) const {
    Tally t;
    for (int y = 0; y < int(height_); ++y) {
      for (int x = 0; x < int(width_); ++x) {
        const float on_caster = caster.Inside(x, y), in_shadow = shadow.Inside(x, y);
        const uint32_t p = At(x, y);
        bool ok = true;
        if (on_caster > kMargin) {
          ok = p == kCaster;
          t.caster += ok;
        } else if (on_caster < -kMargin && in_shadow > kMargin) {
          ok = Darkened(p, kGround, rgba);
          t.shadowed += ok;
        } else if (on_caster < -kMargin && in_shadow < -kMargin) {
          ok = p == kGround;
          t.lit += ok;
        }
        if (!ok && t.wrong++ == 0) {
          char text[96];
          std::snprintf(text, sizeof text, "pixel (%d, %d) is %06X", x, y, unsigned(p));
          t.first_wrong = text;
        }
      }
    }
    return t;
  }

  std::vector<int32_t> models_;
  std::vector<KXL::WorldVertex> scratch_;
  uint8_t* saved_scratch_ = nullptr;
  char saved_folder_[sizeof KX.DataFolder] = {};
  int32_t saved_width_ = 0, saved_height_ = 0;
};

const KXL::Vec3 kLight{20, 20, 10};  // the shadow falls towards -x and -z
const float kQuarter[4] = {0, 0, 0, 0.25f};

TEST_F(ShadowsTest, AVolumeDarkensExactlyTheGroundInsideItAndLeavesItsCasterAsItWas) {
  GroundMake();
  for (int32_t type : {KXL::VB_TYPE::ON, KXL::VB_TYPE::OFF, KXL::VB_TYPE::INDEX}) {
    KXL::SceneObjectsFree();
    ObjectMake(models_[0]);
    ObjectMake(BoxMake(type, KXL::SHADOW_KIND::VOLUME));
    KX.LightPosSet(kLight.x, kLight.y, kLight.z);
    const ScreenPolygon shadow = ShadowOnGround(kLight, 2, 4), top = BoxTop(4);
    Frame([] {});
    const Tally t = Classify(shadow, top, kQuarter);
    EXPECT_EQ(t.wrong, 0) << "type " << type << ": " << t.first_wrong;
    EXPECT_GT(t.shadowed, 2000) << "type " << type;
    EXPECT_GT(t.caster, 2000) << "type " << type;
    EXPECT_GT(t.lit, 100000) << "type " << type;
  }
}

// The library's frame counts both sides at once where the device can; a
// frame of the same steps counting them in two passes gives the same
// picture.
TEST_F(ShadowsTest, BothWaysOfCountingTheStencilGiveTheSamePicture) {
  ObjectMake(GroundMake());
  ObjectMake(BoxMake(KXL::VB_TYPE::ON, KXL::SHADOW_KIND::VOLUME));
  KX.LightPosSet(kLight.x, kLight.y, kLight.z);
  Frame([] {});
  const std::vector<uint32_t> library = pixels_;
  EXPECT_GT(kxtest::PixelsOtherThan(library, kGround), 5000u);

  IDirect3DDevice9* d = KXL::Device;
  ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xff808080, 1.0f, 0), D3D_OK);
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  KX.RenderStateDefaultSet();
  KXL::RenderListBuild(&KXL::SceneObjects());
  KXL::RenderListDraw(&KXL::SceneObjects());
  KXL::ShadowVolumeBuild();
  KXL::ShadowStencilPass(false);
  KXL::ShadowQuadDraw();
  d->EndScene();
  pixels_ = kxtest::BackBufferPixels(&width_, &height_);
  ASSERT_EQ(pixels_.size(), library.size());
  size_t differ = 0;
  for (size_t i = 0; i < library.size(); ++i) differ += pixels_[i] != library[i];
  EXPECT_EQ(differ, 0u);
}

TEST_F(ShadowsTest, TheShadowColourReachesTheQuadEachChannelClamped) {
  ObjectMake(GroundMake());
  ObjectMake(BoxMake(KXL::VB_TYPE::ON, KXL::SHADOW_KIND::VOLUME));
  KX.LightPosSet(kLight.x, kLight.y, kLight.z);
  const ScreenPolygon shadow = ShadowOnGround(kLight, 2, 4), top = BoxTop(4);
  const float colours[][4] = {{0, 0, 0, 0.5f}, {2, 0, 0, 0.25f}, {0, 0.5f, 0, -1}};
  for (const float(&c)[4] : colours) {
    KX.ShadowColorSet(c[0], c[1], c[2], c[3]);
    Frame([] {});
    const Tally t = Classify(shadow, top, c);
    EXPECT_EQ(t.wrong, 0) << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << ": " << t.first_wrong;
    EXPECT_GT(t.shadowed, 2000);
  }
}

TEST_F(ShadowsTest, AResizedWindowKeepsTheQuadOverTheWholeScreen) {
  ObjectMake(GroundMake());
  // A tall box under a light far to the front: its shadow runs past the
  // bottom of the screen.
  ObjectMake(BoxMake(KXL::VB_TYPE::ON, KXL::SHADOW_KIND::VOLUME, 2, 6));
  KX.LightPosSet(0, 10, 30);
  RECT r;
  GetWindowRect(KXL::MainWindow, &r);
  for (const SIZE size : {SIZE{420, 300}, SIZE{700, 500}}) {
    MoveWindow(KXL::MainWindow, r.left, r.top, size.cx, size.cy, TRUE);
    kxtest::MessagesPump();
    TopDownCamera();
    Frame([] {});
    ASSERT_EQ(KX.WindowWidthGet(), int32_t(width_));
    ASSERT_EQ(KX.WindowHeightGet(), int32_t(height_));
    // The bottom rows under the shadow, in the middle of the screen.
    const int x = int(width_) / 2;
    for (int y = int(height_) - 3; y < int(height_); ++y)
      EXPECT_TRUE(Darkened(At(x, y), kGround, kQuarter)) << width_ << "x" << height_ << " row " << y << ": " << std::hex
                                                         << At(x, y);
  }
}

constexpr char kVolumesOff[] = "ShadowVolume 未対応のため、ステンシルシャドウを描画しません。";

// Pixels that are neither the ground nor the caster: a shadow, or a quad
// drawn where no volume was counted.
size_t Stray(const std::vector<uint32_t>& pixels) {
  size_t n = 0;
  for (uint32_t p : pixels) n += p != kGround && p != kCaster;
  return n;
}

// Without the device class or the stencil flag nothing darkens the ground;
// each time the volumes go off, the first frame with a caster says so.
TEST_F(ShadowsTest, WithoutTheClassOrTheStencilFlagNoVolumeIsDrawnAndTheLogSaysSo) {
  ObjectMake(GroundMake());
  ObjectMake(BoxMake(KXL::VB_TYPE::ON, KXL::SHADOW_KIND::VOLUME));
  KX.LightPosSet(kLight.x, kLight.y, kLight.z);
  const int16_t device_class = KX.GPU_Info.GeForce;
  struct Case {
    const char* name;
    int16_t geforce;
    uint8_t stencil;
  } cases[] = {{"class 0", 0, 1}, {"no stencil flag", device_class, 0}};
  for (const Case& c : cases) {
    KX.GPU_Info.GeForce = c.geforce;
    KX.LibConfig.StencilOn = c.stencil;
    kxtest::Capture capture;
    Frame([] {});
    Frame([] {});
    EXPECT_FALSE(KXL::ShadowVolumesEnabled()) << c.name;
    EXPECT_EQ(Stray(pixels_), 0u) << c.name;
    EXPECT_EQ(kxtest::LinesEqual(capture, kVolumesOff), 1) << c.name;
    // Back on: the shadow returns.
    KX.GPU_Info.GeForce = device_class;
    KX.LibConfig.StencilOn = 1;
    Frame([] {});
    EXPECT_GT(Stray(pixels_), 2000u) << c.name;
  }
}

// A scene without a volume caster logs nothing, whatever the device.
TEST_F(ShadowsTest, ASceneWithoutCastersSaysNothingAboutVolumes) {
  ObjectMake(GroundMake());
  ObjectMake(BoxMake(KXL::VB_TYPE::ON, KXL::SHADOW_KIND::NONE));
  KX.GPU_Info.GeForce = 0;
  kxtest::Capture capture;
  Frame([] {});
  EXPECT_EQ(kxtest::LinesEqual(capture, kVolumesOff), 0);
}

// Asked for stencil shadows on a device whose depth buffer has no stencil
// bits: no volume, and no quad over the whole screen.
TEST_F(ShadowsTest, ADepthBufferWithoutStencilBitsGetsNoVolumeAndNoStrayQuad) {
  KXL::PresentParams.AutoDepthStencilFormat = D3DFMT_D24X8;
  ASSERT_EQ(KXL::DeviceReset(), D3D_OK);
  ASSERT_EQ(KXL::StencilBits(KXL::PresentParams.AutoDepthStencilFormat), 0u);
  TopDownCamera();  // a reset leaves the view to the program
  ObjectMake(GroundMake());
  ObjectMake(BoxMake(KXL::VB_TYPE::ON, KXL::SHADOW_KIND::VOLUME));
  KX.LightPosSet(kLight.x, kLight.y, kLight.z);
  kxtest::Capture capture;
  Frame([] {});
  Frame([] {});
  EXPECT_FALSE(KXL::ShadowVolumesEnabled());
  EXPECT_EQ(Stray(pixels_), 0u);
  EXPECT_EQ(kxtest::LinesEqual(capture, kVolumesOff), 1);
}

TEST_F(ShadowsTest, ACasterPastTheFramesVertexLimitCastsNothingAndSaysSoOnce) {
  ObjectMake(GroundMake());
  // 10850 quads: 65100 vertices, more than one frame's volumes take.
  const std::vector<std::array<int32_t, 4>> quads(10850, std::array<int32_t, 4>{0, 1, 2, 3});
  const int32_t model = ModelMake({{-1, 3, -1}, {-1, 3, 1}, {1, 3, 1}, {1, 3, -1}}, quads, {0, 0, 0}, kCaster,
                                  KXL::VB_TYPE::ON);
  KXL::ModelGet(model)->ShadowKind = KXL::SHADOW_KIND::VOLUME;
  const int32_t object = ObjectMake(model);
  KX.LightPosSet(kLight.x, kLight.y, kLight.z);
  kxtest::Capture capture;
  Frame([] {});
  Frame([] {});
  EXPECT_TRUE(KXL::ShadowVolumes().OverLimit(object));
  EXPECT_EQ(Stray(pixels_), 0u);
  char line[128];
  std::snprintf(line, sizeof line, "ShadowVolume 頂点数が上限を超えるため、オブジェクト %d の影を描画しません。", int(object));
  EXPECT_EQ(kxtest::LinesEqual(capture, line), 1);
}

TEST_F(ShadowsTest, AModelMarkedWithAnEmptyPreparedMeshCastsFromItsOwnFacesAndSaysSo) {
  ObjectMake(GroundMake());
  const int32_t model = BoxMake(KXL::VB_TYPE::ON, KXL::SHADOW_KIND::VOLUME);
  ASSERT_TRUE(KXL::ModelShadowVolumeBuiltSet(KXL::ModelGet(model), 1));
  ObjectMake(model);
  KX.LightPosSet(kLight.x, kLight.y, kLight.z);
  kxtest::Capture capture;
  Frame([] {});
  Frame([] {});
  const Tally t = Classify(ShadowOnGround(kLight, 2, 4), BoxTop(4), kQuarter);
  EXPECT_EQ(t.wrong, 0) << t.first_wrong;
  EXPECT_GT(t.shadowed, 2000);
  char line[128];
  std::snprintf(line, sizeof line, "ShadowVolume モデル %d の影メッシュが空のため、モデルの面で影を作ります。", int(model));
  EXPECT_EQ(kxtest::LinesEqual(capture, line), 1);
}

TEST_F(ShadowsTest, ACasterWhoseDrawTypeGivesNoVolumeIsToldOnce) {
  ObjectMake(GroundMake());
  const int32_t model = BoxMake(KXL::VB_TYPE::CPU, KXL::SHADOW_KIND::VOLUME);
  ObjectMake(model);
  KX.LightPosSet(kLight.x, kLight.y, kLight.z);
  kxtest::Capture capture;
  Frame([] {});
  Frame([] {});
  EXPECT_EQ(Stray(pixels_), 0u);
  char line[128];
  std::snprintf(line, sizeof line, "ShadowVolume モデル %d の描画タイプ 1 では影ボリュームを作りません。", int(model));
  EXPECT_EQ(kxtest::LinesEqual(capture, line), 1);
}

// The blob of "shadow2d.png": translucent black in its middle, clear at its
// square's corners.
const float kBlob[4] = {0, 0, 0, 150.0f / 255.0f};

TEST_F(ShadowsTest, BlobsDarkenASquareUnderEachObjectShownOrNot) {
  for (int32_t kind : {KXL::SHADOW_KIND::BLOB, KXL::SHADOW_KIND::BLOB_ALT}) {
    KXL::SceneObjectsFree();
    const int32_t model = BoxMake(KXL::VB_TYPE::ON, kind);
    const int32_t hidden = ObjectMake(model, {-6, 0, 0});
    KXL::SceneObjects().Get(hidden)->Visible = 0;
    ObjectMake(model, {6, 0, 0});
    Frame([] {});
    const struct {
      float x, z;
      bool dark;
    } spots[] = {{-6, 0, true}, {-4, 1, true}, {8.5f, 0, true}, {6, -2.5f, true},  // inside the discs
                 {-1.6f, 4.4f, false}, {10.4f, -4.4f, false},                      // the squares' corners
                 {0, 0, false}, {-6, 7, false}};                                   // outside
    for (const auto& spot : spots) {
      const Point p = Screen(spot.x, -0.01f, spot.z);
      const uint32_t got = At(int(p.x), int(p.y));
      if (spot.dark) {
        EXPECT_TRUE(Darkened(got, kBack, kBlob)) << "kind " << kind << " at " << spot.x << ", " << spot.z << ": "
                                                 << std::hex << got;
      } else {
        EXPECT_EQ(got, kBack) << "kind " << kind << " at " << spot.x << ", " << spot.z;
      }
    }
  }
}

TEST_F(ShadowsTest, ABlobTextureThatDoesNotLoadIsToldOnceAndItsBlobsLeftOut) {
  std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s\\no_such_data", kxtest::ExeFolderGet().c_str());
  ObjectMake(BoxMake(KXL::VB_TYPE::ON, KXL::SHADOW_KIND::BLOB), {-6, 0, 0});
  kxtest::Capture capture;
  Frame([] {});
  Frame([] {});
  const std::string line =
      "*** ERROR *** " + std::string(KX.DataFolder) + "\\System\\shadow2d.png Loadできませんでした。丸影は描画しません。";
  EXPECT_EQ(kxtest::LinesEqual(capture, line.c_str()), 1);
  for (uint32_t p : pixels_) ASSERT_TRUE(p == kBack || p == kCaster) << std::hex << p;
}

TEST_F(ShadowsTest, APlanarShadowIsTheModelsOutlineInBlackOnItsPlane) {
  for (int32_t kind : {KXL::SHADOW_KIND::PLANAR, KXL::SHADOW_KIND::PLANAR_ALT}) {
    KXL::SceneObjectsFree();
    const int32_t object = ObjectMake(BoxMake(KXL::VB_TYPE::INDEX, kind), {-5, 0, 0});
    KXL::SceneObjects().Get(object)->Visible = 0;  // only its shadow shows
    std::vector<Point> corners;
    for (float x : {-6.0f, -4.0f})
      for (float z : {-1.0f, 1.0f}) corners.push_back(Screen(x, -0.01f, z));
    const ScreenPolygon footprint(corners);
    int32_t polygons = -1;
    Frame([&] { polygons = KXL::RendererGet().polygon_count; });
    EXPECT_EQ(polygons, 6) << "kind " << kind;  // one per face of the box
    int inside = 0, black = 0, wrong = 0;
    for (int y = 0; y < int(height_); ++y) {
      for (int x = 0; x < int(width_); ++x) {
        const float depth = footprint.Inside(x, y);
        if (depth > kMargin) {
          ++inside;
          black += At(x, y) == 0;
        } else if (depth < -kMargin) {
          wrong += At(x, y) != kBack;
        }
      }
    }
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(black, inside) << "kind " << kind;
    EXPECT_EQ(wrong, 0) << "kind " << kind;
  }
}

}  // namespace
