/*
 * Parses a rok text polyhedron in four sections read in order from one line source: points up to
 * LINE0, edges up to FACE0, faces up to END00, and a palette between PALC0 and ENDP0. Each section
 * is checked against the one before, edges against the point count and faces against the edge
 * count, and any failure refuses the whole file. RokParse then walks each face's edges to its
 * corner points and fills four position and colour slots per face, coloured by the average of its
 * palette entry's two colours.
 */
#include "models/import/rok_reader.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "models/import/line_reader.h"

namespace KXL {
namespace {

struct RokEdge {
  // Both ends are 1-based point numbers.
  int32_t a, b;
};

struct RokFace {
  // The fourth edge of a quad is checked on reading but not kept.
  int32_t corners;
  int32_t palette;
  int32_t edges[3];
};

struct RokColor {
  // Two colours whose channels are averaged into the face colour.
  int32_t r1, g1, b1, r2, g2, b2;
};

// The section readers share the line source; each returns false on a format
// error, after which the file is refused.
class RokSections {
 public:
  RokSections(const void* data, size_t size) : lines_(data, size, kRokLineMax, LineEnds::Any) {}

  bool PointsRead();
  bool EdgesRead();
  bool FacesRead();
  bool PaletteRead();

  std::vector<Vec3> points;
  std::vector<RokEdge> edges;
  std::vector<RokFace> faces;
  // Entry 0 is grey 128; PaletteRead fills entries 1 to 13.
  RokColor palette[kRokPaletteSize + 1] = {{128, 128, 128, 128, 128, 128}};

 private:
  bool Line(std::string_view* line) { return lines_.Next(line); }
  bool Int(int32_t* v) {
    std::string_view line;
    if (!Line(&line)) return false;
    *v = TextInt(line);
    return true;
  }
  bool Float(float* v) {
    std::string_view line;
    if (!Line(&line)) return false;
    *v = TextFloat(line);
    return true;
  }
  bool Skip(int n) {
    std::string_view line;
    for (int i = 0; i < n; ++i)
      if (!Line(&line)) return false;
    return true;
  }
  bool SkipTo(const char* marker) {
    std::string_view line;
    while (Line(&line))
      if (line == marker) return true;
    return false;
  }
  // Reads the next line: true with *end set when it is `marker`, else keeps
  // it as a number for `first`.
  bool MarkerOrInt(const char* marker, bool* end, int32_t* first) {
    std::string_view line;
    if (!Line(&line)) return false;
    *end = line == marker;
    if (!*end) *first = TextInt(line);
    return true;
  }
  static bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

  LineReader lines_;
};

bool RokSections::PointsRead() {
  // Everything before the POINT line is skipped.
  if (!SkipTo("POINT")) return false;
  for (;;) {
    bool end;
    int32_t number;
    if (!MarkerOrInt("LINE0", &end, &number)) return false;
    if (end) return true;
    // Points must be numbered 1, 2, 3 and so on in order.
    if (int64_t(number) != int64_t(points.size()) + 1) return false;
    Vec3 p;
    // Four lines after the number are skipped before x, y and z.
    if (!Skip(4) || !Float(&p.x) || !Float(&p.y) || !Float(&p.z)) return false;
    points.push_back(Vec3{p.x, -p.y, p.z});
  }
}

bool RokSections::EdgesRead() {
  // Edge lines follow LINE0 directly, with no marker search.
  const int32_t count = int32_t(points.size());
  for (;;) {
    bool end;
    RokEdge e;
    if (!MarkerOrInt("FACE0", &end, &e.a)) return false;
    if (end) return true;
    // Two lines after each edge are skipped.
    if (!Int(&e.b) || !Skip(2)) return false;
    if (!InRange(e.a, 1, count) || !InRange(e.b, 1, count)) return false;
    edges.push_back(e);
  }
}

bool RokSections::FacesRead() {
  const int32_t count = int32_t(edges.size());
  for (;;) {
    bool end;
    RokFace f;
    if (!MarkerOrInt("END00", &end, &f.corners)) return false;
    if (end) return true;
    int32_t number, fourth;
    if (!Int(&f.palette) || !Int(&number)) return false;
    // Faces must be numbered from 1 in order, with 3 or 4 corners and a palette entry from 0 to
    // 13.
    if ((f.corners != 3 && f.corners != 4) || !InRange(f.palette, 0, kRokPaletteSize) ||
        int64_t(number) != int64_t(faces.size()) + 1) {
      return false;
    }
    for (int32_t& e : f.edges)
      if (!Int(&e) || !InRange(e, 1, count)) return false;
    // A quad's fourth edge must exist and be in range, though RokCornersBuild walks only the first
    // three.
    if (f.corners == 4 && (!Int(&fourth) || !InRange(fourth, 1, count))) return false;
    faces.push_back(f);
  }
}

bool RokSections::PaletteRead() {
  if (!SkipTo("PALC0")) return false;
  int32_t declared;
  // The palette must declare exactly 13 entries; one line after the count is skipped.
  if (!Int(&declared) || declared != kRokPaletteSize || !Skip(1)) return false;
  for (int32_t entry = 1;; ++entry) {
    bool end;
    RokColor c;
    if (!MarkerOrInt("ENDP0", &end, &c.r1)) return false;
    // ENDP0 is accepted only after exactly 13 entries.
    if (end) return entry == kRokPaletteSize + 1;
    if (entry > kRokPaletteSize) return false;
    if (!Int(&c.g1) || !Int(&c.b1) || !Int(&c.r2) || !Int(&c.g2) || !Int(&c.b2) || !Skip(1))
      return false;
    palette[entry] = c;
  }
}

// The other end of edge `e` from point `from` (the first end when `from` is
// not its second one).
int32_t EdgeOtherEnd(const RokEdge& e, int32_t from) { return e.a == from ? e.b : e.a; }

// Corner points (1-based) of a face: corners 0 and 1 are the ends of edge 1,
// corner 1 the one it shares with edge 2; each further corner is the other
// end of the next edge.
void RokCornersBuild(const std::vector<RokEdge>& edges, const RokFace& f, int32_t out[4]) {
  const RokEdge& e1 = edges[size_t(f.edges[0] - 1)];
  const RokEdge& e2 = edges[size_t(f.edges[1] - 1)];
  const RokEdge& e3 = edges[size_t(f.edges[2] - 1)];
  // When e1's first end is shared with e2 the walk starts at e1.b; e.g. e1 = (5, 7), e2 = (7, 9),
  // e3 = (9, 2) give corners 5, 7, 9, 2.
  const bool shared_a = e1.a == e2.a || e1.a == e2.b;
  out[0] = shared_a ? e1.b : e1.a;
  out[1] = shared_a ? e1.a : e1.b;
  out[2] = EdgeOtherEnd(e2, out[1]);
  out[3] = EdgeOtherEnd(e3, out[2]);
}

// The mean of two 0..255 values, e.g. 100 and 200 give 150.
float PaletteChannel(int32_t a, int32_t b) { return float((double(a) + double(b)) / 510.0 * 255.0); }

}  // namespace

ImportModel RokParse(const void* data, size_t size, const ImportLimits& limits) {
  RokSections s(data, size);
  if (!s.PointsRead() || !s.EdgesRead() || !s.FacesRead() || !s.PaletteRead())
    return ImportRefused();

  ImportModel m = ImportLoadedStart();
  int64_t kept = int64_t(s.faces.size());
  // A negative result from the limits is clamped to 0 below.
  const int64_t fitting = std::min<int64_t>(limits.Faces, limits.Vertices / 4);
  if (kept > fitting) {
    ImportNoteSet(&m, ImportNote::FacesCut, kept, limits.Faces);
    kept = fitting < 0 ? 0 : fitting;
  }
  m.Faces.resize(size_t(kept), ImportFace{});
  // Four slots per face even for triangles, so face j always starts at slot 4j.
  m.Positions.resize(size_t(kept) * 4, Vec3{0, 0, 0});
  m.Colors.resize(size_t(kept) * 4, ImportColor{0, 0, 0, 0});
  for (size_t j = 0; j < size_t(kept); ++j) {
    const RokFace& f = s.faces[j];
    const RokColor& p = s.palette[f.palette];
    const ImportColor colour{PaletteChannel(p.r1, p.r2), PaletteChannel(p.g1, p.g2),
                             PaletteChannel(p.b1, p.b2), 255};
    int32_t points[4];
    RokCornersBuild(s.edges, f, points);
    ImportFace& face = m.Faces[j];
    face.CornerCount = uint8_t(f.corners);
    for (int32_t c = 0; c < f.corners; ++c) {
      const size_t slot = 4 * j + size_t(c);
      const Vec3& point = s.points[size_t(points[c] - 1)];
      m.Positions[slot] = Vec3{10 * point.x, 10 * point.y, 10 * point.z};
      m.Colors[slot] = colour;
      // Position and colour use the slot; the uv and normal indices are 0.
      face.Corners[c] = ImportCorner{int32_t(slot), 0, int32_t(slot), 0};
    }
  }
  // The single uv (0, 0) that every corner refers to.
  m.Uvs.push_back(ImportUv{0, 0});
  m.Materials[0].DrawMode = 3;
  m.Materials[0].DoubleSided = 1;
  return m;
}

}  // namespace KXL
