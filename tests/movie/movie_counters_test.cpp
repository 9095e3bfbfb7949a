#include "movie/movie_counters.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace KXL {
namespace {

struct KeySpec {
  int32_t frame, motion;
};

MovieTrack Track(int32_t kind, const std::vector<KeySpec>& keys) {
  MovieTrack track;
  track.Kind = kind;
  for (const KeySpec& k : keys) {
    MovieKey key;
    key.Frame = k.frame;
    key.Parameter = k.motion;
    track.Keys.push_back(key);
  }
  return track;
}

// The counters as a table of one entry per movie frame, built frame by
// frame: the form the runs stand for. Entries from the length on are 0.
std::vector<int32_t> TableOf(const MovieTrack& track, int32_t length, const std::vector<int32_t>& frames) {
  std::vector<int32_t> table(size_t(length) + 1, 0);
  int32_t counter = 0, previous = 0;
  for (int32_t j = 0; j < length; ++j) {
    size_t key = 0;
    for (size_t i = 0; i < track.Keys.size(); ++i) {
      const int32_t f = track.Keys[i].Frame;
      const int32_t u = i + 1 < track.Keys.size() && track.Keys[i + 1].Frame > f ? track.Keys[i + 1].Frame : 18000;
      if (f <= j && j < u) {
        key = i;
        break;
      }
    }
    const int32_t motion = track.Keys[key].Parameter;
    if (j == 0 || motion != previous) counter = 0;
    previous = motion;
    table[size_t(j)] = counter;
    ++counter;
    const bool listed = motion >= 0 && size_t(motion) < frames.size();
    if (listed && counter == frames[size_t(motion)]) counter = 0;
  }
  return table;
}

TEST(MovieMotionCounters, MotionSwitchRestartsAndEachMotionWraps) {
  // Motion 0 from frame 0, motion 2 from frame 60; motion 0 has 25 frames,
  // motion 2 has 40.
  MovieTrack track = Track(kMovieModel, {{0, 0}, {60, 2}});
  MovieMotionCountersBuild(&track, 180, {25, 7, 40});
  for (int32_t j = 0; j < 60; ++j) ASSERT_EQ(j % 25, MovieMotionCounter(track, j)) << j;
  for (int32_t j = 60; j < 180; ++j) ASSERT_EQ((j - 60) % 40, MovieMotionCounter(track, j)) << j;
  EXPECT_EQ(0, MovieMotionCounter(track, 180)) << "the last applied frame reads past the built ones";
  EXPECT_EQ(0, MovieMotionCounter(track, -1));
}

TEST(MovieMotionCounters, OnlyBoneMeshAndModelTracksWithKeysGetCounters) {
  for (int32_t kind = 0; kind <= kMovieKindLast; ++kind) {
    MovieTrack track = Track(kind, {{0, 0}});
    MovieMotionCountersBuild(&track, 100, {});
    const bool counted = kind == kMovieBoneMesh || kind == kMovieModel;
    EXPECT_EQ(counted ? 50 : 0, MovieMotionCounter(track, 50)) << "kind " << kind;
  }
  MovieTrack keyless = Track(kMovieModel, {});
  MovieMotionCountersBuild(&keyless, 100, {10});
  EXPECT_EQ(0, MovieMotionCounter(keyless, 50));
  EXPECT_TRUE(keyless.MotionRuns.empty());
}

// The runs give what a table built frame by frame holds, for key lists of
// every shape: out of order, repeated, negative and late frames, motions
// missing from the list or with no frames, and the longest movie.
TEST(MovieMotionCounters, RunsMatchAFrameByFrameTable) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> key_count(1, 16), motion(-1, 5), frame_count(-2, 30), coin(0, 3);
  for (int round = 0; round < 400; ++round) {
    const int32_t length = round % 10 == 0 ? 18000 : 1 + int32_t(rng() % 400);
    std::vector<KeySpec> keys;
    const int32_t n = key_count(rng);
    int32_t f = int32_t(rng() % 20) - 10;
    for (int32_t i = 0; i < n; ++i) {
      keys.push_back({f, motion(rng)});
      switch (coin(rng)) {
        case 0: f -= int32_t(rng() % 40); break;  // out of order
        case 1: break;                            // same frame
        default: f += int32_t(rng() % (length / 4 + 2)); break;
      }
    }
    std::vector<int32_t> frames;
    for (int m = 0; m < 4; ++m) frames.push_back(frame_count(rng));  // motions 4 and 5 are missing
    MovieTrack track = Track(round % 2 ? kMovieModel : kMovieBoneMesh, keys);
    MovieMotionCountersBuild(&track, length, frames);
    const std::vector<int32_t> table = TableOf(track, length, frames);
    for (int32_t j = 0; j <= length; ++j)
      ASSERT_EQ(table[size_t(j)], MovieMotionCounter(track, j)) << "round " << round << " frame " << j;
    ASSERT_LE(track.MotionRuns.size(), size_t(n) + 2) << "round " << round;
  }
}

TEST(MovieMotionCounters, LengthIsClampedToTheLongestMovie) {
  MovieTrack track = Track(kMovieBoneMesh, {{0, 0}});
  MovieMotionCountersBuild(&track, 50000, {});
  EXPECT_EQ(17999, MovieMotionCounter(track, 17999));
  EXPECT_EQ(0, MovieMotionCounter(track, 18000));
  MovieMotionCountersBuild(&track, 0, {});
  EXPECT_EQ(0, MovieMotionCounter(track, 0));
  EXPECT_EQ(0, MovieMotionCounter(track, 1));
}

}  // namespace
}  // namespace KXL
