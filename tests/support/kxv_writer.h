// Writes KXV movie files from a description, laid out by the format's own
// table of versions (not by the library's reader), so tests, fuzz seeds and
// the data generator get exactly the bytes a movie of each version holds.
// Any field can then be broken: the writer lists the offset of every count,
// kind, length and string length it wrote, for a test to overwrite, and
// kxtest::Prefix cuts a file anywhere. Platform-free, no GoogleTest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/byte_writer.h"

namespace kxtest {

struct KxvKey {
  int32_t frame = 0;
  uint8_t flag = 1;  // written by 2006060 and 2010000 only
  int32_t parameter = 0;
  float position[3] = {0, 0, 0};
  float rotation[3] = {0, 0, 0};
  float reserved[4] = {0, 0, 0, 0};
  float scale[3] = {1, 1, 1};
  float colour[4] = {255, 255, 255, 255};
  float target[3] = {0, 0, 0};
};

struct KxvTrack {
  std::string name;
  int32_t kind = 0;
  int32_t values[3] = {1, 1, 1};
  std::vector<KxvKey> keys;
  // Written where the version gives the kind resources.
  std::string folder, file, second_file;
  int32_t model_option = 0;
  // The trailer after the next-movie name.
  std::string trailer_name;
  int32_t trailer_option = 0;
};

struct KxvMovie {
  std::string magic = "KXV";
  // 2004050, 2006000, 2006060 or 2010000 pick a layout; any other version
  // is written with the 2010000 layout.
  int32_t version = 2010000;
  int32_t length = 180;
  std::vector<KxvTrack> tracks;
  int32_t bgm_flag = 0;  // the BGM strings follow only when it is 1
  std::string bgm_name, bgm_file;
  std::vector<std::pair<std::string, std::string>> sounds;  // entries 1.. (name, file)
  std::vector<std::string> subtitles;                       // entries 1..
  int32_t loop_mode = 0;
  std::string next_movie;
};

// An int32 field the writer wrote, for a test to overwrite.
struct KxvField {
  enum Type { Count, Kind, Length, StringLength };
  Type type;
  std::string name;  // e.g. "track 1 key count", "sound 2 file"
  size_t offset;
};

// The bytes of `movie`; `fields`, when given, receives every count (tracks,
// keys, sounds, subtitles), kind, movie length and string length written.
Bytes KxvFile(const KxvMovie& movie, std::vector<KxvField>* fields = nullptr);

// Bytes of one key of `kind` in `version`, frame and parameter included.
size_t KxvKeySize(int32_t version, int32_t kind);

// One movie per read version with a track of every kind (two keys each),
// resources, BGM, sounds, subtitles, a next movie and trailers: the files a
// parser must read whole, and the fuzzer's seeds.
KxvMovie KxvEveryKindMovie(int32_t version);

}  // namespace kxtest
