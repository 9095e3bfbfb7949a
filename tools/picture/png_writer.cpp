/*
 * Encodes 32-bit pixels as an 8-bit RGB PNG. Each row is unpacked to RGB bytes, then RowAppend
 * tries all five filter types against the previous row and keeps the one with the smallest signed
 * sum, prefixed by its filter byte. The whole filtered stream is deflated in a single compress2
 * call, and Chunk wraps the IHDR, IDAT and IEND chunks, each with a length and a CRC.
 */
#include "picture/png_writer.h"

#include <zlib.h>

#include <cstdlib>

namespace kxpicture {
namespace {

// Writes big-endian, as PNG requires for lengths, CRCs and dimensions.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(std::vector<uint8_t>* out, const char type[4], const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  // The CRC covers the type and data but not the length, so it starts after the length bytes.
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out->data() + start, static_cast<uInt>(out->size() - start));
  Put32(out, static_cast<uint32_t>(crc));
}

// Takes whichever of left, up and up-left lies closest to a+b-c, with ties going to a, then b. For
// example, a=10, b=20, c=15 gives p=15 and distances 5, 5, 0, so it returns 15.
uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Row `row` (RGB bytes) filtered by `filter` against the row above `up`
// (zeros for the first row).
std::vector<uint8_t> Filtered(int filter, const std::vector<uint8_t>& row, const std::vector<uint8_t>& up) {
  std::vector<uint8_t> out(row.size());
  for (size_t i = 0; i < row.size(); ++i) {
    // The offset 3 is one pixel, so a and c are the same channel of the pixel to the left; they
    // read 0 past the left edge.
    const int a = i >= 3 ? row[i - 3] : 0, b = up[i], c = i >= 3 ? up[i - 3] : 0;
    int predicted = 0;
    switch (filter) {
      case 1: predicted = a; break;
      case 2: predicted = b; break;
      case 3: predicted = (a + b) / 2; break;
      case 4: predicted = Paeth(a, b, c); break;
      default: break;
    }
    // The difference wraps modulo 256: 5 minus a prediction of 10 stores 251.
    out[i] = static_cast<uint8_t>(row[i] - predicted);
  }
  return out;
}

// The usual choice: the filter whose bytes, read as signed, sum smallest.
void RowAppend(std::vector<uint8_t>* raw, const std::vector<uint8_t>& row, const std::vector<uint8_t>& up) {
  int best_filter = 0;
  std::vector<uint8_t> best;
  unsigned long best_sum = ~0ul;
  for (int filter = 0; filter <= 4; ++filter) {
    std::vector<uint8_t> f = Filtered(filter, row, up);
    unsigned long sum = 0;
    // Bytes of 128 and above count as negative with magnitude 256-v, so 251 adds 5. The strict <
    // below keeps the lower filter number on ties.
    for (uint8_t v : f) sum += v < 128 ? v : 256 - v;
    if (sum < best_sum) {
      best_sum = sum;
      best_filter = filter;
      best.swap(f);
    }
  }
  raw->push_back(static_cast<uint8_t>(best_filter));
  raw->insert(raw->end(), best.begin(), best.end());
}

}  // namespace

std::vector<uint8_t> PngEncode(uint32_t width, uint32_t height, const uint32_t* pixels) {
  // Each row's bytes and the whole must fit zlib's counts.
  if (width == 0 || height == 0 || width > 0x1000000u / height) return {};
  std::vector<uint8_t> raw;
  raw.reserve((size_t(width) * 3 + 1) * height);
  std::vector<uint8_t> up(size_t(width) * 3, 0), row(size_t(width) * 3);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y) * width + x];
      row[size_t(x) * 3] = static_cast<uint8_t>(p >> 16);
      row[size_t(x) * 3 + 1] = static_cast<uint8_t>(p >> 8);
      row[size_t(x) * 3 + 2] = static_cast<uint8_t>(p);
    }
    RowAppend(&raw, row, up);
    // The row just written becomes `up`; the old buffer is fully overwritten on the next pass.
    up.swap(row);
  }
  // compressBound gives compress2 room for its worst case; packed_size then receives the actual
  // length.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
  packed.resize(packed_size);

  std::vector<uint8_t> header;
  Put32(&header, width);
  Put32(&header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Chunk(&out, "IHDR", header);
  Chunk(&out, "IDAT", packed);
  Chunk(&out, "IEND", {});
  return out;
}

}  // namespace kxpicture
