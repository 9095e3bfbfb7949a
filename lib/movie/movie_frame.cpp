/*
 * Plays a Movie frame by frame. MovieStart sets the range and the playing state. MovieFrameAdvance
 * first copies each track's current key into PreviousKey, steps the frame, finds every played
 * track's key with MovieKeyFind and turns the keys into MovieTrackFrame records with
 * MovieFrameEvaluate. PreviousKey is what lets a sound key fire only once. MovieCameraView,
 * MovieSubtitleText and MovieImageShown read a track's current values or key for drawing.
 */
#include "movie/movie_frame.h"

#include <algorithm>

#include "movie/movie_counters.h"

namespace KXL {

namespace {

int32_t PlayedTracks(const Movie& movie) {
  // TrackCount can exceed the tracks held or be negative, so it is clamped to 0..Tracks.size().
  return std::clamp(movie.TrackCount, 0, int32_t(movie.Tracks.size()));
}

const MovieKey* CurrentKey(const MovieTrack& track) {
  // An index outside the keys, such as a negative one, means no key applies.
  if (track.CurrentKey < 0 || size_t(track.CurrentKey) >= track.Keys.size()) return nullptr;
  return &track.Keys[size_t(track.CurrentKey)];
}

// Fills the kind's fields of `out`; false when the track has nothing to
// apply on this frame.
bool TrackEvaluate(const Movie& movie, int32_t index, const MovieTrack& track, const MovieKey& key,
                   MovieTrackFrame* out) {
  switch (track.Kind) {
    case kMovieSound:
      // A sound fires only on the frame its key becomes current, because PreviousKey holds the key
      // of the frame before.
      if (track.CurrentKey == track.PreviousKey) return false;
      out->SoundPlay = true;
      out->Sound = key.Parameter;
      return true;
    case kMovieEffect:
    case kMovieEffectB:
      // An effect starts only on the exact frame of its key, not on the frames after it.
      out->EffectStart = key.Frame == movie.Frame;
      break;
    case kMovieBoneMesh:
      // Bone-mesh tracks at or past kMovieBoneMeshSlots produce no record.
      if (index >= kMovieBoneMeshSlots) return false;
      out->MotionFrame = MovieMotionCounter(track, movie.Frame);
      break;
    case kMovieObj2:
      out->MotionFrame = MovieMotionCounter(track, movie.Frame);
      break;
    case kMovieModel:
      out->MotionFrame = MovieMotionCounter(track, movie.Frame);
      out->Motion = key.Parameter;
      out->Shown = key.Flag;
      break;
    case kMovieCamera:
      break;
    default:
      return false;
  }
  // Uses the key and fraction MovieKeyFind stored for this frame.
  out->Values = MovieTrackInterpolate(track, track.CurrentKey, track.Fraction);
  return true;
}

}  // namespace

void MovieStart(Movie* movie) {
  movie->StartFrame = 0;
  movie->EndFrame = movie->Length;
  movie->Frame = 0;
  movie->State = kMoviePlaying;
}

void MovieKeyFind(Movie* movie) {
  const int32_t count = PlayedTracks(*movie);
  for (int32_t i = 0; i < count; ++i) {
    MovieTrack& track = movie->Tracks[size_t(i)];
    const MovieKeyPosition at = MovieTrackKeyFind(track, movie->Frame);
    track.CurrentKey = at.Current;
    track.NextKey = at.Next;
    track.Fraction = at.Fraction;
  }
}

MovieStep MovieFrameAdvance(Movie* movie, std::vector<MovieTrackFrame>* frame) {
  frame->clear();
  if (movie->State != kMoviePlaying) return MovieStep{};
  // Copied for all tracks, and before the end check too, so a sound key current at the end does
  // not fire again.
  for (MovieTrack& track : movie->Tracks) track.PreviousKey = track.CurrentKey;
  // At the end the frame stays and the step reports nothing applied.
  if (movie->Frame >= movie->EndFrame) return MovieStep{};
  // The frame steps before evaluation, so the first advance after MovieStart evaluates frame 1,
  // not frame 0.
  ++movie->Frame;
  MovieKeyFind(movie);
  MovieFrameEvaluate(*movie, frame);
  MovieStep step;
  step.Applied = true;
  // The end is reported on the frame that reaches EndFrame: Chain when a next movie is named,
  // otherwise Clear.
  if (movie->Frame >= movie->EndFrame) step.End = movie->NextMovie.empty() ? MovieEnd::Clear : MovieEnd::Chain;
  return step;
}

void MovieFrameEvaluate(const Movie& movie, std::vector<MovieTrackFrame>* frame) {
  frame->clear();
  const int32_t count = PlayedTracks(movie);
  for (int32_t i = 0; i < count; ++i) {
    const MovieTrack& track = movie.Tracks[size_t(i)];
    const MovieKey* key = CurrentKey(track);
    if (!key) continue;
    MovieTrackFrame out;
    out.Track = i;
    out.Kind = track.Kind;
    out.Key = track.CurrentKey;
    if (TrackEvaluate(movie, i, track, *key, &out)) frame->push_back(out);
  }
}

bool MovieCameraView(const MovieTrackValues& values, const MovieViewLayout& layout, Vec3* eye,
                     Vec3* target) {
  // Modes 0 and 4 use the eye and target of the camera key as they are.
  if (layout.Mode == 0 || layout.Mode == 4) {
    *eye = values.Position;
    *target = values.Target;
    return true;
  }
  // A layout entry nobody zoomed holds 0, which would put the eye at infinity.
  const float s = layout.Zoom == 0.0f ? 1.0f : layout.Zoom;
  switch (layout.Mode) {
    // Each mode puts the eye at a fixed spot, with the distance divided by the zoom; for example,
    // zoom 2 puts the mode 1 eye at z = -8.
    case 1:
      *eye = Vec3{0.0f, 10.0f, -16.0f / s};
      break;
    case 2:
      *eye = Vec3{0.0f, 21.0f / s, -0.01f};
      break;
    case 3:
      *eye = Vec3{16.0f / s, 10.0f, 0.0f};
      break;
    default:
      return false;
  }
  *target = Vec3{0.0f, 10.0f, 0.0f};
  // The pan is doubled and its Z is negated. It moves the eye and the target alike, so the view
  // direction stays.
  const Vec3 pan{layout.PanX * 2.0f, layout.PanY * 2.0f, -layout.PanZ * 2.0f};
  for (Vec3* p : {eye, target}) *p = Vec3{p->x + pan.x, p->y + pan.y, p->z + pan.z};
  return true;
}

const std::string* MovieSubtitleText(const Movie& movie, const MovieTrack& track) {
  if (track.Kind != kMovieSubtitle) return nullptr;
  const MovieKey* key = CurrentKey(track);
  // The key's parameter indexes the subtitle table; a value outside 0..kMovieEntryMax-1 gives no
  // text.
  if (!key || key->Parameter < 0 || key->Parameter >= kMovieEntryMax) return nullptr;
  return &movie.Subtitles[size_t(key->Parameter)];
}

bool MovieImageShown(const MovieTrack& track) {
  const MovieKey* key = CurrentKey(track);
  // The image shows only while its current key's flag is nonzero.
  return track.Kind == kMovieImage && key && key->Flag != 0;
}

}  // namespace KXL
