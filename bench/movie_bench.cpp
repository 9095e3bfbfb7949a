// The real-time movie at its largest: 256 tracks of 16 keys over 18000
// frames, every kind in turn. What the loaded movie holds in memory beside
// the same movie in fixed tables (a counter per frame in every track), and
// what loading it and playing one frame cost.
#include <cstdio>
#include <string>
#include <vector>

#include "movie/kxv_reader.h"
#include "movie/movie_counters.h"
#include "movie/movie_frame.h"
#include "movie/movie_player.h"
#include "bench.h"
#include "support/kxv_writer.h"

namespace {

constexpr int kTracks = 256;
constexpr int kKeys = 16;
constexpr int kLength = 18000;

// The track kind cycles through i % 12. Key k of track i sits at frame k * 1125 + i % 7; for
// example, track 9, key 3 lands at 3375 + 2 = 3377, and the last key is at most 16875 + 6 = 16881,
// inside kLength.
kxtest::Bytes LargestMovie() {
  kxtest::KxvMovie m;
  m.length = kLength;
  for (int i = 0; i < kTracks; ++i) {
    kxtest::KxvTrack t;
    t.kind = i % 12;
    t.name = "track " + std::to_string(i);
    for (int k = 0; k < kKeys; ++k) {
      kxtest::KxvKey key;
      key.frame = k * (kLength / kKeys) + i % 7;
      key.parameter = k % 3;
      for (int c = 0; c < 3; ++c) key.position[c] = float(k * 10 + c + i);
      t.keys.push_back(key);
    }
    t.folder = "Movie/folder";
    t.file = "resource_" + std::to_string(i) + ".dat";
    t.trailer_option = 1;
    m.tracks.push_back(t);
  }
  // k runs from 1 to 15, so the movie gets 15 sounds and 15 subtitles.
  for (int k = 1; k < 16; ++k) m.sounds.push_back({"sound", "sound" + std::to_string(k) + ".wav"});
  for (int k = 1; k < 16; ++k) m.subtitles.push_back("subtitle line " + std::to_string(k));
  return kxtest::KxvFile(m);
}

const std::vector<int32_t> kMotionFrames = {60, 90, 120};

// The movie is reset to a new record first, so a failed read leaves a fresh record. Motion
// counters are built for each track only when the read succeeds, using the same frame counts the
// host reports.
void Load(const kxtest::Bytes& file, KXL::Movie* movie) {
  *movie = KXL::MovieRecordNew();
  KXL::KxvReadInfo info;
  if (KXL::KxvRead(file.data(), file.size(), movie, &info) != KXL::KxvParse::Loaded) {
    std::printf("(the bench movie did not load)\n");
    return;
  }
  for (KXL::MovieTrack& track : movie->Tracks) KXL::MovieMotionCountersBuild(&track, movie->Length, kMotionFrames);
}

size_t StringBytes(const std::string& s) {
  // A default string's capacity marks the inline buffer. Strings that fit in it add nothing, since
  // sizeof already counts them; a heap string adds its capacity plus one byte for the terminator.
  static const size_t inline_capacity = std::string().capacity();
  return s.capacity() > inline_capacity ? s.capacity() + 1 : 0;
}

// Bytes the movie holds: the record and everything it owns on the heap.
size_t MovieBytes(const KXL::Movie& m) {
  // Capacity rather than size is used, so reserved but unused slots count as held memory.
  size_t bytes = sizeof m + m.Tracks.capacity() * sizeof(KXL::MovieTrack);
  bytes += StringBytes(m.BgmName) + StringBytes(m.BgmFile) + StringBytes(m.NextMovie) + StringBytes(m.FileName);
  // This indexes SoundFiles and Subtitles by the size of SoundNames, so both must be at least as
  // long.
  for (size_t k = 0; k < m.SoundNames.size(); ++k)
    bytes += StringBytes(m.SoundNames[k]) + StringBytes(m.SoundFiles[k]) + StringBytes(m.Subtitles[k]);
  for (const KXL::MovieTrack& t : m.Tracks) {
    bytes += t.Keys.capacity() * sizeof(KXL::MovieKey) + t.MotionRuns.capacity() * sizeof(KXL::MovieCounterRun);
    bytes += StringBytes(t.Name) + StringBytes(t.Folder) + StringBytes(t.File) + StringBytes(t.SecondFile);
  }
  return bytes;
}

// The same movie held in fixed tables: 256-byte strings, 16 keys and a
// motion counter per frame in every track, and the movie's string tables.
struct FixedTrack {
  char name[256];
  int32_t count, kind, values[3];
  KXL::MovieKey keys[16];
  char folder[256], file[256], second_file[256];
  int32_t option, object, effect_data, model, current, next;
  float fraction;
  // There is one counter per frame of kLength, in every track.
  int32_t counters[18000];
  float current_values[20];
};
struct FixedMovie {
  int32_t fields[12];
  char bgm[2][256], sounds[2][16][256], subtitles[16][256], next[256], file[256];
  int32_t previous_keys[256];
};
// The fixed layout's total is one FixedMovie plus 256 FixedTracks, and it is the peer column of
// the memory row.
constexpr size_t kFixedBytes = sizeof(FixedMovie) + kTracks * sizeof(FixedTrack);

// A host whose library does nothing: MovieUpdate's own cost per pass, the
// frame's evaluation and its dispatch to every track's target.
class QuietHost : public KXL::MovieHost {
 public:
  // file_ is a reference, so the bytes must outlive the host; here they live in MovieBench's
  // scope.
  explicit QuietHost(const kxtest::Bytes& file) : file_(file) {}
  // Any name returns the same bytes, so every MovieLoad reads the bench movie.
  bool FileRead(const std::string&, std::vector<uint8_t>* bytes) override {
    *bytes = file_;
    return true;
  }
  void DirSetData() override {}
  void DirSet(const std::string&) override {}
  void Log(const std::string&) override {}
  void Message(const std::string&) override {}
  void FrameTimerReset() override {}
  // ObjectCreate, ModelReserve and ModelLoad share next_, so all their handles are distinct.
  int32_t ObjectCreate() override { return next_++; }
  void ObjectRelease(int32_t) override {}
  void ObjectModelSet(int32_t, int32_t) override {}
  void ObjectPlace(int32_t, const KXL::Vec3&, const KXL::Vec3&, const KXL::Vec3&) override {}
  int32_t ModelReserve() override { return next_++; }
  void ModelDelete(int32_t) override {}
  int32_t ModelLoad(const std::string&) override { return next_++; }
  void ModelSetup(int32_t, int32_t) override {}
  bool ModelApply(int32_t, int32_t, int32_t, uint8_t) override { return true; }
  // These report the same motion frame counts that Load builds counters from.
  std::vector<int32_t> ModelMotionFrames(int32_t) override { return kMotionFrames; }
  int32_t ImageLoad(int32_t, const std::string&) override { return 0; }
  void Obj2Apply(int32_t, int32_t, float, float) override {}
  bool BoneMeshLoad(int32_t, const std::string&) override { return true; }
  void BoneMeshHide(int32_t) override {}
  void BoneMeshApply(int32_t, int32_t, const KXL::MovieTrackValues&) override {}
  std::vector<int32_t> BoneMeshMotionFrames(int32_t) override { return kMotionFrames; }
  int32_t EffectLoad(const std::string&, int32_t* data, int32_t* instance) override {
    *data = *instance = 0;
    return 0;
  }
  int32_t EffectStart(int32_t) override { return 0; }
  void EffectPlace(int32_t, const KXL::Vec3&) override {}
  void EffectsAdvance() override {}
  void SoundLoad(int32_t, const std::string&) override {}
  void SoundPlay(int32_t) override {}
  void MediaPlay(const std::string&) override {}
  void CameraApply(const KXL::MovieTrackValues&) override {}

 private:
  const kxtest::Bytes& file_;
  int32_t next_ = 0;
};

void MovieBench() {
  const kxtest::Bytes file = LargestMovie();
  KXL::Movie movie;
  Load(file, &movie);
  const size_t bytes = MovieBytes(movie);
  std::printf("%-*s %12.0f %12.0f %8.2f   bytes held (the peer: fixed tables)\n", kxbench::kNameWidth,
              "256-track movie at load", double(bytes), double(kFixedBytes), double(bytes) / double(kFixedBytes));

  // A separate record takes the repeated loads, so movie keeps its one load for the frame loop
  // below.
  KXL::Movie scratch;
  const double load_ns = kxbench::NsPerOp([&] { Load(file, &scratch); }, 20);
  std::printf("%-*s %12.1f   us per load of %.0f bytes (%.1f MB/s)\n", kxbench::kNameWidth,
              "KXV read + motion counters", load_ns / 1000.0, double(file.size()),
              double(file.size()) * 1000.0 / load_ns);

  // The movie is started before MovieFrameAdvance is called.
  KXL::MovieStart(&movie);
  std::vector<KXL::MovieTrackFrame> frame;
  const double frame_ns = kxbench::NsPerOp(
      [&] {
        // Rewinding at EndFrame keeps all 2000 timed calls playing frames.
        if (movie.Frame >= movie.EndFrame) movie.Frame = 0;
        KXL::MovieFrameAdvance(&movie, &frame);
      },
      2000);
  // frame is reused by every call, so its size after the last call gives the number of tracks
  // reported.
  std::printf("%-*s %12.1f   us per frame, %d tracks reported\n", kxbench::kNameWidth, "MovieFrameAdvance, 256 tracks",
              frame_ns / 1000.0, int(frame.size()));

  QuietHost host(file);
  // played starts unloaded, and the player works on it through a pointer.
  KXL::Movie played = KXL::MovieUnloaded();
  KXL::MoviePlayer player(&host, &played);
  player.MovieLoad("bench.KXV");
  std::printf("%-*s %12.0f   bytes held by the player's movie\n", kxbench::kNameWidth, "MovieLoad, 256 tracks",
              double(MovieBytes(player.Get())));
  const double update_ns = kxbench::NsPerOp(
      [&] {
        // The movie is reloaded whenever playback stops, so a reload can fall inside the timed
        // passes.
        if (player.State() != KXL::kMoviePlaying) player.MovieLoad("bench.KXV");
        player.MovieUpdate();
      },
      2000);
  std::printf("%-*s %12.1f   us per pass, frame %d of %d\n", kxbench::kNameWidth, "MovieUpdate, 256 tracks",
              update_ns / 1000.0, player.Get().Frame, player.Get().Length);
}

// This registers the section under the name "movie".
const kxbench::Register kRegister("movie", &MovieBench);

}  // namespace
