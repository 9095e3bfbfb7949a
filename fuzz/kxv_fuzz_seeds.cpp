// Writes the KXV fuzz seeds: one movie with a track of every kind per read
// version, a small one of each, and one with Japanese subtitles at the
// 255-byte bound (whole, and cut after a first byte) and one past it, from
// the test tree's KXV writer.
//   kxv_fuzz_seeds DIRECTORY
#include <cstdio>
#include <string>

#include "support/kxv_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kxv_fuzz_seeds DIRECTORY\n");
    return 2;
  }
  const std::string dir = argv[1];
  for (int32_t version : {2004050, 2006000, 2006060, 2010000}) {
    kxtest::KxvMovie every = kxtest::KxvEveryKindMovie(version);
    kxtest::KxvMovie small;
    small.version = version;
    small.tracks.push_back(every.tracks[4]);
    small.tracks.push_back(every.tracks[8]);
    // "あ" in Shift-JIS, written as bytes so the seeds are the same in every
    // build.
    const std::string a = "\x82\xA0";
    std::string whole = "x", cut;
    for (int i = 0; i < 127; ++i) {
      whole += a;
      cut += a;
    }
    cut += "\x82";
    kxtest::KxvMovie subtitled = small;
    subtitled.subtitles = {whole, cut, a + "\x82", "\xB1\xB2" + a};
    kxtest::KxvMovie past = small;
    past.subtitles = {whole + a};
    const std::string v = std::to_string(version);
    if (!kxtest::FileWrite((dir + "/every_" + v + ".kxv").c_str(), kxtest::KxvFile(every)) ||
        !kxtest::FileWrite((dir + "/small_" + v + ".kxv").c_str(), kxtest::KxvFile(small)) ||
        !kxtest::FileWrite((dir + "/subtitles_" + v + ".kxv").c_str(), kxtest::KxvFile(subtitled)) ||
        !kxtest::FileWrite((dir + "/subtitles_past_bound_" + v + ".kxv").c_str(), kxtest::KxvFile(past))) {
      std::fprintf(stderr, "kxv_fuzz_seeds: cannot write into %s\n", dir.c_str());
      return 1;
    }
  }
  return 0;
}
