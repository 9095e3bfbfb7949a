// The overlay pass on Wine's device: screen text inside its box and gone the
// next frame, the queue's limits, the font's remakes and its absence, the
// fade levels, and the movie's subtitles.
#include "core/system/lib_scene.h"
#include "render/overlay.h"

#include "movie/movie_records.h"
#include "movie/movie_scene.h"
#include "core/system/utilities.h"
#include "render/frame_fixture.h"

namespace {

using KXL::KX;
using kxtest::Rgb;

class OverlayTest : public kxtest::FrameTest {
 protected:
  void TearDown() override {
    KXL::ScreenTextMovie = nullptr;
    KX.FrameSkipSet(0);
    KX.TextColorSet(255, 255, 255, 255);
    KX.TextScale = 1.0f;
    kxtest::FrameTest::TearDown();
  }
};

TEST_F(OverlayTest, TextIsDrawnInsideItsBoxAndGoneTheNextFrame) {
  const uint32_t back = Rgb(0, 0, 200);
  KX.TextColorSet(255, 255, 0, 255);
  KX.TextDraw(100, 100, "HELLO %d", 42);
  Frame([] {});
  // A font's smoothed stems may reach one pixel to the left of the text.
  const int x0 = Sx(100) - 1, y0 = Sy(100);
  const int text_height = static_cast<int>(KX.ScreenScaleX * 21.0f);
  EXPECT_GT(OtherIn(x0, y0, x0 + 8 * text_height, y0 + text_height + 4, back), 20);
  EXPECT_EQ(OtherIn(0, 0, width_, y0, back), 0);       // nothing above
  EXPECT_EQ(OtherIn(0, 0, x0, height_, back), 0);      // nothing to the left
  EXPECT_EQ(kxtest::PixelsOtherThan(pixels_, back), static_cast<size_t>(OtherIn(x0, y0, x0 + 8 * text_height, y0 + text_height + 4, back)));
  EXPECT_TRUE(KXL::ScreenTextQueue().empty());

  Frame([] {});
  EXPECT_EQ(kxtest::PixelsOtherThan(pixels_, back), 0u);

  // Text given while updates are skipped is not queued.
  KX.FrameSkipSet(1);
  KX.TextDraw(100, 100, "SKIPPED");
  EXPECT_TRUE(KXL::ScreenTextQueue().empty());
}

TEST_F(OverlayTest, QueuedEntriesKeepColourSizeAndTheirLengthLimit) {
  KX.TextColorSet(1, 2, 3, 4);
  KX.TextScale = 2.0f;
  const std::string long_text(300, 'x');
  KX.TextDraw(7, 8, "%s", long_text.c_str());
  ASSERT_EQ(KXL::ScreenTextQueue().size(), 1u);
  const KXL::TextEntry& e = KXL::ScreenTextQueue()[0];
  EXPECT_EQ(std::string(e.Text), std::string(255, 'x'));
  EXPECT_EQ(e.x, 7);
  EXPECT_EQ(e.y, 8);
  EXPECT_EQ(e.r + 10 * e.g + 100 * e.b + 1000 * e.a, 4321);
  EXPECT_EQ(e.Size, 2.0f);
  KXL::TextQueueDraw();
  EXPECT_TRUE(KXL::ScreenTextQueue().empty());
}

TEST_F(OverlayTest, EachSizeChangeInTheQueueRemakesTheFont) {
  KX.TextFontCreate(1.0f);
  const uint32_t before = KXL::ScreenTextFontMakes();
  for (float size : {1.0f, 2.0f, 1.0f}) {
    KX.TextScale = size;
    KX.TextDraw(10, 10, "A");
  }
  Frame([] {});
  EXPECT_EQ(KXL::ScreenTextFontMakes() - before, 2u);
  EXPECT_EQ(KXL::ScreenTextFontSize(), 1.0f);
  // Font height follows the scale and the size.
  D3DXFONT_DESCA desc;
  ASSERT_NE(KXL::ScreenTextFontGet(), nullptr);
  KXL::ScreenTextFontGet()->GetDescA(&desc);
  EXPECT_EQ(desc.Height, static_cast<INT>(KX.ScreenScaleX * 21.0f));
}

TEST_F(OverlayTest, WithoutAFontTheTextIsSkipped) {
  // Size 0 entries are not drawn; with no device the font cannot be made at
  // all: neither crashes, and the queue is emptied.
  KX.TextScale = 0.0f;
  KX.TextDraw(100, 100, "ZERO");
  Frame([] {});
  EXPECT_EQ(kxtest::PixelsOtherThan(pixels_, Rgb(0, 0, 200)), 0u);

  KX.TextScale = 1.0f;
  KX.TextDraw(100, 100, "NO DEVICE");
  IDirect3DDevice9* device = KXL::Device;
  KXL::ScreenTextFontRelease();
  KXL::Device = nullptr;
  KXL::TextQueueDraw();
  KXL::Device = device;
  EXPECT_EQ(KXL::ScreenTextFontGet(), nullptr);
  EXPECT_TRUE(KXL::ScreenTextQueue().empty());
}

TEST_F(OverlayTest, FadeLevelsDarkenEverythingBelowTheFade) {
  Back(200, 200, 200);
  struct Case {
    float level;
    int grey;
  };
  for (const Case& c : {Case{1.0f, 200}, Case{0.999f, 199}, Case{0.5f, 100}, Case{0.0f, 0}}) {
    KXL::Light.FadeLevel = c.level;
    KX.TextDraw(100, 100, "TEXT UNDER THE FADE");
    Frame([] {
      KX.TextureStageSet(-1);
      KX.QuadDraw(400, 400, 255, 255, 255, 255, 0, 0, 500, 400, 255, 255, 255, 255, 0, 0, 500, 500, 255, 255,
                  255, 255, 0, 0, 400, 500, 255, 255, 255, 255, 0, 0);
    });
    EXPECT_NEAR(static_cast<int>(AtBase(10, 600) & 0xff), c.grey, c.level == 0.5f ? 1 : 0) << c.level;
    if (c.level == 0.0f) {
      EXPECT_EQ(kxtest::PixelsOtherThan(pixels_, 0), 0u) << "text and quad are black too";
    }
  }
}

TEST_F(OverlayTest, SubtitlesOfALoadedMovieAreDrawnOnlyForKnownNumbers) {
  KXL::Movie movie = KXL::MovieRecordNew();
  movie.Loaded = 1;
  movie.Subtitles[1] = "SUBTITLE";
  KXL::MovieTrack track;
  track.Kind = KXL::kMovieSubtitle;
  track.Keys.resize(1);
  track.CurrentKey = 0;
  movie.Tracks.push_back(track);
  KXL::ScreenTextMovie = &movie;
  const uint32_t back = Rgb(0, 0, 200);

  movie.Tracks.back().Keys[0].Parameter = 1;
  Frame([] {});
  // 8 bytes: drawn from base x 640 - 64 at base y 640.
  const int x0 = Sx(576), y0 = Sy(640);
  const int drawn = OtherIn(x0, y0, width_, height_, back);
  EXPECT_GT(drawn, 20);
  EXPECT_EQ(kxtest::PixelsOtherThan(pixels_, back), static_cast<size_t>(drawn));
  EXPECT_EQ(KXL::ScreenTextFontSize(), 2.0f);

  for (int number : {-1, 16, 1000}) {
    movie.Tracks.back().Keys[0].Parameter = number;
    Frame([] {});
    EXPECT_EQ(kxtest::PixelsOtherThan(pixels_, back), 0u) << number;
  }
  movie.Tracks.back().Keys[0].Parameter = 1;
  movie.Loaded = 0;
  Frame([] {});
  EXPECT_EQ(kxtest::PixelsOtherThan(pixels_, back), 0u) << "not loaded";
}

}  // namespace
