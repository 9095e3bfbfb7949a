/*
 * Tests frame-by-frame playback. MovieStart readies a movie, and each MovieFrameAdvance call moves
 * it one frame, fills a report with one MovieTrackFrame per reported track, and says whether the
 * movie ends by chaining or clearing. PlayAll keeps each pass's report, so reports[pass] describes
 * frame pass + 1. Further tests check which tracks get reported, the camera view modes, and the
 * subtitle and image queries that read a track's current key.
 */
#include "movie/movie_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "movie/movie_counters.h"

namespace KXL {
namespace {

// Every key is shown (Flag 1) and sits at (frame, 2·frame, 0), so an interpolated x tells where
// the track lies between keys. For example, the key at frame 60 has x 60.
MovieTrack Track(int32_t kind, const std::vector<std::pair<int32_t, int32_t>>& frame_parameter) {
  MovieTrack track;
  track.Kind = kind;
  for (const auto& [frame, parameter] : frame_parameter) {
    MovieKey key;
    key.Frame = frame;
    key.Flag = 1;
    key.Parameter = parameter;
    key.Position = Vec3{float(frame), 2.0f * float(frame), 0.0f};
    track.Keys.push_back(key);
  }
  return track;
}

// Length defaults to 180. MovieStart runs after the tracks and count are set, so the movie starts
// in the playing state at frame 0.
Movie Playing(std::vector<MovieTrack> tracks, int32_t length = 180) {
  Movie movie;
  movie.Tracks = std::move(tracks);
  movie.TrackCount = int32_t(movie.Tracks.size());
  movie.Length = length;
  MovieStart(&movie);
  return movie;
}

// Plays the whole movie and returns each pass's report.
std::vector<std::vector<MovieTrackFrame>> PlayAll(Movie* movie, int32_t passes) {
  // The same report vector is refilled on every pass, and each push_back keeps that pass's
  // contents.
  std::vector<std::vector<MovieTrackFrame>> reports;
  std::vector<MovieTrackFrame> frame;
  for (int32_t i = 0; i < passes; ++i) {
    MovieFrameAdvance(movie, &frame);
    reports.push_back(frame);
  }
  return reports;
}

TEST(MovieFrameAdvance, AppliesFramesOneToTheEndThenChainsOrClears) {
  // Runs once with no next movie and once with one, so the last frame's end kind is checked as
  // both Clear and Chain.
  for (const char* next : {"", "next.KXV"}) {
    Movie movie = Playing({Track(kMovieCamera, {{0, 0}})});
    movie.NextMovie = next;
    std::vector<MovieTrackFrame> frame;
    for (int32_t pass = 1; pass <= 180; ++pass) {
      const MovieStep step = MovieFrameAdvance(&movie, &frame);
      ASSERT_TRUE(step.Applied) << pass;
      ASSERT_EQ(pass, movie.Frame);
      ASSERT_EQ(1u, frame.size());
      // Only the 180th pass ends the movie. A non-empty NextMovie gives Chain and an empty one
      // gives Clear.
      const MovieEnd end = pass < 180 ? MovieEnd::None : *next ? MovieEnd::Chain : MovieEnd::Clear;
      ASSERT_EQ(end, step.End) << pass;
    }
    // Left playing at its end (the player clears or chains), nothing more.
    const MovieStep after = MovieFrameAdvance(&movie, &frame);
    EXPECT_FALSE(after.Applied);
    EXPECT_TRUE(frame.empty());
    EXPECT_EQ(180, movie.Frame);
  }
}

TEST(MovieFrameAdvance, NothingUnlessPlaying) {
  for (int32_t state : {kMovieIdle, kMovieOpenFailed}) {
    Movie movie = Playing({Track(kMovieCamera, {{0, 0}})});
    movie.State = state;
    // The report starts with three stale entries, so the test also sees that an advance outside
    // the playing state empties it.
    std::vector<MovieTrackFrame> frame(3);
    EXPECT_FALSE(MovieFrameAdvance(&movie, &frame).Applied);
    EXPECT_TRUE(frame.empty());
    EXPECT_EQ(0, movie.Frame);
  }
}

// Keys at 30 (sound 1) and 90 (sound 2): before frame 30 the track rests on
// its last key, so sound 2 starts the movie.
TEST(MovieFrameAdvance, SoundsPlayWhenTheCurrentKeyChanges) {
  Movie movie = Playing({Track(kMovieSound, {{30, 1}, {90, 2}})});
  const auto reports = PlayAll(&movie, 180);
  std::vector<std::pair<int32_t, int32_t>> played;  // frame, sound
  for (size_t pass = 0; pass < reports.size(); ++pass)
    for (const MovieTrackFrame& t : reports[pass]) {
      ASSERT_TRUE(t.SoundPlay);
      played.push_back({int32_t(pass) + 1, t.Sound});
    }
  // Frame 1 plays sound 2 because the track rests on its last key before frame 30. After that,
  // each change of key plays its sound once.
  const std::vector<std::pair<int32_t, int32_t>> expected = {{1, 2}, {30, 1}, {90, 2}};
  EXPECT_EQ(expected, played);
}

TEST(MovieFrameAdvance, EffectsStartOnTheirKeyFramesPerTrack) {
  // Track 0 has keys at frames 10 and 50, and track 1 at frames 0 and 20.
  Movie movie = Playing({Track(kMovieEffect, {{10, 0}, {50, 0}}), Track(kMovieEffectB, {{0, 0}, {20, 0}})});
  const auto reports = PlayAll(&movie, 100);
  std::vector<std::pair<int32_t, int32_t>> starts;  // frame, track
  for (size_t pass = 0; pass < reports.size(); ++pass) {
    ASSERT_EQ(2u, reports[pass].size()) << "effect tracks place their instance every frame";
    for (const MovieTrackFrame& t : reports[pass])
      if (t.EffectStart) starts.push_back({int32_t(pass) + 1, t.Track});
  }
  // Frame 0 is never applied, so the key at frame 0 starts nothing.
  const std::vector<std::pair<int32_t, int32_t>> expected = {{10, 0}, {20, 1}, {50, 0}};
  EXPECT_EQ(expected, starts);
}

TEST(MovieFrameAdvance, ModelTrackReportsMotionFrameMotionAndValues) {
  MovieTrack model = Track(kMovieModel, {{0, 0}, {60, 2}});
  // Key 1 is hidden, so the model reads as not shown from frame 60 on.
  model.Keys[1].Flag = 0;
  Movie movie = Playing({model});
  // The motion frame counts 25, 7 and 40 belong to motions 0, 1 and 2. Motion 2 starts at frame
  // 60, so frame 70 gives a counter of 10.
  MovieMotionCountersBuild(&movie.Tracks[0], movie.Length, {25, 7, 40});
  const auto reports = PlayAll(&movie, 180);
  // reports[29] is frame 30, halfway between the keys at 0 and 60, so the values match key 0
  // interpolated at 0.5. The motion frame is 30 % 25 = 5.
  const MovieTrackFrame& at30 = reports[29][0];
  EXPECT_EQ(30 % 25, at30.MotionFrame);
  EXPECT_EQ(0, at30.Motion);
  EXPECT_EQ(1, at30.Shown);
  EXPECT_EQ(MovieTrackInterpolate(movie.Tracks[0], 0, 0.5f).Position.x, at30.Values.Position.x);
  const MovieTrackFrame& at70 = reports[69][0];
  EXPECT_EQ(10, at70.MotionFrame);
  EXPECT_EQ(2, at70.Motion);
  EXPECT_EQ(0, at70.Shown);
  // From frame 60 the track rests on its last key, so x is that key's frame, 60.
  EXPECT_EQ(60.0f, at70.Values.Position.x);
}

// Which tracks a frame reports: those that drive something and have keys.
TEST(MovieFrameEvaluate, ReportedTracks) {
  std::vector<MovieTrack> tracks;
  // Tracks 0 to kMovieKindLast have one track per kind, each with a single key at frame 0.
  for (int32_t kind = 0; kind <= kMovieKindLast; ++kind) tracks.push_back(Track(kind, {{0, 0}}));
  tracks.push_back(Track(kMovieModel, {}));  // 12: no keys
  tracks.push_back(Track(kMovieSound, {}));  // 13: no keys
  while (tracks.size() < 33) tracks.push_back(Track(kMovieImage, {{0, 0}}));
  tracks[31] = Track(kMovieBoneMesh, {{0, 0}});
  tracks[32] = Track(kMovieBoneMesh, {{0, 0}});  // no slot 32
  tracks.push_back(Track(kMovieCamera, {{0, 0}}));  // 33: beyond the count
  Movie movie = Playing(tracks);
  // Track 33 lies past TrackCount, so the frame never touches it.
  movie.TrackCount = 33;
  std::vector<MovieTrackFrame> frame;
  ASSERT_TRUE(MovieFrameAdvance(&movie, &frame).Applied);
  std::vector<int32_t> reported;
  for (const MovieTrackFrame& t : frame) reported.push_back(t.Track);
  // Sound track 8 is not reported: its key was already 0 before the frame.
  const std::vector<int32_t> expected = {1, 2, 4, 5, 10, 11, 31};
  EXPECT_EQ(expected, reported);
  // A track with no keys keeps CurrentKey at -1.
  EXPECT_EQ(-1, movie.Tracks[12].CurrentKey);
  EXPECT_EQ(0, movie.Tracks[33].CurrentKey) << "tracks beyond the count are not searched";
}

TEST(MovieCameraView, ViewModes) {
  MovieTrackValues v;
  v.Position = Vec3{1, 2, 3};
  v.Target = Vec3{4, 5, 6};
  struct Case {
    MovieViewLayout layout;
    bool set;
    Vec3 eye, target;
  };
  // Mode comes first in each layout. Modes 0 and 4 copy position and target. Modes 1 to 3 derive
  // eye and target from the layout's numbers. Modes 5 and -1 return false.
  const Case cases[] = {
      {{0, 9, 9, 9, 0}, true, {1, 2, 3}, {4, 5, 6}},
      {{4, 9, 9, 9, 2}, true, {1, 2, 3}, {4, 5, 6}},
      {{1, 0, 0, 0, 2}, true, {0, 10, -8}, {0, 10, 0}},
      {{1, 0, 0, 0, 0}, true, {0, 10, -16}, {0, 10, 0}},  // zoom 0 counts as 1
      {{2, 1, 2, 3, 1}, true, {2, 25, -6.01f}, {2, 14, -6}},
      {{3, 0, 0, 0.5f, 4}, true, {4, 10, -1}, {0, 10, -1}},
      {{5, 0, 0, 0, 1}, false, {7, 7, 7}, {7, 7, 7}},
      {{-1, 0, 0, 0, 1}, false, {7, 7, 7}, {7, 7, 7}},
  };
  for (const Case& c : cases) {
    // Eye and target start at 7, so a case that returns false must leave them untouched.
    Vec3 eye{7, 7, 7}, target{7, 7, 7};
    EXPECT_EQ(c.set, MovieCameraView(v, c.layout, &eye, &target)) << "mode " << c.layout.Mode;
    EXPECT_EQ(c.eye.x, eye.x) << "mode " << c.layout.Mode;
    EXPECT_EQ(c.eye.y, eye.y) << "mode " << c.layout.Mode;
    EXPECT_EQ(c.eye.z, eye.z) << "mode " << c.layout.Mode;
    EXPECT_EQ(c.target.x, target.x) << "mode " << c.layout.Mode;
    EXPECT_EQ(c.target.y, target.y) << "mode " << c.layout.Mode;
    EXPECT_EQ(c.target.z, target.z) << "mode " << c.layout.Mode;
  }
}

TEST(MovieOverlayQueries, SubtitleTextAndImageShown) {
  Movie movie;
  // Only subtitle slots 2 and 15 hold text, and the keys naming 16 and -1 are expected to give no
  // text.
  movie.Subtitles[2] = "two";
  movie.Subtitles[15] = "fifteen";
  MovieTrack subtitle = Track(kMovieSubtitle, {{0, 2}, {10, 15}, {20, 16}, {30, -1}});
  const char* expected[] = {"two", "fifteen", nullptr, nullptr};
  for (int32_t k = 0; k < 4; ++k) {
    subtitle.CurrentKey = k;
    const std::string* text = MovieSubtitleText(movie, subtitle);
    if (expected[k]) {
      ASSERT_NE(nullptr, text) << k;
      EXPECT_EQ(expected[k], *text);
    } else {
      EXPECT_EQ(nullptr, text) << k;
    }
  }
  // There is no text when the track has no current key or is not a subtitle track.
  subtitle.CurrentKey = -1;
  EXPECT_EQ(nullptr, MovieSubtitleText(movie, subtitle));
  subtitle.CurrentKey = 0;
  subtitle.Kind = kMovieImage;
  EXPECT_EQ(nullptr, MovieSubtitleText(movie, subtitle));

  MovieTrack image = Track(kMovieImage, {{0, 0}, {10, 0}});
  // Shown follows the current key's flag. A non-image kind or a track with no keys reads as not
  // shown.
  image.Keys[1].Flag = 0;
  image.CurrentKey = 0;
  EXPECT_TRUE(MovieImageShown(image));
  image.CurrentKey = 1;
  EXPECT_FALSE(MovieImageShown(image));
  image.CurrentKey = 0;
  image.Kind = kMovieSubtitle;
  EXPECT_FALSE(MovieImageShown(image));
  EXPECT_FALSE(MovieImageShown(Track(kMovieImage, {})));
}

}  // namespace
}  // namespace KXL
