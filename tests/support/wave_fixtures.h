// Writes RIFF/WAVE test files from a list of chunks, so each test can build
// exactly the file it needs (odd chunks, lying sizes, missing chunks).
// Platform-free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_writer.h"

namespace kxtest {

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
  ByteWriter b;
  const uint16_t align = uint16_t(channels * bits / 8);
  b.U16(tag).U16(channels).U32(rate).U32(rate * align).U16(align).U16(bits);
  if (extra >= 0) b.U16(uint32_t(extra)).Fill(size_t(extra), 0xEE);
  return b.Take();
}

inline WaveChunk FmtChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  return {"fmt ", FmtBody(tag, channels, rate, bits)};
}

// "RIFF" size "WAVE" followed by the chunks in order.
inline Bytes WaveBytes(const std::vector<WaveChunk>& chunks) {
  ByteWriter b;
  b.Chars("RIFF").U32(0).Chars("WAVE");
  for (const WaveChunk& c : chunks) {
    b.Chars(c.id).U32(c.declared_size >= 0 ? uint32_t(c.declared_size) : uint32_t(c.body.size()));
    b.Raw(c.body);
    if (c.pad && (c.body.size() & 1)) b.U8(0);
  }
  b.PatchU32(4, uint32_t(b.Size() - 8));
  return b.Take();
}

// `count` samples of a 16-bit square wave, interleaved over `channels`.
inline Bytes SquareSamples16(uint32_t count, uint16_t channels) {
  ByteWriter b;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = (i / 50) % 2 ? 0x2000 : 0xE000;
    for (uint16_t c = 0; c < channels; ++c) b.U16(v);
  }
  return b.Take();
}

// A plain 16-bit PCM file of `seconds` at `rate`.
inline Bytes PcmWave(double seconds, uint32_t rate = 22050, uint16_t channels = 1) {
  return WaveBytes({FmtChunk(1, channels, rate, 16),
                    {"data", SquareSamples16(uint32_t(seconds * rate), channels)}});
}

inline bool WriteBytes(const std::string& path, const Bytes& bytes) { return FileWrite(path.c_str(), bytes); }

}  // namespace kxtest
