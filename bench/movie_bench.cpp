// The real-time movie at its largest: 256 tracks of 16 keys over 18000
// frames, every kind in turn. What the loaded movie holds in memory beside
// the same movie in fixed tables (a counter per frame in every track), and
// what loading it and playing one frame cost.
#include <cstdio>
#include <string>
#include <vector>

#include "anim2d/kxv_reader.h"
#include "anim2d/movie_counters.h"
#include "anim2d/movie_frame.h"
#include "bench.h"
#include "support/kxv_writer.h"

namespace {

constexpr int kTracks = 256;
constexpr int kKeys = 16;
constexpr int kLength = 18000;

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
  for (int k = 1; k < 16; ++k) m.sounds.push_back({"sound", "sound" + std::to_string(k) + ".wav"});
  for (int k = 1; k < 16; ++k) m.subtitles.push_back("subtitle line " + std::to_string(k));
  return kxtest::KxvFile(m);
}

const std::vector<int32_t> kMotionFrames = {60, 90, 120};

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
  static const size_t inline_capacity = std::string().capacity();
  return s.capacity() > inline_capacity ? s.capacity() + 1 : 0;
}

// Bytes the movie holds: the record and everything it owns on the heap.
size_t MovieBytes(const KXL::Movie& m) {
  size_t bytes = sizeof m + m.Tracks.capacity() * sizeof(KXL::MovieTrack);
  bytes += StringBytes(m.BgmName) + StringBytes(m.BgmFile) + StringBytes(m.NextMovie) + StringBytes(m.FileName);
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
  int32_t counters[18000];
  float current_values[20];
};
struct FixedMovie {
  int32_t fields[12];
  char bgm[2][256], sounds[2][16][256], subtitles[16][256], next[256], file[256];
  int32_t previous_keys[256];
};
constexpr size_t kFixedBytes = sizeof(FixedMovie) + kTracks * sizeof(FixedTrack);

void MovieBench() {
  const kxtest::Bytes file = LargestMovie();
  KXL::Movie movie;
  Load(file, &movie);
  const size_t bytes = MovieBytes(movie);
  std::printf("%-34s %12.0f %12.0f %8.2f   bytes held (the peer: fixed tables)\n", "256-track movie at load",
              double(bytes), double(kFixedBytes), double(bytes) / double(kFixedBytes));

  KXL::Movie scratch;
  const double load_ns = kxbench::NsPerOp([&] { Load(file, &scratch); }, 20);
  std::printf("%-34s %12.1f   us per load of %.0f bytes (%.1f MB/s)\n", "KXV read + motion counters",
              load_ns / 1000.0, double(file.size()), double(file.size()) * 1000.0 / load_ns);

  KXL::MovieStart(&movie);
  std::vector<KXL::MovieTrackFrame> frame;
  const double frame_ns = kxbench::NsPerOp(
      [&] {
        if (movie.Frame >= movie.EndFrame) movie.Frame = 0;
        KXL::MovieFrameAdvance(&movie, &frame);
      },
      2000);
  std::printf("%-34s %12.1f   us per frame, %d tracks reported\n", "MovieFrameAdvance, 256 tracks",
              frame_ns / 1000.0, int(frame.size()));
}

const kxbench::Register kRegister("movie", &MovieBench);

}  // namespace
