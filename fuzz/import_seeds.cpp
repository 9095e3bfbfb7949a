// Writes the seed files of one model-import fuzz target (KX_SEED_FORMAT: rok,
// mx, mqo, lwo or dxf) into the directory given: the writers' good file in
// each line-end convention the format allows, and a few that break a limit.
//   <format>_fuzz_seeds DIRECTORY
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/dxf_writer.h"
#include "support/lwo_writer.h"
#include "support/mqo_writer.h"
#include "support/mx_writer.h"
#include "support/rok_writer.h"
#include "support/seed_files.h"

namespace {

using Seeds = kxtest::SeedList;

Seeds TextSeeds(kxtest::Lines lines) {
  Seeds seeds;
  for (const char* eol : {"\r\n", "\n", "\r", "\n\r"})
    seeds.push_back({"eol" + std::to_string(seeds.size()), kxtest::LinesJoin(lines, eol)});
  return seeds;
}

Seeds SeedsOf(const std::string& format) {
  Seeds seeds;
  if (format == "rok") {
    seeds = TextSeeds(kxtest::RokLines(kxtest::RokTetrahedron()));
    kxtest::RokFile quad = kxtest::RokTetrahedron();
    quad.faces[0] = {4, 13, {1, 2, 3, 4}, {}};
    seeds.push_back({"quad", kxtest::RokBytes(quad)});
  } else if (format == "mx") {
    kxtest::MxFile f = kxtest::MxSample();
    seeds.push_back({"sample", kxtest::MxBytes(f)});
    f.faces[0].texture = 500;
    f.faces[0].material = 300;
    f.sizes_bytes = -60;
    seeds.push_back({"limits", kxtest::MxBytes(f)});
  } else if (format == "mqo") {
    kxtest::MqoFile f = kxtest::MqoSample();
    seeds.push_back({"sample", kxtest::MqoBytes(f)});
    f.objects.push_back(f.objects[0]);
    f.objects[1].mirror = true;
    f.objects[1].faces[0].vertices = {0, 9, 1, 2, 3};
    seeds.push_back({"two", kxtest::MqoBytes(f)});
  } else if (format == "lwo") {
    kxtest::LwoFile f = kxtest::LwoCube();
    seeds.push_back({"cube", kxtest::LwoBytes(f)});
    f.surfaces.push_back("Blue");
    f.polygons.push_back({{0, 1, 2, 3, 4}, 2, {}});
    f.polygons.push_back({{0, 1, 2}, -2, {}});
    seeds.push_back({"odd", kxtest::LwoBytes(f)});
  } else if (format == "dxf") {
    seeds = TextSeeds(kxtest::DxfLines(kxtest::DxfSample()));
  }
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  return kxtest::SeedFilesMain(argc, argv, KX_SEED_FORMAT, SeedsOf(KX_SEED_FORMAT));
}
