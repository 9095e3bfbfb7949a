// The quads the overlay draws of a movie's image tracks.
#include "movie/movie_overlay.h"

#include <gtest/gtest.h>

#include "anim2d/obj2_test_support.h"
#include "movie/movie_frame.h"

namespace {

using kxtest::FakeTexture;

bool FakeLookup(int32_t id, IDirect3DTexture9** texture, float* w, float* h) {
  if (id != 5) return false;
  *texture = FakeTexture(2);
  *w = 16;
  *h = 8;
  return true;
}

// Image tracks: texture 5 is 16 x 8. Track 0 is shown and tinted beyond the
// channel range, track 1 is turned a quarter and scaled, track 2's key is
// hidden, track 3 names no file, track 4's texture does not exist.
TEST(MovieImageQuadsBuildTest, ShownTracksOfAPlayingMovieWithTheirPlaceTurnScaleAndClampedTint) {
  KXL::Movie movie;
  for (int i = 0; i < 5; ++i) {
    KXL::MovieTrack track;
    track.Kind = KXL::kMovieImage;
    track.File = i == 3 ? "" : "image.png";
    KXL::MovieKey key;
    key.Flag = i == 2 ? 0 : 1;
    key.Position = KXL::Vec3{640, 100, 0};
    key.Scale = KXL::Vec3{1, 1, 1};
    key.Colour = KXL::MovieColour{300, 128.9f, -5, 255};
    if (i == 1) {
      key.Rotation = KXL::Vec3{0, 0, 90};
      key.Scale = KXL::Vec3{2, 1, 1};
    }
    track.Keys.push_back(key);
    movie.Tracks.push_back(track);
  }
  movie.TrackCount = 5;
  const auto texture_of = [](int32_t track) { return track == 4 ? 9 : 5; };
  std::vector<KXL::OverlayQuad> out;
  KXL::MovieImageQuadsBuild(movie, texture_of, FakeLookup, &out);
  EXPECT_TRUE(out.empty());  // not playing

  KXL::MovieStart(&movie);
  KXL::MovieKeyFind(&movie);
  KXL::MovieImageQuadsBuild(movie, texture_of, FakeLookup, &out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].X[0], 632);
  EXPECT_EQ(out[0].Y[0], 96);
  EXPECT_EQ(out[0].X[2], 648);
  EXPECT_EQ(out[0].Y[2], 104);
  EXPECT_EQ(out[0].Colour, 0xffff8000u);
  EXPECT_EQ(out[0].BlendType, KXL::kBlendUnchanged);
  // Scaled to 32 x 8, then a quarter turn clockwise on the screen: the
  // top-left corner (-16, -4) goes to the top right (4, -16).
  EXPECT_EQ(out[1].X[0], 644);
  EXPECT_EQ(out[1].Y[0], 84);
}

}  // namespace
