// Writers of small image files for the tests, the benchmark and the fuzz
// seeds: KXI, PSD (raw or PackBits, any header field overridable, so lying and
// refused headers are easy to make) and 24-bit BMP. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kxtest {

using Bytes = std::vector<uint8_t>;

inline void PutLE32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void PutLE16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void PutBE32(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void PutBE16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}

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
  Bytes b;
  PutLE32(b, 0x12345678);
  PutLE32(b, 0);
  PutLE32(b, uint32_t(w));
  PutLE32(b, uint32_t(h));
  return b;
}
inline Bytes KxiFile(int32_t w, int32_t h, const std::vector<uint32_t>& argb) {
  Bytes b = KxiHeader(w, h);
  for (uint32_t v : argb) PutLE32(b, v);
  return b;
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
  Bytes b;
  PutBE32(b, s.signature);
  PutBE16(b, s.version);
  b.insert(b.end(), 6, 0);
  PutBE16(b, s.channels);
  PutBE32(b, s.height);
  PutBE32(b, s.width);
  PutBE16(b, s.depth);
  PutBE16(b, s.mode);
  for (const Bytes* section : {&s.color_mode_data, &s.resources, &s.layers}) {
    PutBE32(b, uint32_t(section->size()));
    b.insert(b.end(), section->begin(), section->end());
  }
  PutBE16(b, s.compression);
  return b;
}

// A whole file; `planes` holds one width x height plane per channel
// (compression 0: raw; 1: PackBits row by row with the row byte-count table).
inline Bytes PsdFile(const PsdSpec& s, const std::vector<Bytes>& planes) {
  Bytes b = PsdHeader(s);
  if (s.compression == 0) {
    for (const Bytes& p : planes) b.insert(b.end(), p.begin(), p.end());
    return b;
  }
  std::vector<Bytes> rows;
  for (const Bytes& p : planes)
    for (uint32_t y = 0; y < s.height; ++y) rows.push_back(PackBits(p.data() + size_t(y) * s.width, s.width));
  for (const Bytes& r : rows) PutBE16(b, uint16_t(r.size()));
  for (const Bytes& r : rows) b.insert(b.end(), r.begin(), r.end());
  return b;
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
  Bytes b;
  b.push_back('B');
  b.push_back('M');
  PutLE32(b, 54 + data);
  PutLE32(b, 0);
  PutLE32(b, 54);
  PutLE32(b, 40);
  PutLE32(b, uint32_t(w));
  PutLE32(b, uint32_t(h));
  PutLE16(b, 1);
  PutLE16(b, 24);
  PutLE32(b, 0);
  PutLE32(b, data);
  PutLE32(b, 2835);
  PutLE32(b, 2835);
  PutLE32(b, 0);
  PutLE32(b, 0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      uint32_t v = argb[size_t(y) * w + x];
      b.push_back(uint8_t(v));
      b.push_back(uint8_t(v >> 8));
      b.push_back(uint8_t(v >> 16));
    }
    b.insert(b.end(), stride - uint32_t(w) * 3, 0);
  }
  return b;
}

}  // namespace kxtest
