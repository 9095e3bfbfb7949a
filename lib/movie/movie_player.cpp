#include "movie/movie_player.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "movie/kxv_reader.h"
#include "movie/movie_counters.h"
#include "movie/movie_keys.h"

namespace KXL {

namespace {

std::string Format(const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  return text;
}

std::string Formatf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Formatf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  return text;
}

// Clears the flag it set when the scope ends, also on an early return.
class LoadingScope {
 public:
  explicit LoadingScope(bool* flag) : flag_(flag) { *flag_ = true; }
  ~LoadingScope() { *flag_ = false; }
  LoadingScope(const LoadingScope&) = delete;
  LoadingScope& operator=(const LoadingScope&) = delete;

 private:
  bool* flag_;
};

}  // namespace

Movie MovieUnloaded() {
  Movie movie = MovieRecordNew();
  movie.Tracks.clear();
  movie.TrackCount = 0;
  return movie;
}

MoviePlayer::MoviePlayer(MovieHost* host, Movie* movie) : host_(host), movie_(*movie) { images_.fill(-1); }

int32_t MoviePlayer::ImageTexture(int32_t track) const {
  if (track < 0 || track >= kMovieTrackMax) return -1;
  return images_[size_t(track)];
}

void MoviePlayer::Logf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  host_->Log(Format(format, args));
  va_end(args);
}

// Every track that exists gives its ids back, not only those below the
// track count: a file with fewer tracks than the movie before it must not
// leave the old ones holding slots. An effect track's instance is not a 3D
// object and stays with the effects, which end it by themselves. The bone
// meshes stay loaded in their slots, but what only the movie drove is not
// drawn on after it.
void MoviePlayer::Release() {
  movie_.Loaded = 0;
  movie_.State = kMovieIdle;
  for (MovieTrack& track : movie_.Tracks) {
    if (track.Object >= 0) host_->ObjectRelease(track.Object);
    if (track.Model >= 0 && track.Model != track.ReservedModel) host_->ModelDelete(track.Model);
    if (track.ReservedModel >= 0) host_->ModelDelete(track.ReservedModel);
  }
  movie_.Tracks.clear();
  images_.fill(-1);
  for (int32_t slot = 0; slot < kMovieBoneMeshSlots; ++slot) {
    if (bone_meshes_[size_t(slot)]) host_->BoneMeshHide(slot);
  }
  bone_meshes_.fill(false);
}

void MoviePlayer::MovieClear() {
  if (loading_) {
    host_->Log(kMovieLogClearNested);
    return;
  }
  Release();
}

void MoviePlayer::TrackIdsCreate(MovieTrack* track) {
  track->Object = host_->ObjectCreate();
  track->Model = track->ReservedModel = host_->ModelReserve();
  if (track->Object >= 0) host_->ObjectModelSet(track->Object, track->Model);
}

void MoviePlayer::Renew() {
  Release();
  movie_ = MovieRecordNew();
  for (MovieTrack& track : movie_.Tracks) TrackIdsCreate(&track);
}

void MoviePlayer::MovieNew() {
  if (loading_) {
    host_->Log(kMovieLogClearNested);
    return;
  }
  Renew();
}

void MoviePlayer::TrackResourcesLoad(int32_t index) {
  MovieTrack& track = movie_.Tracks[size_t(index)];
  host_->DirSetData();
  if (!track.Folder.empty()) host_->DirSet(track.Folder);
  switch (MovieTrackLoadGet(movie_, index)) {
    case MovieTrackLoad::Texture:
      images_[size_t(index)] = host_->ImageLoad(index, track.File);
      break;
    case MovieTrackLoad::BoneMesh:
      if (host_->BoneMeshLoad(index, track.File)) bone_meshes_[size_t(index)] = true;
      break;
    case MovieTrackLoad::Model: {
      const int32_t model = host_->ModelLoad(track.File);
      // The wait may have dispatched messages; the guard kept the movie as
      // it was, so the track is still this one.
      MovieTrack& loaded = movie_.Tracks[size_t(index)];
      loaded.Model = model;
      if (loaded.Object >= 0) host_->ObjectModelSet(loaded.Object, model);
      if (model >= 0) host_->ModelSetup(model, loaded.ModelOption);
      break;
    }
    case MovieTrackLoad::Effect: {
      int32_t data = -1, instance = -1;
      const int32_t result = host_->EffectLoad(track.File, &data, &instance);
      MovieTrack& loaded = movie_.Tracks[size_t(index)];
      loaded.EffectData = data;
      loaded.Instance = instance;
      loaded.EffectLoad = result;
      break;
    }
    case MovieTrackLoad::None:
      break;
  }
}

void MoviePlayer::CountersBuild() {
  if (movie_.Loaded != 1) return;
  const int32_t count = std::min(movie_.TrackCount, int32_t(movie_.Tracks.size()));
  for (int32_t i = 0; i < count; ++i) {
    MovieTrack& track = movie_.Tracks[size_t(i)];
    std::vector<int32_t> frames;
    if (track.Kind == kMovieBoneMesh && i < kMovieBoneMeshSlots) {
      frames = host_->BoneMeshMotionFrames(i);
    } else if (track.Kind == kMovieModel) {
      frames = host_->ModelMotionFrames(track.Model);
    } else {
      continue;
    }
    MovieMotionCountersBuild(&track, movie_.Length, frames);
  }
}

void MoviePlayer::MovieLoad(const std::string& name) {
  Logf(kKxvLogLoad, name.c_str());
  if (loading_) {
    Logf(kMovieLogLoadNested, name.c_str());
    return;
  }
  if (name.empty()) {
    host_->Message(kKxvMessageNoName);
    return;
  }
  LoadingScope scope(&loading_);
  Renew();
  std::vector<uint8_t> bytes;
  if (!host_->FileRead(name, &bytes)) {
    Logf(kKxvLogOpenFailed, name.c_str());
    movie_.State = kMovieOpenFailed;
    return;
  }
  const size_t tracks_before = movie_.Tracks.size();
  KxvReadInfo info;
  switch (KxvRead(bytes.data(), bytes.size(), &movie_, &info)) {
    case KxvParse::Loaded:
      break;
    case KxvParse::VersionUnread:
      Logf(kKxvLogVersionUnread, name.c_str(), info.Version);
      break;
    case KxvParse::WrongKind:
      host_->Message(Formatf(kKxvMessageWrongKind, name.c_str()));
      return;
    case KxvParse::TooOld:
      host_->Message(Formatf(kKxvMessageTooOld, name.c_str(), KxvVersionShown(info.Version)));
      return;
    case KxvParse::TooNew:
      host_->Message(Formatf(kKxvMessageTooNew, name.c_str(), KxvVersionShown(info.Version)));
      return;
    case KxvParse::Malformed:
      // Nothing of the file was kept: the movie is the idle new movie.
      Logf(kKxvLogMalformed, name.c_str(), unsigned(info.ErrorOffset));
      return;
  }
  if (info.LengthClamped) Logf(kKxvLogLengthClamped, name.c_str(), info.LengthRead, kMovieLengthMax);
  if (info.SoundsDropped > 0 || info.SubtitlesDropped > 0) {
    Logf(kKxvLogEntriesDropped, name.c_str(), info.SoundsDropped, info.SubtitlesDropped);
  }
  for (size_t i = tracks_before; i < movie_.Tracks.size(); ++i) TrackIdsCreate(&movie_.Tracks[i]);

  movie_.Loaded = 1;
  movie_.FileName = name;
  const int32_t count = std::min(movie_.TrackCount, int32_t(movie_.Tracks.size()));
  // The working directory stays in the last track's folder: the sounds,
  // the music and a next movie are named relative to it.
  for (int32_t i = 0; i < count; ++i) TrackResourcesLoad(i);
  for (int32_t k = 1; k < movie_.SoundCount; ++k) host_->SoundLoad(k, movie_.SoundFiles[size_t(k)]);
  MovieStart(&movie_);
  if (movie_.BgmFlag == 1) host_->MediaPlay(movie_.BgmFile);
  CountersBuild();
  host_->FrameTimerReset();
}

void MoviePlayer::FrameApply() {
  for (const MovieTrackFrame& t : frame_) {
    MovieTrack& track = movie_.Tracks[size_t(t.Track)];
    if (t.SoundPlay) host_->SoundPlay(t.Sound);
    if (t.EffectStart && track.EffectData >= 0) track.Instance = host_->EffectStart(track.EffectData);
  }
  for (const MovieTrackFrame& t : frame_) {
    const MovieTrack& track = movie_.Tracks[size_t(t.Track)];
    const MovieTrackValues& v = t.Values;
    switch (t.Kind) {
      case kMovieObj2:
        host_->Obj2Apply(track.Model, t.MotionFrame, v.Position.x, v.Position.y);
        break;
      case kMovieBoneMesh:
        host_->BoneMeshApply(t.Track, t.MotionFrame, v);
        break;
      case kMovieModel:
        if (host_->ModelApply(track.Model, t.MotionFrame, t.Motion, t.Shown) && track.Object >= 0) {
          host_->ObjectPlace(track.Object, v.Position, v.Rotation, v.Scale);
        }
        break;
      case kMovieCamera:
        host_->CameraApply(v);
        break;
      case kMovieEffect:
      case kMovieEffectB:
        if (track.Instance >= 0) host_->EffectPlace(track.Instance, v.Position);
        break;
      default:
        break;
    }
  }
  host_->EffectsAdvance();
}

void MoviePlayer::MovieUpdate() {
  // A pass that runs inside a load's model wait leaves the movie alone.
  if (loading_) return;
  const MovieStep step = MovieFrameAdvance(&movie_, &frame_);
  if (!step.Applied) return;
  FrameApply();
  if (step.End == MovieEnd::Chain) {
    // A movie that names itself plays again from its start on the next
    // pass; a missing one leaves the open-failed state, which plays nothing.
    const std::string next = movie_.NextMovie;
    MovieLoad(next);
    movie_.Frame = 0;
    host_->FrameTimerReset();
  } else if (step.End == MovieEnd::Clear) {
    Release();
    host_->FrameTimerReset();
  }
}

}  // namespace KXL
