// The real-time movie as plain records: a timeline of up to 256 tracks, each
// with a kind and up to 16 keys. The KXV reader fills them, the per-frame
// evaluation (movie_frame.h) reads them, and the player, which owns the one
// movie of KX, applies what the evaluation returns through the library.
// Other subsystems' records (models, 3D and 2D objects, bone meshes,
// effects) are named here by id only. Platform-free.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kxlib/math.h"

namespace KXL {

constexpr int32_t kMovieTrackMax = 256;
constexpr int32_t kMovieKeyMax = 16;
// Sound and subtitle entries of a movie, entry 0 (never filled) included.
constexpr int32_t kMovieEntryMax = 16;
// Frames of the longest movie; a longer file is played this long.
constexpr int32_t kMovieLengthMax = 18000;
// A bone-mesh track drives the 2D bone-mesh slot of its own index, and KX has
// this many slots: bone-mesh tracks at higher indices drive nothing.
constexpr int32_t kMovieBoneMeshSlots = 32;
// The version a new movie carries (the newest the reader knows).
constexpr int32_t kMovieVersion = 2010000;

// Movie::State.
constexpr int32_t kMovieIdle = 0;
constexpr int32_t kMoviePlaying = 1;
constexpr int32_t kMovieOpenFailed = 2;  // the last load could not open its file

// MovieTrack::Kind: what a track drives. 3 and 7 drive nothing; any kind
// outside 0..11 is refused by the reader.
constexpr int32_t kMovieImage = 0;      // a screen image (texture per track)
constexpr int32_t kMovieObj2 = 1;       // a 2D object
constexpr int32_t kMovieBoneMesh = 2;   // the 2D bone mesh in the slot of the track's index
constexpr int32_t kMovieModel = 4;      // a model placed by the track's 3D object
constexpr int32_t kMovieCamera = 5;     // the camera eye and target
constexpr int32_t kMovieColour = 6;     // a colour nothing reads
constexpr int32_t kMovieSound = 8;      // a sound slot played on key changes
constexpr int32_t kMovieSubtitle = 9;   // a subtitle text
constexpr int32_t kMovieEffect = 10;    // a particle effect (11 behaves the same)
constexpr int32_t kMovieEffectB = 11;
constexpr int32_t kMovieKindLast = 11;

// Colour channels 0..255 (unclamped while interpolated).
struct MovieColour {
  float r, g, b, a;
};

struct MovieKey {
  int32_t Frame = 0;
  uint8_t Flag = 0;       // 1 = shown
  int32_t Parameter = 0;  // motion (bone-mesh, model), sound or subtitle number
  Vec3 Position{};
  Vec3 Rotation{};        // degrees
  float Reserved[4] = {};  // read and kept, never used
  Vec3 Scale{};
  MovieColour Colour{};
  Vec3 Target{};          // camera target
};

// A track's interpolated channels at one frame.
struct MovieTrackValues {
  Vec3 Position{};
  Vec3 Target{};
  Vec3 Rotation{};
  Vec3 Scale{};
  MovieColour Colour{};
};

// The motion frames of a bone-mesh or model track, kept as runs instead of a
// table per movie frame: from movie frame Start on, the counter is
// (frame - Start) wrapped by Wrap (no wrap when Wrap <= 0). A few runs per
// track stand for up to 18000 table entries.
struct MovieCounterRun {
  int32_t Start;
  int32_t Wrap;
};

struct MovieTrack {
  std::string Name;  // at most 255 bytes, as every string of a movie
  int32_t Kind = kMovieImage;
  int32_t HeaderValues[3] = {};  // read from the file, used by nothing
  // The keys in use (at most kMovieKeyMax); a track without keys applies
  // nothing.
  std::vector<MovieKey> Keys;
  // Resources, relative to the data folder (Folder) and to the folder (File).
  std::string Folder, File, SecondFile;
  int32_t ModelOption = 0;  // shadow kind given to a model track's model

  // Ids the player assigns; -1 = none. Object is the 3D object made for the
  // track and Model the model slot reserved with it (a model track's loaded
  // model replaces it; a 2D-object track drives the 2D object of that id).
  // ReservedModel keeps the reserved slot for its release after Model was
  // replaced; effect tracks keep their effect data, their newest instance
  // and the result of their effect load apart from the 3D object.
  int32_t Object = -1;
  int32_t Model = -1;
  int32_t ReservedModel = -1;
  int32_t EffectData = -1;
  int32_t Instance = -1;
  int32_t EffectLoad = -1;

  // Key position at the frame last evaluated (MovieKeyFind) and the current
  // key of the pass before it; -1 while the track has no keys.
  int32_t CurrentKey = 0;
  int32_t NextKey = 0;
  float Fraction = 0.0f;
  int32_t PreviousKey = 0;

  // Built by MovieMotionCountersBuild for bone-mesh and model tracks only.
  std::vector<MovieCounterRun> MotionRuns;
};

struct Movie {
  // The tracks that exist: always indices 0..size-1 (at most
  // kMovieTrackMax). Tracks at TrackCount and above exist but play nothing
  // (a file with fewer tracks than the new movie's two).
  std::vector<MovieTrack> Tracks;
  int32_t TrackCount = 0;
  int32_t Version = kMovieVersion;
  int32_t Frame = 0;
  int32_t Length = 180;  // 1..kMovieLengthMax
  int32_t BgmFlag = 0;   // 1: play BgmFile when the movie starts
  std::string BgmName, BgmFile;
  // Entries 1..SoundCount-1 are the movie's sound slots 1..; entry 0 stays
  // empty. SoundCount is 0..kMovieEntryMax.
  std::array<std::string, kMovieEntryMax> SoundNames, SoundFiles;
  int32_t SoundCount = 0;
  std::array<std::string, kMovieEntryMax> Subtitles;  // same rule
  int32_t SubtitleCount = 0;
  int32_t LoopMode = 0;   // read, never used: a movie never restarts itself
  std::string NextMovie;  // loaded when this movie ends; empty = none
  int32_t Loaded = 0;     // 1 from a successful load until cleared
  int32_t State = kMovieIdle;
  std::string FileName;
  int32_t StartFrame = 0;
  int32_t EndFrame = 0;  // playing stops here
};

// The movie MovieNew sets up: file name "新規.KXV", 180 frames, track 0 a
// colour track (key 0: colour and alpha 255), track 1 a camera track (key 0:
// eye (0, 15, -128), target (0, 10, -5)); one key at frame 0, flag 1, the
// three values 1, no resources; idle, not loaded, no ids assigned.
Movie MovieRecordNew();

// Track `index` when it exists, else null.
MovieTrack* MovieTrackGet(Movie* movie, int32_t index);
const MovieTrack* MovieTrackGet(const Movie& movie, int32_t index);

// What the movie loader loads for a track, from the track's folder (an
// effect file from the data folder).
enum class MovieTrackLoad {
  None,      // a kind without a resource, an empty file name, or no track
  Texture,   // File into the texture-id table entry of the track's index
  BoneMesh,  // File into the 2D bone-mesh slot of the track's index
  Model,     // File as the track's model
  Effect,    // File into new effect data with an instance
};

// The load for track `index` below the track count. Bone-mesh tracks at
// index kMovieBoneMeshSlots and above load nothing.
MovieTrackLoad MovieTrackLoadGet(const Movie& movie, int32_t index);

// The effect instance `deleted` is gone and the instances above it moved
// down by one: tracks that named it name none (-1), tracks above it follow.
void MovieInstanceDeleted(Movie* movie, int32_t deleted);

}  // namespace KXL
