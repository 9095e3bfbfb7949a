// Japanese screen text on the device draws the characters' own glyphs. A
// font without Japanese glyphs draws nothing or one box per character, and
// boxes look the same whatever the characters.
#include <cstddef>
#include <vector>

#include "core/system/lib_scene.h"
#include "render/frame_fixture.h"

namespace {

using KXL::KX;

class ScreenTextGlyphsTest : public kxtest::FrameTest {
 protected:
  void TearDown() override {
    KX.TextColorSet(255, 255, 255, 255);
    kxtest::FrameTest::TearDown();
  }

  // Which pixels of the text's box one frame with `text` at (100, 100) in
  // white lit more than halfway (the glyphs' edges are smoothed into the
  // background).
  std::vector<bool> TextMask(const char* text) {
    KX.TextDraw(100, 100, "%s", text);
    Frame([] {});
    const int x0 = Sx(100), y0 = Sy(100);
    const int height = static_cast<int>(KX.ScreenScaleX * 21.0f) + 4;
    std::vector<bool> mask;
    for (int y = y0; y < y0 + height; ++y)
      for (int x = x0; x < x0 + 6 * height; ++x) mask.push_back(((At(x, y) >> 16) & 0xff) > 0x80);
    return mask;
  }
};

TEST_F(ScreenTextGlyphsTest, TwoJapaneseStringsLightDifferentPixels) {
  KX.TextColorSet(255, 255, 255, 255);
  // Four characters each, so that boxes would cover the same pixels.
  const std::vector<bool> first = TextMask("離陸準備");
  const std::vector<bool> second = TextMask("現在再生");
  size_t lit_first = 0, lit_second = 0, differing = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    lit_first += first[i];
    lit_second += second[i];
    differing += first[i] != second[i];
  }
  EXPECT_GT(lit_first, 60u);
  EXPECT_GT(lit_second, 60u);
  // Strokes of other characters: a good part of the lit pixels differ.
  EXPECT_GT(differing * 4, lit_first + lit_second) << differing << " pixels differ";
}

}  // namespace
