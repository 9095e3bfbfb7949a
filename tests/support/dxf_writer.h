// Writes DXF drawings holding 3DFACE entities from a plain description, as
// lines a test can edit before joining them with any line end. Group codes
// are right-aligned in three characters as drawings usually write them.
// Platform-free.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "support/text_lines.h"

namespace kxtest {

struct DxfFaceEntry {
  std::array<std::array<double, 3>, 4> points = {};
  // Code/value pairs written between "3DFACE" and code 10.
  std::vector<std::pair<std::string, std::string>> before = {{"8", "0"}};
};

struct DxfFile {
  std::vector<DxfFaceEntry> faces;
};

inline std::string DxfCode(const std::string& code) {
  return std::string(code.size() < 3 ? 3 - code.size() : 0, ' ') + code;
}

// Two faces: a quad (0,0,0) (1,0,0) (1,1,0) (0,1,0) and a triangle whose
// points 2 and 3 are both (0,0,2), with (0,0,1) and (1,0,1) first.
inline DxfFile DxfSample() {
  DxfFile f;
  DxfFaceEntry quad;
  quad.points = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
  DxfFaceEntry tri;
  tri.points = {{{0, 0, 1}, {1, 0, 1}, {0, 0, 2}, {0, 0, 2}}};
  tri.before = {{"8", "LAYER1"}, {"62", "1"}};
  f.faces = {quad, tri};
  return f;
}

inline Lines DxfLines(const DxfFile& f) {
  Lines out = {DxfCode("0"), "SECTION", DxfCode("2"), "ENTITIES"};
  for (const DxfFaceEntry& face : f.faces) {
    out.push_back(DxfCode("0"));
    out.push_back("3DFACE");
    for (const auto& [code, value] : face.before) {
      out.push_back(DxfCode(code));
      out.push_back(value);
    }
    for (int k = 0; k < 4; ++k) {
      for (int axis = 0; axis < 3; ++axis) {
        out.push_back(DxfCode(std::to_string(10 * (axis + 1) + k)));
        out.push_back(Num(face.points[size_t(k)][size_t(axis)], "%.6f"));
      }
    }
  }
  out.insert(out.end(), {DxfCode("0"), "ENDSEC", DxfCode("0"), "EOF"});
  return out;
}

inline Bytes DxfBytes(const DxfFile& f, const std::string& eol = "\r\n") {
  return LinesJoin(DxfLines(f), eol);
}

}  // namespace kxtest
