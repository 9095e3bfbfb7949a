// One pass of the movie player, as plain values: the frame advances, every
// track finds its keys, and each track that drives something reports what
// to apply. The player applies the report through the library, so its loop
// reads:
//
//   MovieStep step = MovieFrameAdvance(&movie, &frame);
//   if (!step.Applied) return;
//   for (t : frame) { sound t.SoundPlay; effect instance t.EffectStart }
//   for (t : frame) { apply t.Values / t.MotionFrame / ... by t.Kind }
//   advance the effects once more; then chain, clear or go on by step.End
//
// All the events of a frame come before every track's values, as a track's
// values may place the effect instance its event just started.
// Platform-free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "movie/movie_keys.h"
#include "movie/movie_records.h"

namespace KXL {

// What one track does on the frame just advanced to. Tracks without keys
// are never reported; which fields count depends on Kind.
struct MovieTrackFrame {
  int32_t Track = 0;  // index in the movie
  int32_t Kind = 0;
  int32_t Key = 0;    // the current key
  // Sound tracks: the current key changed since the last pass; play the
  // sound slot Sound (the key's parameter). Sound tracks are reported only
  // then.
  bool SoundPlay = false;
  int32_t Sound = 0;
  // Effect tracks: the current key's frame is this frame; start a new
  // instance of the track's effect data (the previous one plays on).
  bool EffectStart = false;
  // 2D-object, bone-mesh and model tracks: the motion frame to show.
  int32_t MotionFrame = 0;
  // Model tracks: the motion the key asks for and its shown flag.
  int32_t Motion = 0;
  uint8_t Shown = 0;
  // 2D-object, bone-mesh, model, camera and effect tracks.
  MovieTrackValues Values;
};

// What the player does after applying a frame.
enum class MovieEnd {
  None,   // keep playing
  Chain,  // the last frame was applied: load NextMovie
  Clear,  // the last frame was applied and no movie follows: clear
};

struct MovieStep {
  bool Applied = false;  // a frame was advanced to and is to be applied
  MovieEnd End = MovieEnd::None;
};

// Starts playing a loaded movie from its frame 0 to its length.
void MovieStart(Movie* movie);

// Stores the key position of movie->Frame in every track below the track
// count.
void MovieKeyFind(Movie* movie);

// One pass of a playing movie (nothing otherwise): each track's current key
// becomes its previous key; unless the end frame was reached already, the
// frame advances by one, the keys are found and `*frame` receives the
// tracks to apply, in track order (it is emptied in every case).
MovieStep MovieFrameAdvance(Movie* movie, std::vector<MovieTrackFrame>* frame);

// The report of the tracks below the track count at movie.Frame, from the
// key positions already stored. Bone-mesh tracks at index
// kMovieBoneMeshSlots and above drive no slot and are left out.
void MovieFrameEvaluate(const Movie& movie, std::vector<MovieTrackFrame>* frame);

// The screen-layout entry a camera track is seen through.
struct MovieViewLayout {
  int32_t Mode = 0;  // 0 and 4: the track's camera; 1 front, 2 top, 3 side
  float PanX = 0.0f, PanY = 0.0f, PanZ = 0.0f;
  float Zoom = 1.0f;  // 0 counts as 1
};

// The camera of a camera track's values under a view mode: false for a mode
// outside 0..4 (the camera is left alone).
bool MovieCameraView(const MovieTrackValues& values, const MovieViewLayout& layout, Vec3* eye,
                     Vec3* target);

// The text a subtitle track shows now, or null (not a subtitle track, no
// keys, or a subtitle number outside 0..kMovieEntryMax-1).
const std::string* MovieSubtitleText(const Movie& movie, const MovieTrack& track);

// True when an image track's current key is shown.
bool MovieImageShown(const MovieTrack& track);

}  // namespace KXL
