// Writes mx files (a header of section sizes, a texture-size table, 168-byte
// quad records and 16-byte texture names, little-endian) from a plain
// description. Each section size can be overridden, so a test can make
// exactly the broken file it needs (cut files: kxtest::Prefix). Platform-free.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_writer.h"

namespace kxtest {

struct MxFaceEntry {
  std::array<std::array<float, 4>, 4> positions = {};  // x, y, z, w
  std::array<std::array<float, 4>, 4> normals = {};
  std::array<std::array<float, 2>, 4> uvs = {};  // in texels
  uint32_t colour = 0xFFFFFFFF;                  // 0xXXRRGGBB
  int16_t texture = -1;
  int16_t material = 0;
};

struct MxFile {
  std::vector<std::array<float, 2>> sizes;  // width, height; padded to 60-byte units
  std::vector<MxFaceEntry> faces;
  std::vector<std::string> names;  // written as 16 bytes each, cut or zero-padded
  // Written instead of the real section sizes (header entries 2, 4 and 6).
  std::optional<int32_t> sizes_bytes, faces_bytes, names_bytes;
  std::array<int32_t, 8> header = {};  // the unused entries
};

// One quad with texture -1 and material 0 whose corner c sits at (c, 2c, 3c)
// with normal (0, 0, -1), uv texels (32, 16) at corner 0 and colour
// 0x00336699; size pair 0 is 64 x 32 (so uv 0 is (0.5, 0.5)); names "wall",
// "" and "floor".
inline MxFile MxSample() {
  MxFile f;
  f.sizes = {{64, 32}, {128, 128}, {16, 8}, {256, 64}};
  MxFaceEntry q;
  for (int c = 0; c < 4; ++c) {
    q.positions[size_t(c)] = {float(c), float(2 * c), float(3 * c), 1};
    q.normals[size_t(c)] = {0, 0, -1, 0};
    q.uvs[size_t(c)] = {float(32 + 8 * c), float(16 - 4 * c)};
  }
  q.colour = 0x00336699;
  f.faces = {q};
  f.names = {"wall", "", "floor"};
  return f;
}

inline Bytes MxBytes(const MxFile& f) {
  ByteWriter table;
  for (const auto& s : f.sizes) table.F32(s[0]).F32(s[1]);
  while (table.Size() % 60 != 0) table.U8(0);
  ByteWriter faces;
  for (const MxFaceEntry& q : f.faces) {
    for (const auto& p : q.positions)
      for (float v : p) faces.F32(v);
    for (const auto& n : q.normals)
      for (float v : n) faces.F32(v);
    for (const auto& t : q.uvs)
      for (float v : t) faces.F32(v);
    faces.U32(q.colour).I16(q.texture).I16(q.material);
  }
  ByteWriter names;
  for (const std::string& n : f.names) names.Fixed(n, 16);
  std::array<int32_t, 8> header = f.header;
  header[2] = f.sizes_bytes.value_or(int32_t(table.Size()));
  header[4] = f.faces_bytes.value_or(int32_t(faces.Size()));
  header[6] = f.names_bytes.value_or(int32_t(names.Size()));
  ByteWriter w;
  for (int32_t h : header) w.I32(h);
  return w.Raw(table.Data()).Raw(faces.Data()).Raw(names.Data()).Take();
}

}  // namespace kxtest
