// Writes the seed files of one 2D-animation fuzz target (KX_SEED_FORMAT:
// kxa, kxb or kxe) into the directory given: every version the library reads,
// from the project's writers, plus a few that stop early or break a limit.
//   <format>_seeds DIRECTORY
#include <cstdio>
#include <string>
#include <vector>

#include "support/kxa_writer.h"
#include "support/kxb_writer.h"
#include "support/kxe_writer.h"
#include "support/seed_files.h"

namespace {

std::vector<std::pair<std::string, kxtest::Bytes>> Seeds(const std::string& format) {
  std::vector<std::pair<std::string, kxtest::Bytes>> seeds;
  if (format == "kxa") {
    for (int32_t version : {2003000, 2004000, 2004050}) {
      for (int motions : {1, 2}) {
        seeds.push_back({std::to_string(version) + "m" + std::to_string(motions),
                         kxtest::KxaBytes(kxtest::KxaSample(version, motions))});
      }
    }
    kxtest::KxaFile cycle = kxtest::KxaSample(2004050);
    cycle.parts[0].parent = 3;
    seeds.push_back({"cycle", kxtest::KxaBytes(cycle)});
  } else if (format == "kxb") {
    for (int32_t version : {2004000, 2004020}) {
      seeds.push_back({std::to_string(version), kxtest::KxbBytes(kxtest::KxbSample(version, 3, 2))});
    }
    kxtest::KxbFile bones = kxtest::KxbSample(2004020, 2, 1);
    bones.skin[1].bone0 = 200;
    bones.bones[2].parent = 5;
    seeds.push_back({"odd_bones", kxtest::KxbBytes(bones)});
  } else if (format == "kxe") {
    for (int32_t version : {2009000, 2009100, 2009110}) {
      seeds.push_back({std::to_string(version), kxtest::KxeBytes(kxtest::KxeSample(version))});
    }
    kxtest::KxeFile flood = kxtest::KxeSample(2009110);
    flood.parts[1].keys[0].period = 0;
    flood.parts[1].keys[0].count = 32767;
    seeds.push_back({"flood", kxtest::KxeBytes(flood)});
  }
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  return kxtest::SeedFilesMain(argc, argv, KX_SEED_FORMAT, Seeds(KX_SEED_FORMAT));
}
