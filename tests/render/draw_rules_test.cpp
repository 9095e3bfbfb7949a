// The arithmetic of immediate drawing and of the frame.
#include "render/draw_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(DrawRulesTest, ColoursKeepTheLowEightBitsOfEachChannel) {
  EXPECT_EQ(KXL::ColorPack(255, 0, 0, 255), 0xFFFF0000u);
  EXPECT_EQ(KXL::ColorPack(256, 1, 2, 3), 0x03000102u);  // red 256 is red 0
  EXPECT_EQ(KXL::ColorPack(-1, 0x1ff, 0, 0x180), 0x80FFFF00u);
}

TEST(DrawRulesTest, BaseScreenPositionsScaleWithoutAHalfPixelOffset) {
  const KXL::ScreenVertex v = KXL::ScreenVertexMake(1280, 720, 0.5f, 0.5f, 7, 0.25f, 0.75f);
  EXPECT_EQ(v.x, 640.0f);
  EXPECT_EQ(v.y, 360.0f);
  EXPECT_EQ(v.z, 0.0f);
  EXPECT_EQ(v.rhw, 1.0f);
  EXPECT_EQ(v.Color, 7u);
  EXPECT_EQ(v.u, 0.25f);
  EXPECT_EQ(v.v, 0.75f);
  // Text positions: the product in integers, the division in floating point.
  EXPECT_EQ(KXL::ScreenCoordScale(1280, 640, 1280), 640);
  EXPECT_EQ(KXL::ScreenCoordScale(5, 640, 1280), 2);
  EXPECT_EQ(KXL::ScreenCoordScale(719, 1080, 720), 1078);
}

TEST(DrawRulesTest, QuadFanBecomesTwoListedTriangles) {
  KXL::ScreenVertex quad[4];
  for (int i = 0; i < 4; ++i) quad[i] = KXL::ScreenVertexMake(i, 0, 1, 1, 0, 0, 0);
  KXL::ScreenVertex list[6];
  KXL::QuadTriangles(quad, list);
  const float xs[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list[i].x, xs[i]) << i;
}

TEST(DrawRulesTest, RotatedCornersTurnClockwiseWithEachTermTruncated) {
  int xy[8];
  KXL::RotatedCorners(100, 200, 64, 32, 1, 1, 0, xy);
  EXPECT_EQ(std::vector<int>(xy, xy + 8), (std::vector<int>{68, 184, 132, 184, 132, 216, 68, 216}));

  // 90 degrees: 64 x 32 covers 32 x 64 about the centre; the top-left
  // corner moves to the top-right (clockwise with y downward). cos(90) is not
  // exactly 0, so a truncated term may land one pixel short.
  KXL::RotatedCorners(100, 200, 64, 32, 1, 1, 90, xy);
  const int turned[8] = {116, 168, 116, 232, 84, 232, 84, 168};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(xy[i], turned[i], 1) << i;

  // Scaled, then turned by 180.
  KXL::RotatedCorners(0, 0, 10, 10, 2, 1, 180, xy);
  const int half_turned[8] = {10, 5, -10, 5, -10, -5, 10, -5};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(xy[i], half_turned[i], 1) << i;

  // 45 degrees: trunc(16 cos - (-16) sin) = trunc(22.6) for each term.
  KXL::RotatedCorners(0, 0, 32, 32, 1, 1, 45, xy);
  EXPECT_EQ(xy[0], 0);
  EXPECT_EQ(xy[1], -22);
  EXPECT_EQ(xy[2], 22);
  EXPECT_EQ(xy[3], 0);
}

TEST(DrawRulesTest, FadeAlphaByLevel) {
  struct Case {
    float level;
    int alpha;
  };
  for (const Case& c : {Case{1.0f, 0}, Case{0.999f, 1}, Case{0.5f, 128}, Case{0.0f, 255}})
    EXPECT_EQ(KXL::FadeAlpha(c.level), c.alpha) << c.level;
}

TEST(DrawRulesTest, ScreenCullBoundsAreVisible) {
  const int w = 800, h = 600;
  struct Case {
    KXL::Vec3 at;
    bool hidden;
  };
  const Case cases[] = {
      {{-128, 10, 1}, false}, {{-128.5f, 10, 1}, true}, {{928, 10, 1}, false},
      {{928.5f, 10, 1}, true}, {{0, -64, 1}, false},    {{0, -64.5f, 1}, true},
      {{0, 0, 500}, false},    {{0, 0, 500.5f}, true},  {{0, 0, -5}, false},
      {{0, 0, -5.5f}, true},   {{0, 5000, 1}, false},  // far below is the second test's
  };
  for (const Case& c : cases)
    EXPECT_EQ(KXL::ScreenCullOutside(c.at, w), c.hidden) << c.at.x << "," << c.at.y << "," << c.at.z;
  EXPECT_FALSE(KXL::ScreenCullBelow({0, 664, 0}, h));
  EXPECT_TRUE(KXL::ScreenCullBelow({0, 664.5f, 0}, h));
}

TEST(DrawRulesTest, LayoutViewportsByKind) {
  struct Case {
    int kind, win_w, win_h;
    bool set;
    KXL::LayoutViewport v;
  };
  const Case cases[] = {
      {0, 1920, 1080, false, {}},
      {21, 1920, 1080, false, {}},
      {20, 1920, 1080, true, {320, 180, 1280, 720}},
      {23, 1281, 721, true, {0, 0, 1280, 720}},
      // A window smaller than the picture keeps the part inside it.
      {20, 1000, 600, true, {0, 0, 1000, 600}},
      // 640 x 480 on a 1920 x 1080 monitor, panned by (10.7, -5.2).
      {24, 1920, 1080, true, {650, 294, 640, 480}},
      {24, 1280, 720, true, {650, 294, 630, 426}},
  };
  for (const Case& c : cases) {
    KXL::LayoutViewport v{-1, -1, -1, -1};
    ASSERT_EQ(KXL::LayoutViewportGet(c.kind, c.win_w, c.win_h, 1920, 1080, 10.7f, -5.2f, &v), c.set)
        << c.kind;
    if (!c.set) continue;
    EXPECT_EQ(v.X, c.v.X) << c.kind;
    EXPECT_EQ(v.Y, c.v.Y) << c.kind;
    EXPECT_EQ(v.Width, c.v.Width) << c.kind;
    EXPECT_EQ(v.Height, c.v.Height) << c.kind;
  }
}

}  // namespace
