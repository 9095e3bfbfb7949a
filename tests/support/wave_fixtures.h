// Writes RIFF/WAVE test files from a list of chunks, so each test can build
// exactly the file it needs (odd chunks, lying sizes, missing chunks).
// Platform-free.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kxtest {

using Bytes = std::vector<uint8_t>;

inline void PutU16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void PutU32(Bytes& b, uint32_t v) {
  PutU16(b, v & 0xFFFF);
  PutU16(b, v >> 16);
}

struct WaveChunk {
  std::string id;             // 4 characters
  Bytes body;
  bool pad = true;            // add the RIFF pad byte after an odd body
  int64_t declared_size = -1;  // size written in the header; -1: the body's
};

// The 16-byte PCM format block (extra > 0 appends a cbSize field and that
// many more bytes, as WAVEFORMATEX-style writers do).
inline Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                     int extra = -1) {
  Bytes b;
  uint16_t align = uint16_t(channels * bits / 8);
  PutU16(b, tag);
  PutU16(b, channels);
  PutU32(b, rate);
  PutU32(b, rate * align);
  PutU16(b, align);
  PutU16(b, bits);
  if (extra >= 0) {
    PutU16(b, uint32_t(extra));
    b.insert(b.end(), size_t(extra), 0xEE);
  }
  return b;
}

inline WaveChunk FmtChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  return {"fmt ", FmtBody(tag, channels, rate, bits)};
}

// "RIFF" size "WAVE" followed by the chunks in order.
inline Bytes WaveBytes(const std::vector<WaveChunk>& chunks) {
  Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const WaveChunk& c : chunks) {
    b.insert(b.end(), c.id.begin(), c.id.end());
    PutU32(b, c.declared_size >= 0 ? uint32_t(c.declared_size) : uint32_t(c.body.size()));
    b.insert(b.end(), c.body.begin(), c.body.end());
    if (c.pad && (c.body.size() & 1)) b.push_back(0);
  }
  uint32_t riff = uint32_t(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(riff >> (8 * i));
  return b;
}

// `count` samples of a 16-bit square wave, interleaved over `channels`.
inline Bytes SquareSamples16(uint32_t count, uint16_t channels) {
  Bytes b;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t v = (i / 50) % 2 ? 0x2000 : 0xE000;
    for (uint16_t c = 0; c < channels; ++c) PutU16(b, v);
  }
  return b;
}

// A plain 16-bit PCM file of `seconds` at `rate`.
inline Bytes PcmWave(double seconds, uint32_t rate = 22050, uint16_t channels = 1) {
  return WaveBytes({FmtChunk(1, channels, rate, 16),
                    {"data", SquareSamples16(uint32_t(seconds * rate), channels)}});
}

inline bool WriteBytes(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace kxtest
