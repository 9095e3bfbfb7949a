// Writes LightWave objects in the older IFF layout (big-endian chunks PNTS,
// SRFS, POLS, SURF with COLR) from a plain description. Chunks are written in
// the order given, any of them can be left out, sizes overridden and odd
// chunks added, so a test can make exactly the broken file it needs (cut
// files: kxtest::Prefix). Platform-free.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_writer.h"

namespace kxtest {

struct LwoPolygonEntry {
  std::vector<int> points;
  int surface = 1;
  std::optional<int> count;  // written instead of points.size()
};

struct LwoSurfEntry {
  std::string name;
  std::optional<std::array<uint8_t, 3>> colour;  // a COLR sub-chunk of 4 bytes
  uint16_t colour_size = 4;
  bool other_sub_chunk = true;  // an unknown sub-chunk before COLR
};

// One chunk as written: id and data; `size` is written instead of the data's
// size when set.
struct LwoChunk {
  std::string id;
  Bytes data;
  std::optional<uint32_t> size;
};

struct LwoFile {
  std::vector<std::array<float, 3>> points;
  std::vector<std::string> surfaces;
  std::vector<LwoPolygonEntry> polygons;
  std::vector<LwoSurfEntry> surfs;
  std::vector<LwoChunk> extra;  // written after the known chunks
  std::string form = "FORM";
  std::optional<uint32_t> form_size;
};

// A cube of side 1 (8 points), 6 quads on surface 1 "Red" coloured (255, 0, 0).
inline LwoFile LwoCube() {
  LwoFile f;
  for (int i = 0; i < 8; ++i) f.points.push_back({float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
  f.surfaces = {"Red"};
  f.polygons = {{{0, 1, 3, 2}, 1, {}}, {{4, 6, 7, 5}, 1, {}}, {{0, 4, 5, 1}, 1, {}},
                {{2, 3, 7, 6}, 1, {}}, {{0, 2, 6, 4}, 1, {}}, {{1, 5, 7, 3}, 1, {}}};
  f.surfs = {{"Red", std::array<uint8_t, 3>{255, 0, 0}, 4, true}};
  return f;
}

inline ByteWriter& LwoF32(ByteWriter& w, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return w.U32BE(bits);
}

// A name with its terminator, padded with one more zero to an even length.
inline void LwoNameWrite(ByteWriter& w, const std::string& name) {
  w.Chars(name).U8(0);
  if ((name.size() + 1) % 2) w.U8(0);
}

inline std::vector<LwoChunk> LwoChunks(const LwoFile& f) {
  ByteWriter points, names, polygons;
  for (const auto& p : f.points)
    for (float v : p) LwoF32(points, v);
  for (const std::string& n : f.surfaces) LwoNameWrite(names, n);
  for (const LwoPolygonEntry& p : f.polygons) {
    polygons.U16BE(uint32_t(p.count.value_or(int(p.points.size()))));
    for (int i : p.points) polygons.U16BE(uint32_t(i));
    polygons.U16BE(uint32_t(p.surface));
  }
  std::vector<LwoChunk> chunks = {{"PNTS", points.Take(), {}}, {"SRFS", names.Take(), {}},
                                  {"POLS", polygons.Take(), {}}};
  for (const LwoSurfEntry& s : f.surfs) {
    ByteWriter w;
    LwoNameWrite(w, s.name);
    if (s.other_sub_chunk) w.Chars("SMAN").U16BE(4).U32BE(0x42340000);
    if (s.colour) w.Chars("COLR").U16BE(s.colour_size).U8((*s.colour)[0]).U8((*s.colour)[1]).U8((*s.colour)[2]).U8(0);
    chunks.push_back({"SURF", w.Take(), {}});
  }
  chunks.insert(chunks.end(), f.extra.begin(), f.extra.end());
  return chunks;
}

inline Bytes LwoBytes(const LwoFile& f, const std::vector<LwoChunk>& chunks) {
  ByteWriter body;
  for (const LwoChunk& c : chunks) {
    body.Chars(c.id).U32BE(c.size.value_or(uint32_t(c.data.size()))).Raw(c.data);
    if (c.data.size() % 2) body.U8(0);
  }
  ByteWriter w;
  w.Chars(f.form).U32BE(f.form_size.value_or(uint32_t(body.Size() + 4))).Chars("LWOB");
  return w.Raw(body.Data()).Take();
}

inline Bytes LwoBytes(const LwoFile& f) { return LwoBytes(f, LwoChunks(f)); }

}  // namespace kxtest
