#include "core/display/camera.h"

#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/display/device.h"
#include "core/media/media.h"
#include "support/child_test.h"
#include "support/d3d_fixture.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "support/log_capture.h"

namespace {

using KXL::KX;
using KXL::Vec3;

constexpr UINT kWidth = 320, kHeight = 240;

// Expected projection values, by hand: cot(fov / 2) with fov = pi / 4.
const double kCot = 1.0 / std::tan(3.14159265358979323846 / 8.0);  // 2.41421356
const double kZScale = 65000.0 / (65000.0 - 0.1);                  // far / (far - near)

D3DXMATRIX TransformGet(D3DTRANSFORMSTATETYPE which) {
  D3DXMATRIX m;
  KXL::Device->GetTransform(which, &m);
  return m;
}

// (x, y, z, 1) x m.
D3DXVECTOR4 Apply(const D3DXMATRIX& m, float x, float y, float z) {
  D3DXVECTOR4 out;
  const D3DXVECTOR4 p(x, y, z, 1.0f);
  D3DXVec4Transform(&out, &p, &m);
  return out;
}

class CameraTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { KX.LogWindowCreate(); }
  void SetUp() override {
    ASSERT_TRUE(d3d.Ok());
    KXL::Scene.Camera = KXL::CameraData{{0, 0, -15}, {0, 0, 0}, {0, 1, 0}};
    KX.ViewMatrixUpdate();
    KXL::ProjectionSet(KXL::Device, kWidth, kHeight);
  }
  kxtest::D3DFixture d3d{kWidth, kHeight};
};

TEST(CameraDefaults, EyeAtMinus15LookingAtTheOriginWithYUp) {
  // Start-up values: other tests of this program move the camera.
  if (kxtest::RanInFreshProcess()) return;
  const KXL::CameraData& c = KXL::Scene.Camera;
  EXPECT_EQ(c.Eye[0], 0.0f);
  EXPECT_EQ(c.Eye[1], 0.0f);
  EXPECT_EQ(c.Eye[2], -15.0f);
  for (float v : c.LookAt) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(c.Up[0], 0.0f);
  EXPECT_EQ(c.Up[1], 1.0f);
  EXPECT_EQ(c.Up[2], 0.0f);
}

TEST_F(CameraTest, ProjectionIsLeftHandedQuarterPiFromNearTenthToFar65000) {
  const D3DXMATRIX p = TransformGet(D3DTS_PROJECTION);
  EXPECT_NEAR(p._11, kCot / (320.0 / 240.0), 1e-5);
  EXPECT_NEAR(p._22, kCot, 1e-5);
  EXPECT_NEAR(p._33, kZScale, 1e-6);
  EXPECT_NEAR(p._43, -0.1 * kZScale, 1e-6);
  EXPECT_EQ(p._34, 1.0f);
  EXPECT_EQ(p._44, 0.0f);

  // A zero height must not give an infinite aspect.
  KXL::Mat4 m;
  KXL::ProjectionMatrixBuild(&m, 640, 0);
  for (auto& row : m.m)
    for (float v : row) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(CameraTest, CameraSettersUpdateTheViewWithTheCurrentEyeAndTarget) {
  KX.CameraPosSet(0, 20, -32);
  EXPECT_EQ(KXL::Scene.Camera.Eye[1], 20.0f);
  EXPECT_EQ(KXL::Scene.Camera.Eye[2], -32.0f);
  // The view puts the eye at the origin and the target straight ahead on +z.
  D3DXMATRIX v = TransformGet(D3DTS_VIEW);
  D3DXVECTOR4 eye = Apply(v, 0, 20, -32);
  D3DXVECTOR4 target = Apply(v, 0, 0, 0);
  EXPECT_NEAR(eye.x, 0, 1e-4);
  EXPECT_NEAR(eye.y, 0, 1e-4);
  EXPECT_NEAR(eye.z, 0, 1e-4);
  EXPECT_NEAR(target.x, 0, 1e-4);
  EXPECT_NEAR(target.y, 0, 1e-4);
  EXPECT_NEAR(target.z, std::sqrt(20.0 * 20 + 32 * 32), 1e-3);

  // The second setter sees the new eye.
  KX.CameraTargetSet(0, 10, 0);
  EXPECT_EQ(KXL::Scene.Camera.LookAt[1], 10.0f);
  v = TransformGet(D3DTS_VIEW);
  eye = Apply(v, 0, 20, -32);
  target = Apply(v, 0, 10, 0);
  EXPECT_NEAR(eye.z, 0, 1e-4);
  EXPECT_NEAR(target.x, 0, 1e-4);
  EXPECT_NEAR(target.y, 0, 1e-4);
  EXPECT_NEAR(target.z, std::sqrt(10.0 * 10 + 32 * 32), 1e-3);
  // Up stays +Y: a point above the target is above it on screen too.
  EXPECT_GT(Apply(v, 0, 11, 0).y, 0.0f);
}

TEST_F(CameraTest, ScreenPosGetMatchesAHandProjection) {
  // Default camera: a point at depth 15 in front of the eye has w = 15.
  const double half_w = kWidth / 2.0, half_h = kHeight / 2.0;
  const double sx = kCot / (320.0 / 240.0) / 15.0, sy = kCot / 15.0;
  const double z15 = 15.0 * kZScale - 0.1 * kZScale;
  struct Case {
    float x, y, z;
    double ex, ey, ez;
  };
  const Case cases[] = {
      {0, 0, 0, half_w, half_h, z15},  // the look-at point: the viewport centre
      {1, 0, 0, (1 + sx) * half_w, half_h, z15},
      {0, 2, 0, half_w, (1 - 2 * sy) * half_h, z15},  // y grows downwards
      {-3, -1, 0, (1 - 3 * sx) * half_w, (1 + sy) * half_h, z15},
      {0, 0, 15, half_w, half_h, 30 * kZScale - 0.1 * kZScale},  // z is not divided by w
  };
  for (const Case& c : cases) {
    Vec3 out{9, 9, 9};
    EXPECT_EQ(KX.ScreenPosGet(&out, c.x, c.y, c.z), &out);
    EXPECT_NEAR(out.x, c.ex, 1e-3) << c.x << "," << c.y << "," << c.z;
    EXPECT_NEAR(out.y, c.ey, 1e-3) << c.x << "," << c.y << "," << c.z;
    EXPECT_NEAR(out.z, c.ez, 1e-3) << c.x << "," << c.y << "," << c.z;
  }
}

TEST_F(CameraTest, ScreenPosGetDegenerateCases) {
  // Behind the eye (w < 0) the point comes out mirrored through the centre:
  // (1, 1) at depth -15 lands where (-1, -1) at depth +15 does.
  Vec3 behind, mirror;
  KX.ScreenPosGet(&behind, 1, 1, -30);
  KX.ScreenPosGet(&mirror, -1, -1, 0);
  EXPECT_NEAR(behind.x, mirror.x, 1e-3);
  EXPECT_NEAR(behind.y, mirror.y, 1e-3);
  EXPECT_LT(behind.x, kWidth / 2.0f);
  EXPECT_GT(behind.y, kHeight / 2.0f);

  // In the eye's plane w is 0: no position, and no infinities.
  Vec3 flat{7, 7, 7};
  KX.ScreenPosGet(&flat, 5, 3, -15);
  EXPECT_EQ(flat.x, 0.0f);
  EXPECT_EQ(flat.y, 0.0f);
  EXPECT_EQ(flat.z, 0.0f);

  // The viewport's own offset is not added; its size is used.
  D3DVIEWPORT9 vp = {10, 20, 100, 50, 0.0f, 1.0f};
  ASSERT_EQ(KXL::Device->SetViewport(&vp), S_OK);
  Vec3 centre;
  KX.ScreenPosGet(&centre, 0, 0, 0);
  EXPECT_NEAR(centre.x, 50.0f, 1e-3);
  EXPECT_NEAR(centre.y, 25.0f, 1e-3);
}

TEST_F(CameraTest, ScreenPosGetLeavesTheWorldTransformIdentity) {
  D3DXMATRIX moved;
  D3DXMatrixTranslation(&moved, 100, 0, 0);
  KXL::Device->SetTransform(D3DTS_WORLD, &moved);
  Vec3 out;
  KX.ScreenPosGet(&out, 0, 0, 0);
  EXPECT_NEAR(out.x, kWidth / 2.0f, 1e-3);  // the earlier world matrix is not applied
  D3DXMATRIX w = TransformGet(D3DTS_WORLD);
  EXPECT_TRUE(D3DXMatrixIsIdentity(&w));
}

TEST(CameraNoDevice, OperationsThatNeedTheDeviceDoNothingWithoutOne) {
  ASSERT_EQ(KXL::Device, nullptr);
  KX.LogWindowCreate();
  kxtest::Capture capture;
  Vec3 out{1, 2, 3};
  EXPECT_EQ(KX.ScreenPosGet(&out, 0, 0, 0), &out);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.z, 0.0f);
  const int32_t w = KXL::WindowWidth, h = KXL::WindowHeight;
  KX.WindowSizeUpdate();
  EXPECT_EQ(KXL::WindowWidth, w);
  EXPECT_EQ(KXL::WindowHeight, h);
  KX.CameraPosSet(1, 2, 3);  // the camera is still stored
  EXPECT_EQ(KXL::Scene.Camera.Eye[2], 3.0f);
  KX.ScreenShotSave("never.bmp");
  EXPECT_TRUE(capture.Lines().empty());
  KXL::Scene.Camera = KXL::CameraData{{0, 0, -15}, {0, 0, 0}, {0, 1, 0}};
}

TEST_F(CameraTest, WindowSizeUpdateReadsTheBackBufferAndLogsIt) {
  kxtest::Capture capture;
  KX.WindowSizeUpdate();
  EXPECT_EQ(KX.WindowWidthGet(), 320);
  EXPECT_EQ(KX.WindowHeightGet(), 240);

  // After a resize of the back buffer the getters follow it, and so does the
  // media window.
  // (A stand-in child of a window of its own: under Wine, a child of the
  // hidden window this device renders into ends the X connection.)
  HWND media_parent = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 500, 400, nullptr, nullptr,
                                    nullptr, nullptr);
  KXL::MediaWindow = CreateWindowA("STATIC", "", WS_CHILD, 5, 5, 10, 10, media_parent, nullptr,
                                   nullptr, nullptr);
  ASSERT_NE(KXL::MediaWindow, nullptr);
  D3DPRESENT_PARAMETERS params = d3d.Params();
  params.BackBufferWidth = 400;
  params.BackBufferHeight = 300;
  ASSERT_EQ(KXL::Device->Reset(&params), S_OK);
  KX.WindowSizeUpdate();
  EXPECT_EQ(KX.WindowWidthGet(), 400);
  EXPECT_EQ(KX.WindowHeightGet(), 300);
  EXPECT_EQ(KXL::BackBufferDesc.Width, 400u);  // the device layer's copy follows
  EXPECT_EQ(KXL::BackBufferDesc.Height, 300u);
  RECT media;
  GetWindowRect(KXL::MediaWindow, &media);
  MapWindowPoints(HWND_DESKTOP, media_parent, reinterpret_cast<POINT*>(&media), 2);
  EXPECT_EQ(media.left, 0);
  EXPECT_EQ(media.top, 0);
  EXPECT_EQ(media.right, 400);
  EXPECT_EQ(media.bottom, 300);
  DestroyWindow(media_parent);
  KXL::MediaWindow = nullptr;
  const std::vector<std::string> expected = {"WindowSize 320×240", "WindowSize 400×300"};
  EXPECT_EQ(capture.Lines(), expected);
}

TEST_F(CameraTest, BackColorSetStoresTheClearColour) {
  KX.BackColorSet(0x33, 0x66, 300);
  EXPECT_EQ(KX.BackColor[0], 0x33);
  EXPECT_EQ(KX.BackColor[1], 0x66);
  EXPECT_EQ(KX.BackColor[2], 300);  // kept whole; the render uses the low 8 bits
  KX.BackColorSet(0, 0, 0);
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST_F(CameraTest, ScreenShotSaveWritesTheBackBufferAsBmpBesideTheExecutable) {
  const std::string folder = kxtest::ExeFolderGet();
  std::snprintf(KX.ExeFolder, sizeof KX.ExeFolder, "%s", folder.c_str());
  const std::string path = folder + "\\camera_test_shot.png";
  std::remove(path.c_str());

  KX.BackColorSet(0x33, 0x66, 0x99);
  ASSERT_EQ(KXL::Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                               D3DCOLOR_XRGB(KX.BackColor[0], KX.BackColor[1], KX.BackColor[2]),
                               1.0f, 0),
            S_OK);
  KX.ScreenShotSave("camera_test_shot.png");

  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(bytes[0], 'B');  // BMP data whatever the name says
  EXPECT_EQ(bytes[1], 'M');
  const int32_t width = static_cast<int32_t>(Le32(bytes, 18));
  const int32_t height = static_cast<int32_t>(Le32(bytes, 22));
  const int bits = bytes[28] | (bytes[29] << 8);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(std::abs(height), 240);
  ASSERT_TRUE(bits == 24 || bits == 32) << bits;
  const size_t stride = ((width * bits / 8) + 3) & ~size_t{3};
  const size_t data = Le32(bytes, 10);
  ASSERT_GE(bytes.size(), data + stride * std::abs(height));
  for (int y : {0, 119, 239})
    for (int x : {0, 160, 319}) {
      const size_t at = data + y * stride + x * (bits / 8);
      EXPECT_EQ(bytes[at + 0], 0x99) << x << "," << y;  // B, G, R
      EXPECT_EQ(bytes[at + 1], 0x66) << x << "," << y;
      EXPECT_EQ(bytes[at + 2], 0x33) << x << "," << y;
    }
  in.close();
  std::remove(path.c_str());
  KX.BackColorSet(0, 0, 0);
}

}  // namespace
