/*
 * Tests the movie record helpers: the default new movie, track lookup by index, how tracks follow
 * instance renumbering after a deletion, and which resource each track asks to load.
 */
#include "movie/movie_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace KXL {
namespace {

// A new movie has exactly two tracks, colour then camera, each with one key at frame 0 and no
// files, 3D object or model.
TEST(MovieRecordNew, TheNewMovie) {
  const Movie movie = MovieRecordNew();
  EXPECT_EQ(2010000, movie.Version);
  EXPECT_EQ("新規.KXV", movie.FileName);
  EXPECT_EQ(180, movie.Length);
  EXPECT_EQ(180, movie.EndFrame);
  EXPECT_EQ(kMovieIdle, movie.State);
  EXPECT_EQ(0, movie.Loaded);
  EXPECT_EQ(0, movie.SoundCount);
  EXPECT_TRUE(movie.NextMovie.empty());
  ASSERT_EQ(2, movie.TrackCount);
  ASSERT_EQ(2u, movie.Tracks.size());
  const MovieTrack& colour = movie.Tracks[0];
  const MovieTrack& camera = movie.Tracks[1];
  EXPECT_EQ(kMovieColour, colour.Kind);
  EXPECT_EQ(kMovieCamera, camera.Kind);
  for (const MovieTrack* t : {&colour, &camera}) {
    ASSERT_EQ(1u, t->Keys.size());
    EXPECT_EQ(0, t->Keys[0].Frame);
    EXPECT_EQ(1, t->Keys[0].Flag);
    EXPECT_EQ(1, t->HeaderValues[1]);
    EXPECT_TRUE(t->Folder.empty() && t->File.empty() && t->SecondFile.empty());
    EXPECT_EQ(-1, t->Object);
    EXPECT_EQ(-1, t->Model);
  }
  EXPECT_EQ(255.0f, colour.Keys[0].Colour.r);
  EXPECT_EQ(255.0f, colour.Keys[0].Colour.a);
  EXPECT_EQ(15.0f, camera.Keys[0].Position.y);
  EXPECT_EQ(-128.0f, camera.Keys[0].Position.z);
  EXPECT_EQ(10.0f, camera.Keys[0].Target.y);
  EXPECT_EQ(-5.0f, camera.Keys[0].Target.z);
}

TEST(MovieTrackGet, OnlyTracksThatExist) {
  Movie movie = MovieRecordNew();
  // With two tracks, only indices 0 and 1 give a track address; 2, -1 and any index into an empty
  // movie give nullptr.
  EXPECT_EQ(&movie.Tracks[1], MovieTrackGet(&movie, 1));
  EXPECT_EQ(nullptr, MovieTrackGet(&movie, 2));
  EXPECT_EQ(nullptr, MovieTrackGet(&movie, -1));
  EXPECT_EQ(nullptr, MovieTrackGet(Movie{}, 0));
}

TEST(MovieInstanceDeleted, TracksFollowTheRenumberedInstances) {
  Movie movie;
  // Deleting instance 4 clears the track that named 4 to -1 and shifts 5 down to 4. Lower values,
  // -1 and 0 stay, so {3,5,4,-1,0} becomes {3,4,-1,-1,0}. Object fields are left alone even when
  // they equal 4.
  for (int32_t instance : {3, 5, 4, -1, 0}) {
    MovieTrack t;
    t.Instance = instance;
    t.Object = 4;  // a 3D object with the same number is not an instance
    movie.Tracks.push_back(t);
  }
  MovieInstanceDeleted(&movie, 4);
  std::vector<int32_t> instances, objects;
  for (const MovieTrack& t : movie.Tracks) {
    instances.push_back(t.Instance);
    objects.push_back(t.Object);
  }
  EXPECT_EQ((std::vector<int32_t>{3, 4, -1, -1, 0}), instances);
  EXPECT_EQ((std::vector<int32_t>{4, 4, 4, 4, 4}), objects);
}

TEST(MovieTrackLoadGet, WhatEachTrackLoads) {
  Movie movie;
  auto add = [&movie](int32_t kind, const char* file) {
    MovieTrack t;
    t.Kind = kind;
    t.File = file;
    movie.Tracks.push_back(t);
  };
  // The expected table below shows that only kinds 0, 2, 4, 10 and 11 load something when a file
  // is named.
  for (int32_t kind = 0; kind <= kMovieKindLast; ++kind) add(kind, "f");
  add(kMovieModel, "");  // 12: no file
  while (movie.Tracks.size() < 32) add(kMovieSound, "f");
  add(kMovieBoneMesh, "f");  // 32: no such slot
  add(kMovieModel, "f");     // 33: beyond the count
  // Index 32 lies inside the count yet yields None. Index 33 exists in Tracks but is past
  // TrackCount, and 34 is past both.
  movie.TrackCount = 33;
  const MovieTrackLoad expected[] = {
      MovieTrackLoad::Texture, MovieTrackLoad::None, MovieTrackLoad::BoneMesh, MovieTrackLoad::None,
      MovieTrackLoad::Model,   MovieTrackLoad::None, MovieTrackLoad::None,     MovieTrackLoad::None,
      MovieTrackLoad::None,    MovieTrackLoad::None, MovieTrackLoad::Effect,   MovieTrackLoad::Effect,
      MovieTrackLoad::None};
  for (int32_t i = 0; i < 13; ++i) EXPECT_EQ(expected[i], MovieTrackLoadGet(movie, i)) << i;
  EXPECT_EQ(MovieTrackLoad::None, MovieTrackLoadGet(movie, 32));
  EXPECT_EQ(MovieTrackLoad::None, MovieTrackLoadGet(movie, 33));
  EXPECT_EQ(MovieTrackLoad::None, MovieTrackLoadGet(movie, 34));
}

}  // namespace
}  // namespace KXL
