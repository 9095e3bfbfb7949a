// Writes rok files (a numbered point list, edges, faces, a 13-colour palette,
// one value per line) from a plain description, as lines a test can edit
// before joining them with any line end. Platform-free.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/text_lines.h"

namespace kxtest {

struct RokPoint {
  double x = 0, y = 0, z = 0;
};

struct RokFaceEntry {
  int corners = 3;
  int palette = 0;
  std::vector<int> edges;      // 3 edge numbers, 4 for a 4-cornered face
  std::optional<int> number;   // written instead of the face's position + 1
};

// r1, g1, b1, r2, g2, b2 and the unused value.
using RokColour = std::array<int, 7>;

struct RokFile {
  Lines preamble = {"rok test shape"};
  std::vector<RokPoint> points;
  std::vector<std::array<int, 2>> edges;
  std::vector<RokFaceEntry> faces;
  std::string palette_count = "13";
  std::vector<RokColour> palette;
  bool palette_end = true;  // writes ENDP0
};

// A tetrahedron: points (0,0,0), (1,0,0), (0,1,0), (0,0,1); six edges; four
// triangles with palette indices 1, 2, 3 and 0; palette entry k is
// (20k, 10k, 255 - 20k) twice over (so its colour is exactly that).
inline RokFile RokTetrahedron() {
  RokFile f;
  f.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  f.edges = {{1, 2}, {2, 3}, {3, 1}, {1, 4}, {2, 4}, {3, 4}};
  f.faces = {{3, 1, {1, 2, 3}, {}}, {3, 2, {1, 5, 4}, {}}, {3, 3, {2, 6, 5}, {}}, {3, 0, {3, 4, 6}, {}}};
  for (int k = 1; k <= 13; ++k)
    f.palette.push_back({20 * k, 10 * k, 255 - 20 * k, 20 * k, 10 * k, 255 - 20 * k, 0});
  return f;
}

inline Lines RokLines(const RokFile& f) {
  Lines out = f.preamble;
  out.push_back("POINT");
  for (size_t i = 0; i < f.points.size(); ++i) {
    out.push_back(std::to_string(i + 1));
    for (int k = 0; k < 4; ++k) out.push_back("0");
    out.push_back(Num(f.points[i].x));
    out.push_back(Num(f.points[i].y));
    out.push_back(Num(f.points[i].z));
  }
  out.push_back("LINE0");
  for (const auto& e : f.edges) {
    out.push_back(std::to_string(e[0]));
    out.push_back(std::to_string(e[1]));
    out.push_back("0");
    out.push_back("0");
  }
  out.push_back("FACE0");
  for (size_t j = 0; j < f.faces.size(); ++j) {
    const RokFaceEntry& face = f.faces[j];
    out.push_back(std::to_string(face.corners));
    out.push_back(std::to_string(face.palette));
    out.push_back(std::to_string(face.number.value_or(int(j) + 1)));
    for (int e : face.edges) out.push_back(std::to_string(e));
  }
  out.push_back("END00");
  out.push_back("PALC0");
  out.push_back(f.palette_count);
  out.push_back("0");
  for (const RokColour& c : f.palette)
    for (int v : c) out.push_back(std::to_string(v));
  if (f.palette_end) out.push_back("ENDP0");
  return out;
}

inline Bytes RokBytes(const RokFile& f, const std::string& eol = "\r\n") {
  return LinesJoin(RokLines(f), eol);
}

}  // namespace kxtest
