// Writers of small image files for the tests, the benchmark and the fuzz
// seeds: KXI, PSD (raw or PackBits, any header field overridable, so lying and
// refused headers are easy to make), 24-bit BMP and 24-bit TGA.
// Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/byte_writer.h"

namespace kxtest {

// A deterministic ARGB picture: colour gradients, every seventh pixel pure
// black, alpha varying (or 255 everywhere when `opaque`).
inline std::vector<uint32_t> TestPicture(int w, int h, bool opaque = false) {
  std::vector<uint32_t> p(size_t(w) * size_t(h));
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      uint32_t r = uint32_t(x * 255 / (w > 1 ? w - 1 : 1));
      uint32_t g = uint32_t(y * 255 / (h > 1 ? h - 1 : 1));
      uint32_t b = (seed >> 16) & 0xFF;
      uint32_t a = opaque ? 255u : ((seed >> 8) & 0xFF);
      if ((x + y * w) % 7 == 3) r = g = b = 0;
      p[size_t(y) * w + x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  return p;
}

// KXI: two unused int32, width, height, then the pixels (B, G, R, A bytes).
inline Bytes KxiHeader(int32_t w, int32_t h) {
  return ByteWriter().U32(0x12345678).U32(0).I32(w).I32(h).Take();
}
inline Bytes KxiFile(int32_t w, int32_t h, const std::vector<uint32_t>& argb) {
  ByteWriter b(KxiHeader(w, h));
  for (uint32_t v : argb) b.U32(v);
  return b.Take();
}

// PackBits of one row, the usual encoder (runs of 3 or more are repeated).
inline Bytes PackBits(const uint8_t* data, size_t n) {
  Bytes out;
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 3) {
      out.push_back(uint8_t(257 - run));
      out.push_back(data[i]);
      i += run;
      continue;
    }
    size_t start = i, len = 0;
    while (i < n && len < 128) {
      if (i + 2 < n && data[i] == data[i + 1] && data[i] == data[i + 2]) break;
      ++i;
      ++len;
    }
    out.push_back(uint8_t(len - 1));
    out.insert(out.end(), data + start, data + start + len);
  }
  return out;
}

struct PsdSpec {
  uint32_t signature = 0x38425053;  // "8BPS"
  uint16_t version = 1;
  uint16_t channels = 3;
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t depth = 8;
  uint16_t mode = 3;  // RGB
  uint16_t compression = 0;
  Bytes color_mode_data, resources, layers;  // the three skipped sections
};

// The header and sections up to and including the compression word.
inline Bytes PsdHeader(const PsdSpec& s) {
  ByteWriter b;
  b.U32BE(s.signature).U16BE(s.version).Fill(6);
  b.U16BE(s.channels).U32BE(s.height).U32BE(s.width).U16BE(s.depth).U16BE(s.mode);
  for (const Bytes* section : {&s.color_mode_data, &s.resources, &s.layers}) {
    b.U32BE(uint32_t(section->size())).Raw(*section);
  }
  return b.U16BE(s.compression).Take();
}

// A whole file; `planes` holds one width x height plane per channel
// (compression 0: raw; 1: PackBits row by row with the row byte-count table).
inline Bytes PsdFile(const PsdSpec& s, const std::vector<Bytes>& planes) {
  ByteWriter b(PsdHeader(s));
  if (s.compression == 0) {
    for (const Bytes& p : planes) b.Raw(p);
    return b.Take();
  }
  std::vector<Bytes> rows;
  for (const Bytes& p : planes)
    for (uint32_t y = 0; y < s.height; ++y) rows.push_back(PackBits(p.data() + size_t(y) * s.width, s.width));
  for (const Bytes& r : rows) b.U16BE(uint16_t(r.size()));
  for (const Bytes& r : rows) b.Raw(r);
  return b.Take();
}

// Planes R, G, B, A, then zero planes, of an ARGB picture.
inline std::vector<Bytes> PsdPlanes(const std::vector<uint32_t>& argb, int channels) {
  static const int kShift[4] = {16, 8, 0, 24};
  std::vector<Bytes> planes(size_t(channels), Bytes(argb.size(), 0));
  for (int c = 0; c < channels && c < 4; ++c)
    for (size_t i = 0; i < argb.size(); ++i) planes[c][i] = uint8_t(argb[i] >> kShift[c]);
  return planes;
}

// 24-bit bottom-up BMP of the picture's colours (alpha dropped).
inline Bytes BmpFile24(int w, int h, const std::vector<uint32_t>& argb) {
  const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u;
  const uint32_t data = stride * uint32_t(h);
  ByteWriter b;
  b.Chars("BM").U32(54 + data).U32(0).U32(54);
  b.U32(40).I32(w).I32(h).U16(1).U16(24).U32(0).U32(data);
  b.U32(2835).U32(2835).U32(0).U32(0);  // 72 DPI, no palette
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t v = argb[size_t(y) * w + x];
      b.U8(v).U8(v >> 8).U8(v >> 16);
    }
    b.Fill(stride - uint32_t(w) * 3);
  }
  return b.Take();
}

// Uncompressed 24-bit TGA of the picture's colours (alpha dropped), rows
// stored from the top.
inline Bytes TgaFile24(int w, int h, const std::vector<uint32_t>& argb) {
  ByteWriter b;
  b.U8(0).U8(0).U8(2);             // no id, no colour map, true colour
  b.U16(0).U16(0).U8(0);           // colour map spec
  b.U16(0).U16(0).U16(uint16_t(w)).U16(uint16_t(h));
  b.U8(24).U8(0x20);               // bits per pixel; top-left origin
  for (const uint32_t v : argb) b.U8(v).U8(v >> 8).U8(v >> 16);
  return b.Take();
}

}  // namespace kxtest
