// Writes the KXV fuzz seeds: one movie with a track of every kind per read
// version, and a small one of each, from the test tree's KXV writer.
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
    const std::string v = std::to_string(version);
    if (!kxtest::FileWrite((dir + "/every_" + v + ".kxv").c_str(), kxtest::KxvFile(every)) ||
        !kxtest::FileWrite((dir + "/small_" + v + ".kxv").c_str(), kxtest::KxvFile(small))) {
      std::fprintf(stderr, "kxv_fuzz_seeds: cannot write into %s\n", dir.c_str());
      return 1;
    }
  }
  return 0;
}
