// Toon shading on the library's frame: the ramp's texture matrix that each
// frame derives from the light, and a sphere whose lit and dark halves read
// the two bands of the ramp.
#include "render/toon_ramp.h"

#include <d3dx9.h>

#include <gtest/gtest.h>

#include <cmath>

#include "render/sphere_fixture.h"
#include "support/colour_near.h"

namespace {

using KXL::KX;
using kxtest::Rgb;

constexpr uint32_t kBright = 0xFF;
constexpr uint32_t kDark = 0x40;

// A 64 x 64 ramp: the upper half bright, the lower half dark, installed as
// the library's loaded ramp.
class ToonRampTest : public kxtest::SphereFrameTest {
 protected:
  void SetUp() override {
    SphereFrameTest::SetUp();
    ramp_ = TextureMake(64, 64, [](UINT, UINT y) {
      const uint32_t g = y < 32 ? kBright : kDark;
      return 0xFF000000u | g << 16 | g << 8 | g;
    });
    KXL::ToonTextureSlot.Texture = KXL::Scene.TextureTable.TextureGet(ramp_);
    KXL::ToonLoaded = 1;
  }
  void TearDown() override {
    KXL::ToonTextureSlot.Texture = nullptr;  // the texture table's
    KXL::ToonLoaded = 0;
    SphereFrameTest::TearDown();
  }

  // The ramp coordinate (u, v) that the stage-1 matrix gives the
  // camera-space normal n.
  static D3DXVECTOR2 RampAt(const D3DXVECTOR3& n) {
    D3DXMATRIX m;
    KXL::Device->GetTransform(D3DTS_TEXTURE1, &m);
    D3DXVECTOR4 t;
    D3DXVec3Transform(&t, &n, &m);
    return D3DXVECTOR2(t.x, t.y);
  }

  int32_t ramp_ = -1;
};

TEST_F(ToonRampTest, TheLightsDirectionReadsTheTopOfTheRampAndTheOppositeTheBottom) {
  const D3DXVECTOR3 lights[] = {{10, 0, 0}, {-3, 4, 12}, {0, 5, 0}, {0, -2, 0}, {0.001f, 5, 0}, {0, 0, -7}};
  for (const D3DXVECTOR3& l : lights) {
    SCOPED_TRACE(testing::Message() << l.x << "," << l.y << "," << l.z);
    KX.LightPosSet(l.x, l.y, l.z);
    KXL::ToonShadeSetup();
    D3DXVECTOR3 towards;
    D3DXVec3Normalize(&towards, &l);
    const D3DXVECTOR2 lit = RampAt(towards);
    const D3DXVECTOR2 dark = RampAt(-towards);
    EXPECT_NEAR(lit.x, 0.5f, 1e-4f);
    EXPECT_NEAR(lit.y, 0.01f, 1e-4f);
    EXPECT_NEAR(dark.y, 0.99f, 1e-4f);
    // Normals across the light read the middle row of the ramp; two of them
    // at right angles spread along it by 0.49 together: the matrix keeps a
    // whole frame about the light, also straight above or below it.
    D3DXVECTOR3 a, b, other = std::fabs(towards.z) < 0.9f ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(1, 0, 0);
    D3DXVec3Cross(&a, &towards, &other);
    D3DXVec3Normalize(&a, &a);
    D3DXVec3Cross(&b, &towards, &a);
    const D3DXVECTOR2 ua = RampAt(a), ub = RampAt(b);
    EXPECT_NEAR(ua.y, 0.5f, 1e-4f);
    EXPECT_NEAR(ub.y, 0.5f, 1e-4f);
    EXPECT_NEAR((ua.x - 0.5f) * (ua.x - 0.5f) + (ub.x - 0.5f) * (ub.x - 0.5f), 0.49f * 0.49f, 1e-4f);
    DWORD index = 0, flags = 0;
    KXL::Device->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX, &index);
    KXL::Device->GetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
    EXPECT_EQ(index, DWORD(D3DTSS_TCI_CAMERASPACENORMAL));
    EXPECT_EQ(flags, DWORD(D3DTTFF_COUNT2));
  }
}

TEST_F(ToonRampTest, ALightAtTheOriginKeepsTheLastMatrix) {
  KX.LightPosSet(10, 0, 0);
  KXL::ToonShadeSetup();
  D3DXMATRIX before, after;
  KXL::Device->GetTransform(D3DTS_TEXTURE1, &before);
  KX.LightPosSet(0, 0, 0);
  KXL::ToonShadeSetup();
  KXL::Device->GetTransform(D3DTS_TEXTURE1, &after);
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE(std::isfinite(static_cast<const float*>(after)[i]));
    EXPECT_EQ(static_cast<const float*>(after)[i], static_cast<const float*>(before)[i]);
  }
}

// The sphere in red 200, lit from the right: its right half reads the bright
// band (200 x 255 / 255), its left half the dark one (200 x 64 / 255).
TEST_F(ToonRampTest, TheLitAndDarkHalvesOfASphereShowTheRampsBands) {
  ASSERT_GE(SpherePlace(KXL::ModelColor{200, 0, 0, 255}, KXL::VB_TYPE::INDEX), 0);
  KX.LightPosSet(10, 0, 0);
  Frame([] {});
  const float s = kRadius * 0.5f, c = kRadius * 0.866f;
  const uint32_t right = AtWorld(s, 0, -c), left = AtWorld(-s, 0, -c);
  const uint32_t right_high = AtWorld(s, s, -kRadius * 0.707f);
  EXPECT_TRUE(kxtest::ColourNear(right, Rgb(200, 0, 0), 3)) << std::hex << right;
  EXPECT_TRUE(kxtest::ColourNear(right_high, Rgb(200, 0, 0), 3)) << std::hex << right_high;
  EXPECT_TRUE(kxtest::ColourNear(left, Rgb(200 * kDark / 255, 0, 0), 3)) << std::hex << left;

  // The light swung to the left: the halves change places.
  KX.LightPosSet(-10, 0, 0);
  Frame([] {});
  EXPECT_TRUE(kxtest::ColourNear(AtWorld(-s, 0, -c), Rgb(200, 0, 0), 3));
  EXPECT_TRUE(kxtest::ColourNear(AtWorld(s, 0, -c), Rgb(200 * kDark / 255, 0, 0), 3));
  EXPECT_EQ(AtWorld(kRadius * 1.5f, 0, 0), Rgb(0, 0, 200));  // the background
}

}  // namespace
