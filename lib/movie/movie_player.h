// The movie player: loading a KXV movie with its resources, one movie frame
// per pass applied to what the tracks drive, chaining to the next movie and
// clearing. Everything outside the movie record (files, the working
// directory, 3D objects and model slots, 2D objects, bone meshes, effects,
// sounds, the camera, the log) is reached through a MovieHost, so the player
// itself is platform-free; the library's host lives beside the scene.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "movie/movie_frame.h"
#include "movie/movie_records.h"

namespace KXL {

class MovieHost {
 public:
  virtual ~MovieHost() = default;

  // --- files, folders, texts, clock ---
  // The whole file (relative to the working directory); false when it cannot
  // be opened.
  virtual bool FileRead(const std::string& name, std::vector<uint8_t>* bytes) = 0;
  // Working directory := the data folder, then `folder` below it.
  virtual void DirSetData() = 0;
  virtual void DirSet(const std::string& folder) = 0;
  virtual void Log(const std::string& line) = 0;
  virtual void Message(const std::string& text) = 0;
  virtual void FrameTimerReset() = 0;

  // --- 3D objects and model slots (-1 everywhere means none) ---
  virtual int32_t ObjectCreate() = 0;
  virtual void ObjectRelease(int32_t object) = 0;
  // The object shows `model` and belongs to the movie.
  virtual void ObjectModelSet(int32_t object, int32_t model) = 0;
  virtual void ObjectPlace(int32_t object, const Vec3& position, const Vec3& rotation, const Vec3& scale) = 0;
  virtual int32_t ModelReserve() = 0;
  virtual void ModelDelete(int32_t model) = 0;
  // Loads a model file of the working directory and waits for it (window
  // messages may be dispatched meanwhile); its id or -1.
  virtual int32_t ModelLoad(const std::string& file) = 0;
  // A loaded model track's model: animated, with the shadow kind `shadow`.
  virtual void ModelSetup(int32_t model, int32_t shadow) = 0;
  // Shows motion `motion` at `frame` with the drawn byte `shown`; false when
  // there is no such model (the track's object is then left alone).
  virtual bool ModelApply(int32_t model, int32_t frame, int32_t motion, uint8_t shown) = 0;
  // Frame counts of the model's motions (empty: no model).
  virtual std::vector<int32_t> ModelMotionFrames(int32_t model) = 0;

  // --- 2D ---
  // The texture of image track `track` from `file`; its texture id or -1.
  virtual int32_t ImageLoad(int32_t track, const std::string& file) = 0;
  // 2D object `id` (when it exists and is in use): frame and position.
  virtual void Obj2Apply(int32_t id, int32_t frame, float x, float y) = 0;
  virtual bool BoneMeshLoad(int32_t slot, const std::string& file) = 0;
  // A bone mesh the movie loaded is no longer drawn (it stays in its slot).
  virtual void BoneMeshHide(int32_t slot) = 0;
  // Bone-mesh slot `slot` (when loaded): frame, position, rotation, scale.
  virtual void BoneMeshApply(int32_t slot, int32_t frame, const MovieTrackValues& values) = 0;
  virtual std::vector<int32_t> BoneMeshMotionFrames(int32_t slot) = 0;

  // --- effects ---
  // New effect data loaded from `file` (joined to the data folder) with one
  // instance set up for it as EffectStart sets one up: *data and *instance
  // get their ids; returns the effect load's result (0 or -1).
  virtual int32_t EffectLoad(const std::string& file, int32_t* data, int32_t* instance) = 0;
  // A new instance of `data` (anchor 0, set up, its model-part objects
  // hidden and the movie's own, shown while it plays); its id or -1.
  virtual int32_t EffectStart(int32_t data) = 0;
  virtual void EffectPlace(int32_t instance, const Vec3& position) = 0;
  // The extra tick of effects and particles on every applied movie frame.
  virtual void EffectsAdvance() = 0;

  // --- sound, media, camera ---
  virtual void SoundLoad(int32_t slot, const std::string& file) = 0;
  virtual void SoundPlay(int32_t slot) = 0;
  virtual void MediaPlay(const std::string& file) = 0;
  virtual void CameraApply(const MovieTrackValues& values) = 0;
};

// The movie record before any movie is made: no tracks, idle, nothing
// loaded.
Movie MovieUnloaded();

// Plays into a movie record its owner keeps (and may hand out) before the
// player is made and while it lives; the record should start as
// MovieUnloaded() made it.
class MoviePlayer {
 public:
  MoviePlayer(MovieHost* host, Movie* movie);
  ~MoviePlayer() = default;
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  const Movie& Get() const { return movie_; }
  int32_t State() const { return movie_.State; }
  // The texture id of image track i (-1: none).
  int32_t ImageTexture(int32_t track) const;
  // True while MovieLoad runs (a nested MovieLoad or MovieClear is refused).
  bool Loading() const { return loading_; }

  // Clears the movie and sets up the new movie (two tracks, 180 frames).
  void MovieNew();
  // Stops the movie and gives back every 3D object and model slot its
  // tracks took; the bone meshes it loaded stay in their slots but are no
  // longer drawn. The track count stays.
  void MovieClear();
  // Loads a KXV file (relative to the working directory) and starts it.
  void MovieLoad(const std::string& name);
  // One pass: the next movie frame applied; at the end the next movie or
  // the clear.
  void MovieUpdate();
  // Effect instance `deleted` is gone and those above it moved down.
  void InstanceDeleted(int32_t deleted) { MovieInstanceDeleted(&movie_, deleted); }

 private:
  void Renew();
  void Release();
  void TrackIdsCreate(MovieTrack* track);
  void TrackResourcesLoad(int32_t index);
  void CountersBuild();
  void FrameApply();
  void Logf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  MovieHost* host_;
  Movie& movie_;
  std::array<int32_t, kMovieTrackMax> images_;
  std::array<bool, kMovieBoneMeshSlots> bone_meshes_{};  // the slots it loaded
  std::vector<MovieTrackFrame> frame_;
  bool loading_ = false;
};

}  // namespace KXL
