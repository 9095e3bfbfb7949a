// Writes KXE particle-effect files from a plain description, for the tests,
// the fuzz seeds and the data generator. Every version the library reads is
// laid out byte for byte: the 189-byte keys of 2009000 (period and count
// packed into one int32, only accelerations and second jitters), the 469-byte
// keys of 2009100 and the 474-byte keys of 2009110 (model index and draw
// byte, and a model list). Counts and lengths can be overridden; cut files:
// kxtest::Prefix. Platform-free.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/byte_writer.h"
#include "support/file_string.h"

namespace kxtest {

using Float4s = std::array<float, 4>;

// Six float4 per channel, in file order: velocity, velocity jitter,
// acceleration, second jitter, offset, offset jitter.
struct KxeChannel {
  std::array<Float4s, 6> blocks = {};
};

struct KxeKey {
  int32_t frame = 0;
  int32_t value = 0;
  uint8_t on = 1;
  int32_t blend = 0;
  std::array<float, 3> position = {}, vector = {}, rotation = {}, scale = {1, 1, 1};
  Float4s colour = {255, 255, 255, 255};
  int32_t texture = 0;
  int32_t model = 0;
  uint8_t model_draw = 0;
  int16_t period = 1, count = 1;
  std::array<KxeChannel, 4> channels = {};
};

struct KxePart {
  FileString name = "part";
  int32_t type = 0;
  FileString second, third;
  std::vector<KxeKey> keys;
  std::array<float, 3> base = {};
  std::optional<int32_t> key_count;
};

struct KxeFile {
  std::string magic = std::string("KXE\0", 4);  // 4 bytes; the fourth is not checked
  int32_t version = 2009110;
  int32_t frames = 60;
  std::vector<std::pair<FileString, FileString>> textures;  // folder, file
  std::vector<std::pair<FileString, FileString>> models;    // 2009110 only
  std::vector<KxePart> parts;
  std::optional<int32_t> texture_count, model_count, part_count;
};

inline void KxeFloats(ByteWriter& w, const float* v, int n) {
  for (int i = 0; i < n; ++i) w.F32(v[i]);
}

inline void KxeKeyWrite(ByteWriter& w, int32_t version, const KxeKey& k) {
  w.I32(k.frame).I32(k.value).U8(k.on).I32(k.blend);
  for (const auto* v : {&k.position, &k.vector, &k.rotation, &k.scale}) KxeFloats(w, v->data(), 3);
  KxeFloats(w, k.colour.data(), 4);
  w.I32(k.texture);
  if (version == 2009000) {
    w.U32(uint32_t(uint16_t(k.period)) | uint32_t(uint16_t(k.count)) << 16);
    for (int c = 0; c < 4; ++c) {
      const int n = c == 3 ? 4 : 3;
      KxeFloats(w, k.channels[size_t(c)].blocks[2].data(), n);  // acceleration
      KxeFloats(w, k.channels[size_t(c)].blocks[3].data(), n);  // second jitter
    }
    return;
  }
  if (version >= 2009110) w.I32(k.model).U8(k.model_draw);
  w.I16(k.period).I16(k.count);
  for (const KxeChannel& c : k.channels) {
    for (const Float4s& b : c.blocks) KxeFloats(w, b.data(), 4);
  }
}

inline Bytes KxeBytes(const KxeFile& f) {
  ByteWriter w;
  w.Chars(f.magic).I32(f.version).I32(f.frames);
  w.I32(f.texture_count.value_or(int32_t(f.textures.size())));
  for (const auto& t : f.textures) StrWrite(StrWrite(w, t.first), t.second);
  if (f.version >= 2009110) {
    w.I32(f.model_count.value_or(int32_t(f.models.size())));
    for (const auto& m : f.models) StrWrite(StrWrite(w, m.first), m.second);
  }
  w.I32(f.part_count.value_or(int32_t(f.parts.size())));
  for (const KxePart& p : f.parts) {
    StrWrite(w, p.name).I32(p.type);
    StrWrite(StrWrite(w, p.second), p.third);
    w.I32(p.key_count.value_or(int32_t(p.keys.size())));
    for (const KxeKey& k : p.keys) KxeKeyWrite(w, f.version, k);
    KxeFloats(w, p.base.data(), 3);
  }
  return w.Take();
}

// A sprite part fading in over two keys and an emitter that spawns 3
// particles every 4 ticks with gravity and jitter, then stops; for 2009110
// also a model part. Every block of every channel holds its own value, so a
// misplaced field shows.
inline KxeFile KxeSample(int32_t version) {
  KxeFile f;
  f.version = version;
  f.frames = 45;
  f.textures = {{"Effect", "dust.png"}, {"Effect", "spark.png"}};
  KxePart sprite;
  sprite.name = "glow";
  sprite.type = 0;
  sprite.second = "二";
  sprite.third = "three";
  KxeKey a, b;
  a.colour = {255, 255, 255, 0};
  b.frame = 30;
  b.position = {40, -20, 0};
  b.rotation = {0, 0, 90};
  b.scale = {2, 2, 1};
  b.texture = 1;
  b.blend = 1;
  sprite.keys.push_back(a);
  sprite.keys.push_back(b);
  sprite.base = {320, 240, 0};
  f.parts.push_back(sprite);

  KxePart emitter;
  emitter.name = "dust";
  emitter.type = 1;
  KxeKey e;
  e.period = 4;
  e.count = 3;
  e.texture = 0;
  for (int c = 0; c < 4; ++c) {
    for (int blk = 0; blk < 6; ++blk) {
      for (int i = 0; i < 4; ++i) {
        e.channels[size_t(c)].blocks[size_t(blk)][size_t(i)] = float(c * 100 + blk * 10 + i) / 64.0f;
      }
    }
  }
  KxeKey off = e;
  off.frame = 20;
  off.on = 0;
  emitter.keys.push_back(e);
  emitter.keys.push_back(off);
  emitter.base = {100, 50, 0};
  f.parts.push_back(emitter);

  if (version >= 2009110) {
    f.models = {{"Models", "rock.KXP"}};
    KxePart model;
    model.name = "rock";
    model.type = 4;
    KxeKey m;
    m.model = 0;
    m.model_draw = 2;
    model.keys.push_back(m);
    f.parts.push_back(model);
  }
  return f;
}

}  // namespace kxtest
