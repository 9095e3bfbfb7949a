// The shader frame's quads, light placement and screen-effect techniques.
#include "render/shader_quads.h"

#include <gtest/gtest.h>

#include <string>

namespace KXL {
namespace {

struct Corner {
  float x, y, u, v;
};

// Checks the four corners in order against the expected position and texture coordinate. Every
// corner must also have depth 0, rhw 1 and opaque white colour, so a quad whose positions match
// but whose colour differs still fails.
void QuadIs(const ScreenQuad& quad, const Corner (&expected)[4]) {
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(quad[size_t(i)].x, expected[i].x);
    EXPECT_FLOAT_EQ(quad[size_t(i)].y, expected[i].y);
    EXPECT_FLOAT_EQ(quad[size_t(i)].u, expected[i].u);
    EXPECT_FLOAT_EQ(quad[size_t(i)].v, expected[i].v);
    EXPECT_EQ(quad[size_t(i)].z, 0.0f);
    EXPECT_EQ(quad[size_t(i)].rhw, 1.0f);
    EXPECT_EQ(quad[size_t(i)].Color, 0xFFFFFFFFu);
  }
}

// Copy k starts at x = 256·k on the top edge of a 1024 target. Its side is 128, 64, 32 and
// 1024/48, and its divisor is the target width over that side. For example, copy 1 spans x
// 256..320, so its divisor is 1024/64 = 16.
TEST(ShaderQuads, TheBloomCopiesLieSideBySideAlongTheTopEdgeAtAnEighthToA48th) {
  const struct {
    int32_t k;
    float left, side;
  } cases[] = {{0, 0, 128}, {1, 256, 64}, {2, 512, 32}, {3, 768, 1024.0f / 48}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    const float r = c.left + c.side;
    QuadIs(BloomCopyQuad(c.k, 1024, 1024), {{c.left, 0, 0, 0}, {r, 0, 1, 0}, {r, c.side, 1, 1}, {c.left, c.side, 0, 1}});
    EXPECT_FLOAT_EQ(BloomCopyDivisor(c.k), 1024 / c.side);
  }
  // A copy outside 0..3 is the nearest one.
  QuadIs(BloomCopyQuad(7, 1024, 1024), {{768, 0, 0, 0}, {768 + 1024.0f / 48, 0, 1, 0},
                                         {768 + 1024.0f / 48, 1024.0f / 48, 1, 1}, {768, 1024.0f / 48, 0, 1}});
  // Copy -1 clamps to copy 0, the 128-pixel square at the origin with divisor 8, just as 7 clamps
  // to copy 3 with divisor 48.
  QuadIs(BloomCopyQuad(-1, 1024, 1024), {{0, 0, 0, 0}, {128, 0, 1, 0}, {128, 128, 1, 1}, {0, 128, 0, 1}});
  EXPECT_EQ(BloomCopyDivisor(7), 48.0f);
  EXPECT_EQ(BloomCopyDivisor(-1), 8.0f);
}

TEST(ShaderQuads, TheBlendCoversTheSquareTargetReadingFromAHundredth) {
  // Only the left and top edges start at 0.01; the right and bottom edges read all the way to 1.
  QuadIs(BlendQuad(1024), {{0, 0, 0.01f, 0.01f}, {1024, 0, 1, 0.01f}, {1024, 1024, 1, 1}, {0, 1024, 0.01f, 1}});
}

TEST(ShaderQuads, TheScreenEffectCoversTheWindowReadingTo99HundredthsButOneCorner) {
  // The bottom-left corner reads v = 1.0 while the bottom-right reads 0.99, so the texture area
  // sampled is not a rectangle.
  QuadIs(ScreenEffectQuad(1280, 720),
         {{0, 0, 0, 0}, {1280, 0, 0.99f, 0}, {1280, 720, 0.99f, 0.99f}, {0, 720, 0, 1.0f}});
}

TEST(ShaderQuads, TheLightStandsAboveInFrontAndLeftOfWhatItLooksAt) {
  const struct {
    Vec3 at, eye;
  } cases[] = {{{0, 0, 0}, {-80, 240, -200}}, {{5, -2, 10}, {-75, 238, -190}}};
  for (const auto& c : cases) {
    // The eye is the target moved by a fixed (-80, 240, -200). Moving the target by (5, -2, 10)
    // gives (-75, 238, -190), so the offset does not scale with the target. All values are
    // integral, which lets the check use exact equality.
    const Vec3 eye = ShadowLightEye(c.at);
    EXPECT_EQ(eye.x, c.eye.x);
    EXPECT_EQ(eye.y, c.eye.y);
    EXPECT_EQ(eye.z, c.eye.z);
  }
}

TEST(ShaderQuads, EachScreenEffectKindHasItsTechniqueAndNoOtherKindHasOne) {
  const struct {
    int32_t kind;
    const char* technique;
  } cases[] = {{kScreenEffectScene, "RenderSceneTechnique"},
               {kScreenEffectMonochrome, "RenderMonochromeTechnique"},
               {kScreenEffectSepia, "RenderSepiaTechnique"},
               {kScreenEffectReverse, "RenderReverseTechnique"},
               {kScreenEffectShade, "RenderShadeTechnique"},
               {kScreenEffectMosaic, "RenderMosaicTechnique"},
               {kScreenEffectYuraYura, "RenderYuraYuraTechnique"},
               {7, nullptr},
               {-1, nullptr},
               {INT32_MIN, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Values past the last kind (7), negative values and INT32_MIN all give null, so a caller has
    // to test the result before using it as a name.
    const char* got = ScreenEffectTechnique(c.kind);
    if (!c.technique) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      // Compares the text rather than the pointer, because only the name is fixed and not where it
      // is stored.
      EXPECT_EQ(std::string(got), c.technique);
    }
  }
}

}  // namespace
}  // namespace KXL
