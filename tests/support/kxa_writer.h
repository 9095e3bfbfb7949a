// Writes KXA 2D object files from a plain description, for the tests, the
// fuzz seeds and the data generator. Every version the library reads is laid
// out byte for byte (2003000; 2004000; 2004050 with part names), and every
// count and length can be overridden, so a test can make exactly the broken
// file it needs (cut files: kxtest::Prefix). Platform-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_writer.h"
#include "support/file_string.h"

namespace kxtest {

struct KxaKey {
  int32_t frame = 0;
  int32_t flag = 1;
  float x = 0, y = 0, angle = 0, scale_x = 1, scale_y = 1;
  int32_t texture = 0;
  int32_t r = 255, g = 255, b = 255, a = 255;
};

struct KxaKeyList {
  std::vector<KxaKey> keys;
  std::optional<int32_t> count;  // written instead of keys.size()
};

// 2004000 and later: a name, then as many centre-x values and centre-y values
// as the name has bytes; the first of each is the centre.
// The blocks follow the declared length of the name.
struct KxaTexture {
  FileString name;
  int32_t centre_x = 0, centre_y = 0;
  int32_t filler = 0x11111111;  // the other values of each block
};

struct KxaMotion {
  int32_t flag = 1;
  FileString name = "walk";
  int32_t frames = 60;
};

// Parts 1.. of the file. With flag 1: the name (2004050), the parent and one
// key list per motion entry.
struct KxaPart {
  int32_t flag = 1;
  FileString name;
  int32_t parent = 0;
  std::vector<KxaKeyList> lists;
};

// 2003000: texture entries after the placeholder, and keys of part 1.
struct Kxa2003Key {
  int32_t frame = 0;
  int32_t texture_number = 0;  // 1-based; 0 = texture index 0
};

struct KxaFile {
  std::string magic = "KXA";
  int32_t version = 2004050;

  // 2004000 and 2004050.
  std::vector<KxaTexture> textures;
  std::vector<KxaMotion> motions;
  std::vector<KxaPart> parts;  // parts 1..; the part count written is size + 1
  std::optional<int32_t> texture_count, motion_count, part_count;

  // 2003000.
  std::vector<FileString> names_2003;  // the entries after the placeholder
  int32_t placeholder_length = 0;
  std::optional<int32_t> entry_count;   // written instead of names_2003.size() + 1
  int32_t frames_2003 = 60;
  std::vector<Kxa2003Key> keys_2003;
  std::optional<int32_t> key_count_2003;
};

inline void KxaKeyWrite(ByteWriter& w, const KxaKey& k) {
  w.I32(k.frame).I32(k.flag).F32(k.x).F32(k.y).F32(k.angle).F32(k.scale_x).F32(k.scale_y);
  w.I32(k.texture).I32(k.r).I32(k.g).I32(k.b).I32(k.a);
}

inline void Kxa2003Write(ByteWriter& w, const KxaFile& f) {
  w.I32(f.entry_count.value_or(int32_t(f.names_2003.size() + 1)));
  w.I32(f.placeholder_length);
  for (const FileString& name : f.names_2003) StrWrite(w, name);
  w.I32(f.frames_2003);
  w.I32(f.key_count_2003.value_or(int32_t(f.keys_2003.size())));
  for (const Kxa2003Key& k : f.keys_2003) w.I32(k.frame).I32(k.texture_number);
}

inline void Kxa2004Write(ByteWriter& w, const KxaFile& f, bool part_names) {
  w.I32(f.texture_count.value_or(int32_t(f.textures.size())));
  for (const KxaTexture& t : f.textures) {
    const int32_t length = t.name.Declared();
    StrWrite(w, t.name);
    for (int32_t centre : {t.centre_x, t.centre_y}) {
      for (int32_t i = 0; i < length; ++i) w.I32(i == 0 ? centre : t.filler);
    }
  }
  w.I32(f.motion_count.value_or(int32_t(f.motions.size())));
  for (const KxaMotion& m : f.motions) {
    w.I32(m.flag);
    if (m.flag == 1) StrWrite(w, m.name).I32(m.frames);
  }
  w.I32(f.part_count.value_or(int32_t(f.parts.size() + 1)));
  for (const KxaPart& p : f.parts) {
    w.I32(p.flag);
    if (p.flag != 1) continue;
    if (part_names) StrWrite(w, p.name);
    w.I32(p.parent);
    for (const KxaKeyList& list : p.lists) {
      w.I32(list.count.value_or(int32_t(list.keys.size())));
      for (const KxaKey& k : list.keys) KxaKeyWrite(w, k);
    }
  }
}

// The file's bytes: the 2003000 layout below version 2004000, the 2004000
// layout below 2004050, the 2004050 layout (with part names) from there on.
inline Bytes KxaBytes(const KxaFile& f) {
  ByteWriter w;
  w.Chars(f.magic).I32(f.version);
  if (f.version < 2004000) {
    Kxa2003Write(w, f);
  } else {
    Kxa2004Write(w, f, f.version >= 2004050);
  }
  return w.Take();
}

// A figure that uses every section of its version: three textures (centre
// blocks of different lengths), one motion of 60 frames, a chain of three
// parts (the last also keyed in a second list when `motions` is 2) with keys
// that loop, colours that swing and textures that change.
inline KxaFile KxaSample(int32_t version, int motions = 1) {
  KxaFile f;
  f.version = version;
  if (version < 2004000) {
    f.names_2003 = {"body.bmp", "arm.bmp"};
    f.frames_2003 = 40;
    f.keys_2003 = {{0, 1}, {20, 2}, {30, 0}};
    return f;
  }
  f.textures = {{"body.png", 32, 16}, {"arm.png", 8, 4}, {"h.png", 2, 3}};
  f.motions.push_back({1, "idle", 60});
  for (int m = 1; m < motions; ++m) f.motions.push_back({1, "wave", 30});
  const char* names[] = {"親", "子", "孫"};
  for (int p = 0; p < 3; ++p) {
    KxaPart part;
    part.name = names[p];
    part.parent = p;  // 1 <- 2 <- 3
    for (int m = 0; m < motions; ++m) {
      KxaKeyList list;
      list.keys.push_back({0, 1, 10.0f * float(p), 0, 0, 1, 1, p % 3, 255, 128, 0, 255});
      list.keys.push_back({20, 1, 30, 5, 90, 1.5f, 0.5f, (p + 1) % 3, 0, 255, 64, 200});
      list.keys.push_back({45, p == 1 ? 0 : 1, -8, 12, -45, 1, 2, p % 3, 128, 0, 255, 255});
      part.lists.push_back(list);
    }
    f.parts.push_back(part);
  }
  return f;
}

}  // namespace kxtest
