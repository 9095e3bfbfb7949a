// Writes the KXP fuzz seeds: the rich model of every read version and a small
// grid with motions, from the test tree's KXP writer.
//   kxp_fuzz_seeds DIRECTORY
#include <cstdio>
#include <string>

#include "support/kxp_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kxp_fuzz_seeds DIRECTORY\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  for (int32_t version : {2004002, 2005000, 2006000, 2008000, 2009000}) {
    const std::string name = dir + "/rich_" + std::to_string(version) + ".kxp";
    ok = kxtest::FileWrite(name.c_str(), kxtest::KxpFile(kxtest::KxpRichModel(version))) && ok;
  }
  const std::string grid = dir + "/grid_2009000.kxp";
  ok = kxtest::FileWrite(grid.c_str(), kxtest::KxpFile(kxtest::KxpGridModel(4, 3, 4, 2, 3))) && ok;
  if (!ok) {
    std::fprintf(stderr, "kxp_fuzz_seeds: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
