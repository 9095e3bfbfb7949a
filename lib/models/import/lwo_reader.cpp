/*
 * Reads a LightWave object in two stages. ChunksRead walks the FORM chunks: it keeps the points,
 * the surface names, the POLS span and the SURF spans, then applies the SURF colours once all
 * names are known. Build turns this into an ImportModel, and PolygonsWalk adds one face and one
 * colour entry for each kept polygon. The spans point into the caller's bytes, so the data must
 * outlive the LwoObject, as it does within LwoParse. The file is refused unless PNTS, SRFS and
 * POLS are present and at least one surface name was read.
 */
#include "models/import/lwo_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/base/byte_reader.h"

namespace KXL {
namespace {

struct Span {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

struct Surface {
  std::string_view name;
  ImportColor colour{float(kLwoDefaultGrey), float(kLwoDefaultGrey), float(kLwoDefaultGrey), 255};
};

bool IdIs(const uint8_t* id, const char* want) { return std::memcmp(id, want, 4) == 0; }

// A zero-terminated name padded to an even length; moves `in` past it.
std::string_view PaddedNameRead(ByteReader& in) {
  if (in.Remaining() == 0) return std::string_view();
  const uint8_t* start = in.Here();
  const void* nul = std::memchr(start, 0, in.Remaining());
  // Without a NUL, the rest of the span is the name.
  const size_t length = nul ? size_t(static_cast<const uint8_t*>(nul) - start) : in.Remaining();
  // The NUL is counted and the total is padded to even: both "ab" and "abc" take 4 bytes.
  const size_t stored = length + 1 + ((length + 1) & 1);
  in.Skip(std::min(stored, in.Remaining()));
  return std::string_view(reinterpret_cast<const char*>(start), length);
}

class LwoObject {
 public:
  LwoObject(const ImportLimits& limits) : limits_(limits) {}

  bool ChunksRead(const uint8_t* data, size_t size);
  ImportModel Build() const;

 private:
  void PointsRead(Span s);
  void SurfaceNamesRead(Span s);
  void SurfaceRead(Span s, int32_t* previous);
  void PolygonsWalk(ImportModel* m) const;

  const ImportLimits limits_;
  std::vector<Vec3> points_;
  int64_t points_brought_ = 0;
  std::vector<Surface> surfaces_;
  Span polygons_;
  std::vector<Span> surface_chunks_;
  bool has_points_ = false, has_names_ = false, has_polygons_ = false;
};

bool LwoObject::ChunksRead(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  uint8_t form[4];
  uint32_t form_size = 0;
  // Only the first byte of the FORM tag is checked. The size follows, then the 4-byte form type is
  // skipped.
  if (!in.Bytes(form, 4) || form[0] != 'F') return false;
  in.U32BE(&form_size);
  in.Skip(4);
  if (!in.Ok()) return false;
  // form_size counts the form type and the chunks after the 8-byte header; a form_size of 100 ends
  // the area at byte 108.
  const uint64_t area_end = 12 + uint64_t(form_size >= 4 ? form_size - 4 : 0);
  while (in.Pos() < area_end && in.Remaining() >= 8) {
    uint8_t id[4] = {};
    uint32_t chunk_size = 0;
    in.Bytes(id, 4);
    in.U32BE(&chunk_size);
    // The span is clipped to the bytes that remain, so a chunk size that claims more is read only
    // as far as the data goes.
    const Span s{in.Here(), std::min<size_t>(chunk_size, in.Remaining())};
    if (IdIs(id, "PNTS")) PointsRead(s);
    else if (IdIs(id, "SRFS")) SurfaceNamesRead(s);
    else if (IdIs(id, "POLS")) polygons_ = s, has_polygons_ = true;
    else if (IdIs(id, "SURF")) surface_chunks_.push_back(s);
    const uint64_t padded = uint64_t(chunk_size) + (chunk_size & 1);
    // The walk ends when the chunk and its pad byte reach or pass the end of the data.
    if (padded >= in.Remaining()) break;
    in.Skip(size_t(padded));
  }
  // Colours apply once every name is known, whatever the chunk order.
  int32_t previous = -1;
  for (const Span& s : surface_chunks_) SurfaceRead(s, &previous);
  return has_points_ && has_names_ && has_polygons_ && !surfaces_.empty();
}

void LwoObject::PointsRead(Span s) {
  has_points_ = true;
  points_.clear();
  ByteReader in(s.data, s.size);
  // Each point is three 4-byte floats. Bytes that do not fill a whole point are ignored, and
  // points beyond the vertex maximum are counted but not kept.
  points_brought_ = int64_t(s.size / 12);
  const size_t kept = size_t(std::min<int64_t>(points_brought_, std::max(limits_.Vertices, 0)));
  points_.reserve(kept);
  for (size_t i = 0; i < kept; ++i) {
    uint32_t bits[3] = {};
    for (uint32_t& b : bits) in.U32BE(&b);
    float v[3];
    std::memcpy(v, bits, sizeof v);
    // The big-endian bits are reinterpreted as floats, and each coordinate is scaled by 10.
    points_.push_back(Vec3{10 * v[0], 10 * v[1], 10 * v[2]});
  }
}

void LwoObject::SurfaceNamesRead(Span s) {
  has_names_ = true;
  surfaces_.clear();
  ByteReader in(s.data, s.size);
  // At most kImportMaterialMax names are read; any further names are ignored.
  while (in.Remaining() > 0 && surfaces_.size() < size_t(kImportMaterialMax)) {
    Surface surface;
    surface.name = PaddedNameRead(in);
    surfaces_.push_back(surface);
  }
}

void LwoObject::SurfaceRead(Span s, int32_t* previous) {
  ByteReader in(s.data, s.size);
  const std::string_view name = PaddedNameRead(in);
  // A SURF whose name matches no surface takes the slot after the previous SURF's; after slot 2 it
  // takes slot 3.
  int32_t target = *previous + 1;
  for (size_t i = 0; i < surfaces_.size(); ++i) {
    if (surfaces_[i].name == name) {
      target = int32_t(i);
      break;
    }
  }
  // Past the last surface the target is clamped to the count and the chunk is ignored, while
  // `previous` still advances.
  if (target >= int32_t(surfaces_.size())) target = int32_t(surfaces_.size());
  *previous = target;
  if (size_t(target) >= surfaces_.size()) return;
  // Each subchunk has a 6-byte header: a 4-byte id and a 16-bit big-endian size.
  while (in.Remaining() >= 6) {
    uint8_t id[4] = {};
    uint16_t sub_size = 0;
    in.Bytes(id, 4);
    in.U16BE(&sub_size);
    // COLR gives r, g and b as its first three bytes; alpha stays 255.
    if (IdIs(id, "COLR") && sub_size >= 3 && in.Remaining() >= 3) {
      const uint8_t* c = in.Here();
      surfaces_[size_t(target)].colour = ImportColor{float(c[0]), float(c[1]), float(c[2]), 255};
    }
    const size_t padded = size_t(sub_size) + (sub_size & 1);
    if (padded >= in.Remaining()) break;
    in.Skip(padded);
  }
}

void LwoObject::PolygonsWalk(ImportModel* m) const {
  // The material of each surface: the last one of the same colour.
  std::vector<int32_t> material(surfaces_.size());
  for (size_t s = 0; s < surfaces_.size(); ++s) {
    const ImportColor& c = surfaces_[s].colour;
    for (size_t j = 0; j < surfaces_.size(); ++j) {
      const ImportColor& o = surfaces_[j].colour;
      if (o.r == c.r && o.g == c.g && o.b == c.b) material[s] = int32_t(j);
    }
  }
  // The span is cut to an even length, so every 16-bit read is whole.
  ByteReader in(polygons_.data, polygons_.size & ~size_t(1));
  int64_t brought = 0;
  int64_t detail_left = 0;
  const size_t face_max = size_t(std::max(limits_.Faces, 0));
  while (in.Remaining() >= 2) {
    int16_t n = 0;
    in.I16BE(&n);
    // A negative count, or too few bytes for the indices and the surface word, ends the walk.
    if (n < 0 || in.Remaining() < 2 * size_t(n) + 2) break;
    const uint8_t* indices = in.Take(2 * size_t(n));
    int16_t surface = 0;
    in.I16BE(&surface);
    // Detail polygons announced earlier are counted down here and skipped one by one.
    bool skipped = detail_left > 0;
    if (skipped) --detail_left;
    // A negative surface number is followed by a count of detail polygons.
    if (surface < 0) {
      // A polygon with detail polygons: it and its details are left out.
      int16_t details = 0;
      if (in.Remaining() >= 2) in.I16BE(&details);
      detail_left += std::max<int16_t>(details, 0);
      skipped = true;
    }
    // Surface numbers start at 1. A polygon with surface 0, a surface beyond the names, or a
    // corner count outside 1 to 4 is dropped.
    if (skipped || n < 1 || n > kImportCornerMax || surface == 0 || surface > int32_t(surfaces_.size()))
      continue;
    ImportFace face{};
    face.CornerCount = uint8_t(n);
    bool inside = true;
    for (int c = 0; c < n; ++c) {
      // Each index is a 16-bit big-endian value.
      const uint32_t p = uint32_t(indices[2 * c] << 8 | indices[2 * c + 1]);
      // A polygon that uses a point beyond those kept, such as a point cut by the vertex maximum,
      // is dropped.
      inside = inside && p < points_.size();
      face.Corners[c].Position = int32_t(p);
    }
    if (!inside) continue;
    // `brought` also counts the valid polygons past face_max, so the note reports how many the
    // file brought.
    ++brought;
    if (m->Faces.size() >= face_max) continue;
    const int32_t f = int32_t(m->Faces.size());
    // Each face gets its own colour entry at index f, which is the entry pushed to Colors below.
    for (int c = 0; c < n; ++c) face.Corners[c].Color = f;
    face.Material = material[size_t(surface - 1)];
    m->Faces.push_back(face);
    m->Colors.push_back(surfaces_[size_t(surface - 1)].colour);
  }
  if (brought > int64_t(m->Faces.size())) ImportNoteSet(m, ImportNote::FacesCut, brought, limits_.Faces);
}

ImportModel LwoObject::Build() const {
  ImportModel m = ImportLoadedStart();
  // This note is set first, so when vertices were cut a later FacesCut is not recorded.
  if (points_brought_ > int64_t(points_.size()))
    ImportNoteSet(&m, ImportNote::VerticesCut, points_brought_, limits_.Vertices);
  m.Positions = points_;
  m.Uvs.push_back(ImportUv{0, 0});
  // ChunksRead required at least one surface, so at least one material exists.
  m.Materials.resize(surfaces_.size());
  for (size_t s = 0; s < surfaces_.size(); ++s) m.Materials[s].Color = surfaces_[s].colour;
  PolygonsWalk(&m);
  return m;
}

}  // namespace

ImportModel LwoParse(const void* data, size_t size, const ImportLimits& limits) {
  LwoObject object(limits);
  // With null data the size is 0, the FORM read fails, and the file is refused.
  if (!object.ChunksRead(static_cast<const uint8_t*>(data), data ? size : 0)) return ImportRefused();
  return object.Build();
}

}  // namespace KXL
