/*
 * Builds the new two-track movie, gives index-checked access to tracks, decides which resource
 * each playing track loads, and renumbers tracks' effect instance ids after an instance is
 * deleted.
 */
#include "movie/movie_records.h"

namespace KXL {

namespace {

// Every new track gets one shown key at frame 0, so it has a key to evaluate.
MovieTrack NewMovieTrack(int32_t kind) {
  MovieTrack track;
  track.Kind = kind;
  track.HeaderValues[0] = track.HeaderValues[1] = track.HeaderValues[2] = 1;
  MovieKey key;
  key.Frame = 0;
  key.Flag = 1;
  track.Keys.push_back(key);
  return track;
}

}  // namespace

Movie MovieRecordNew() {
  Movie movie;
  movie.Version = kMovieVersion;
  movie.FileName = "新規.KXV";
  movie.Frame = 0;
  movie.Length = 180;
  movie.StartFrame = 0;
  movie.EndFrame = 180;

  MovieTrack colour = NewMovieTrack(kMovieColour);
  colour.Keys[0].Colour = MovieColour{255.0f, 255.0f, 255.0f, 255.0f};
  MovieTrack camera = NewMovieTrack(kMovieCamera);
  camera.Keys[0].Position = Vec3{0.0f, 15.0f, -128.0f};
  camera.Keys[0].Target = Vec3{0.0f, 10.0f, -5.0f};
  movie.Tracks.push_back(std::move(colour));
  movie.Tracks.push_back(std::move(camera));
  movie.TrackCount = 2;
  return movie;
}

MovieTrack* MovieTrackGet(Movie* movie, int32_t index) {
  // Checked against the tracks held, not the track count; MovieTrackLoadGet adds that check.
  if (index < 0 || size_t(index) >= movie->Tracks.size()) return nullptr;
  return &movie->Tracks[size_t(index)];
}

const MovieTrack* MovieTrackGet(const Movie& movie, int32_t index) {
  if (index < 0 || size_t(index) >= movie.Tracks.size()) return nullptr;
  return &movie.Tracks[size_t(index)];
}

MovieTrackLoad MovieTrackLoadGet(const Movie& movie, int32_t index) {
  const MovieTrack* track = MovieTrackGet(movie, index);
  if (!track || index >= movie.TrackCount || track->File.empty()) return MovieTrackLoad::None;
  switch (track->Kind) {
    case kMovieImage:
      return MovieTrackLoad::Texture;
    case kMovieBoneMesh:
      // Only indices 0..kMovieBoneMeshSlots-1 have a slot to load into.
      return index < kMovieBoneMeshSlots ? MovieTrackLoad::BoneMesh : MovieTrackLoad::None;
    case kMovieModel:
      return MovieTrackLoad::Model;
    case kMovieEffect:
    case kMovieEffectB:
      return MovieTrackLoad::Effect;
    default:
      return MovieTrackLoad::None;
  }
}

void MovieInstanceDeleted(Movie* movie, int32_t deleted) {
  // A negative id is ignored, so tracks holding -1 keep it.
  if (deleted < 0) return;
  for (MovieTrack& track : movie->Tracks) {
    // With instances 3, 5 and 7 and instance 5 deleted, the tracks hold 3, -1 and 6.
    if (track.Instance == deleted) {
      track.Instance = -1;
    } else if (track.Instance > deleted) {
      --track.Instance;
    }
  }
}

}  // namespace KXL
