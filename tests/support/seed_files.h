// The body of a fuzz seed writer: named files from the project's writers
// written into the directory given on the command line, each named
// "<name>.<format>". Platform-free.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/byte_writer.h"

namespace kxtest {

using SeedList = std::vector<std::pair<std::string, Bytes>>;

// main() of a seed writer: 0 when every seed was written, 1 on a write
// failure or no seed, 2 on a wrong command line.
inline int SeedFilesMain(int argc, char** argv, const std::string& format, const SeedList& seeds) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  for (const auto& [name, bytes] : seeds) {
    const std::string path = std::string(argv[1]) + "/" + name + "." + format;
    if (!FileWrite(path.c_str(), bytes)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return seeds.empty() ? 1 : 0;
}

}  // namespace kxtest
