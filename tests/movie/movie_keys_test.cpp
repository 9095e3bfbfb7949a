#include "movie/movie_keys.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "core/base/key_interpolation.h"

namespace KXL {
namespace {

MovieTrack TrackAt(const std::vector<int32_t>& frames) {
  MovieTrack track;
  for (int32_t f : frames) {
    MovieKey key;
    key.Frame = f;
    track.Keys.push_back(key);
  }
  return track;
}

TEST(MovieTrackKeyFind, SegmentsAndRestingOnTheLastKey) {
  struct Case {
    std::vector<int32_t> keys;
    int32_t frame;
    int32_t current, next;
    float fraction;
  };
  const Case cases[] = {
      {{10, 50}, 1, 1, 1, 0.0f},    // before the first key: the last key
      {{10, 50}, 9, 1, 1, 0.0f},
      {{10, 50}, 10, 0, 1, 0.0f},
      {{10, 50}, 30, 0, 1, 0.5f},
      {{10, 50}, 49, 0, 1, 0.975f},
      {{10, 50}, 50, 1, 1, 0.0f},   // on and after the last key
      {{10, 50}, 9000, 1, 1, 0.0f},
      {{0}, 77, 0, 0, 0.0f},
      {{0, 30, 90}, 60, 1, 2, 0.5f},
      {{10, 10, 20}, 10, 1, 2, 0.0f},  // an empty segment is skipped
      {{50, 10}, 30, 1, 1, 0.0f},      // keys out of order hold no frame
      {{-20, 20}, -10, 0, 1, 0.25f},
  };
  for (const Case& c : cases) {
    const MovieKeyPosition at = MovieTrackKeyFind(TrackAt(c.keys), c.frame);
    EXPECT_EQ(c.current, at.Current) << "frame " << c.frame;
    EXPECT_EQ(c.next, at.Next) << "frame " << c.frame;
    EXPECT_EQ(c.fraction, at.Fraction) << "frame " << c.frame;
  }
}

TEST(MovieTrackKeyFind, NoKeysAndExtremeFrames) {
  const MovieKeyPosition none = MovieTrackKeyFind(MovieTrack{}, 5);
  EXPECT_EQ(-1, none.Current);
  EXPECT_EQ(-1, none.Next);

  // Frames at both ends of int32: the span does not overflow.
  const MovieKeyPosition wide = MovieTrackKeyFind(TrackAt({INT_MIN, INT_MAX}), 0);
  EXPECT_EQ(0, wide.Current);
  EXPECT_NEAR(0.5f, wide.Fraction, 1e-6f);
}

MovieKey ChannelKey(float base) {
  MovieKey k;
  k.Position = Vec3{base + 1, base + 2, base + 3};
  k.Target = Vec3{base + 4, base + 5, base + 6};
  k.Rotation = Vec3{base + 7, base + 8, base + 9};
  k.Reserved[0] = base + 99;
  k.Scale = Vec3{base + 10, base + 11, base + 12};
  k.Colour = MovieColour{base + 13, base + 14, base + 15, base + 16};
  return k;
}

std::vector<float> Channels(const MovieTrackValues& v) {
  return {v.Position.x, v.Position.y, v.Position.z, v.Target.x, v.Target.y, v.Target.z,
          v.Rotation.x, v.Rotation.y, v.Rotation.z, v.Scale.x,  v.Scale.y,  v.Scale.z,
          v.Colour.r,   v.Colour.g,   v.Colour.b,   v.Colour.a};
}

// Each channel is interpolated from its own key field, with the neighbours
// clamped at both ends of the key list.
TEST(MovieTrackInterpolate, EveryChannelFromItsOwnFieldWithClampedNeighbours) {
  MovieTrack track;
  const float bases[] = {0, 100, 400, 900};
  for (float b : bases) track.Keys.push_back(ChannelKey(b));
  struct Case {
    int32_t key;
    float t;
    int k0, k1, k2, k3;  // keys that make the curve
  };
  const Case cases[] = {
      {0, 0.5f, 0, 0, 1, 2}, {1, 0.25f, 0, 1, 2, 3}, {2, 0.75f, 1, 2, 3, 3},
      {3, 0.5f, 2, 3, 3, 3}, {-4, 0.5f, 0, 0, 1, 2}, {9, 0.5f, 2, 3, 3, 3},
  };
  for (const Case& c : cases) {
    const std::vector<float> got = Channels(MovieTrackInterpolate(track, c.key, c.t));
    for (size_t ch = 0; ch < got.size(); ++ch) {
      const float at = float(ch + 1);
      const float expected = CatmullRom(bases[c.k0] + at, bases[c.k1] + at, bases[c.k2] + at, bases[c.k3] + at, c.t);
      EXPECT_EQ(expected, got[ch]) << "key " << c.key << " channel " << ch;
    }
  }
  // The first key repeats itself as its neighbour: keys 0, 0, 10, 20 at
  // t = 0.5, which is not the straight line's 5.
  MovieTrack line;
  for (float x : {0.0f, 10.0f, 20.0f}) {
    MovieKey k;
    k.Position.x = x;
    line.Keys.push_back(k);
  }
  EXPECT_EQ(4.375f, MovieTrackInterpolate(line, 0, 0.5f).Position.x);
}

TEST(MovieTrackInterpolate, NoKeysGiveZeros) {
  for (float v : Channels(MovieTrackInterpolate(MovieTrack{}, 0, 0.5f))) EXPECT_EQ(0.0f, v);
}

TEST(MovieTrackCurrentValues, UsesTheStoredKeyPosition) {
  MovieTrack track = TrackAt({0, 10});
  track.Keys[1].Scale = Vec3{4, 4, 4};
  track.CurrentKey = 1;
  track.Fraction = 0.0f;
  EXPECT_EQ(4.0f, MovieTrackCurrentValues(track).Scale.y);
}

}  // namespace
}  // namespace KXL
