// Writes KXB 2D bone-mesh files (versions 2004000 and 2004020 share one
// layout) from a plain description, for the tests, the fuzz seeds and the data
// generator. Every count and length can be overridden, so a test can make
// exactly the broken file it needs (cut files: kxtest::Prefix). Platform-free.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_writer.h"
#include "support/file_string.h"

namespace kxtest {

struct KxbSkinEntry {
  uint16_t bone0 = 0, bone1 = 0;
  float weight = 1.0f;
  float unused = 0.0f;
};

struct KxbCornerEntry {
  uint16_t vertex = 0, colour = 0, uv = 0;
};

struct KxbPolygonEntry {
  int32_t enabled = 1;
  std::vector<KxbCornerEntry> corners;
  int32_t group = 0;
  std::optional<uint8_t> corner_count;  // written instead of corners.size()
};

struct KxbTextureEntry {
  int32_t used = 1;
  FileString name;
};

struct KxbGroupEntry {
  FileString name = "layer";
  int32_t texture = 0;
  float r = 255, g = 255, b = 255, a = 255;
  int32_t draw_flag = 1;
  uint8_t byte = 0;
  std::array<uint32_t, 5> extra = {};
};

struct KxbMotionEntry {
  int32_t used = 1;
  FileString name = "move";
  int32_t frames = 60;
};

struct KxbKeyEntry {
  int32_t frame = 0;
  float x = 0, y = 0, angle = 0, scale_x = 1, scale_y = 1;
};

struct KxbKeyListEntry {
  std::vector<KxbKeyEntry> keys;
  std::optional<int32_t> count;
};

struct KxbBoneEntry {
  FileString name = "bone";
  int32_t parent = 0;
  float x = 0, y = 0, angle = 0, scale_x = 1, scale_y = 1;
  std::vector<KxbKeyListEntry> lists;  // one per motion entry
};

struct KxbFile {
  std::string magic = "KXB";
  int32_t version = 2004020;
  std::vector<std::array<float, 2>> vertices;
  std::vector<std::array<float, 4>> colours;
  std::vector<std::array<float, 2>> uvs;
  std::vector<KxbSkinEntry> skin;  // written as given: one per vertex in a good file
  std::vector<KxbPolygonEntry> polygons;
  std::vector<KxbTextureEntry> textures;
  std::vector<KxbGroupEntry> groups;
  int32_t mesh_value0 = 1, colour_mode = 0, mesh_value2 = 0;
  float mesh_value3 = 1.0f;
  std::vector<KxbMotionEntry> motions;
  std::vector<KxbBoneEntry> bones;
  std::optional<uint16_t> vertex_count, colour_count, uv_count, polygon_count, texture_count;
  std::optional<int32_t> group_count, motion_count, bone_count;
};

inline Bytes KxbBytes(const KxbFile& f) {
  ByteWriter w;
  w.Chars(f.magic).I32(f.version);
  w.U16(f.vertex_count.value_or(uint16_t(f.vertices.size())));
  w.U16(f.colour_count.value_or(uint16_t(f.colours.size())));
  w.U16(f.uv_count.value_or(uint16_t(f.uvs.size())));
  for (const auto& v : f.vertices) w.F32(v[0]).F32(v[1]);
  for (const auto& c : f.colours) w.F32(c[0]).F32(c[1]).F32(c[2]).F32(c[3]);
  for (const auto& t : f.uvs) w.F32(t[0]).F32(t[1]);
  for (const KxbSkinEntry& s : f.skin) w.U16(s.bone0).U16(s.bone1).F32(s.weight).F32(s.unused);
  w.U16(f.polygon_count.value_or(uint16_t(f.polygons.size())));
  for (const KxbPolygonEntry& p : f.polygons) {
    w.I32(p.enabled).U8(p.corner_count.value_or(uint8_t(p.corners.size())));
    for (const KxbCornerEntry& c : p.corners) w.U16(c.vertex).U16(c.colour).U16(c.uv).Fill(10, 0xCD);
    w.I32(p.group);
  }
  w.U16(f.texture_count.value_or(uint16_t(f.textures.size())));
  for (const KxbTextureEntry& t : f.textures) {
    w.I32(t.used);
    if (t.used == 1) StrWrite(w, t.name);
  }
  w.I32(f.group_count.value_or(int32_t(f.groups.size())));
  for (const KxbGroupEntry& g : f.groups) {
    StrWrite(w, g.name).I32(g.texture).F32(g.r).F32(g.g).F32(g.b).F32(g.a).I32(g.draw_flag).U8(g.byte);
    for (uint32_t v : g.extra) w.U32(v);
  }
  w.I32(f.mesh_value0).I32(f.colour_mode).I32(f.mesh_value2).F32(f.mesh_value3);
  w.I32(f.motion_count.value_or(int32_t(f.motions.size())));
  for (const KxbMotionEntry& m : f.motions) {
    w.I32(m.used);
    if (m.used == 1) StrWrite(w, m.name).I32(m.frames);
  }
  w.I32(f.bone_count.value_or(int32_t(f.bones.size())));
  for (const KxbBoneEntry& b : f.bones) {
    StrWrite(w, b.name).I32(b.parent).F32(b.x).F32(b.y).F32(b.angle).F32(b.scale_x).F32(b.scale_y);
    for (const KxbKeyListEntry& list : b.lists) {
      w.I32(list.count.value_or(int32_t(list.keys.size())));
      for (const KxbKeyEntry& k : list.keys) {
        w.I32(k.frame).F32(k.x).F32(k.y).F32(k.angle).F32(k.scale_x).F32(k.scale_y);
      }
    }
  }
  return w.Take();
}

// A flag of `columns` x `rows` quads on a grid of `cell` pixels: one colour
// and uv per vertex, two groups (the second off), a used and an unused
// texture, one motion, and a chain of three bones along x that sway; the
// vertices of each column band follow the nearest bone, those between two
// bones blend them.
inline KxbFile KxbSample(int32_t version, int columns = 4, int rows = 2, float cell = 16.0f) {
  KxbFile f;
  f.version = version;
  const int w = columns + 1, h = rows + 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      f.vertices.push_back({float(x) * cell, float(y) * cell});
      f.colours.push_back({255.0f, float(40 * x % 256), float(60 * y % 256), 255.0f});
      f.uvs.push_back({float(x) / float(columns), float(y) / float(rows)});
      const float along = float(x) / float(columns) * 2.0f;  // 0..2 over the bones 0..2
      KxbSkinEntry s;
      s.bone0 = uint16_t(along);
      s.bone1 = uint16_t(along + 1.0f > 2.0f ? 2.0f : along + 1.0f);
      s.weight = 1.0f - (along - float(s.bone0));
      f.skin.push_back(s);
    }
  }
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const uint16_t a = uint16_t(y * w + x);
      KxbPolygonEntry p;
      for (uint16_t v : {a, uint16_t(a + 1), uint16_t(a + w + 1), uint16_t(a + w)}) {
        p.corners.push_back({v, v, v});
      }
      p.group = (x + y) % 2;
      f.polygons.push_back(p);
    }
  }
  f.textures = {{1, "flag.png"}, {0, ""}};
  f.groups = {{"front", 0, 255, 255, 255, 255, 1, 0, {}}, {"back", 0, 128, 128, 128, 255, 0, 7, {1, 2, 3, 4, 5}}};
  f.colour_mode = 1;
  f.motions = {{1, "wave", 40}};
  for (int b = 0; b < 3; ++b) {
    KxbBoneEntry bone;
    bone.name = b == 0 ? std::string("親ボーン") : "ボーン_0" + std::to_string(b);
    bone.parent = b == 0 ? 0 : b - 1;
    bone.x = b == 0 ? 0.0f : float(columns) * cell * 0.5f;
    bone.angle = b == 2 ? 10.0f : 0.0f;
    KxbKeyListEntry list;
    list.keys = {{0, 0, 0, 0, 1, 1}, {20, 0, float(4 * b), 15.0f * float(b), 1, 1.2f}};
    bone.lists.push_back(list);
    f.bones.push_back(bone);
  }
  return f;
}

}  // namespace kxtest
