/*
 * Builds a two-image Windows icon file in memory and writes it to disk. IconWrite asks IconImage
 * for a 32x32 image and then a 16x16 one, each coloured pixel by pixel by IconPixel. It then
 * writes the 6-byte icon header, one 16-byte directory entry per image, and the images back to
 * back.
 */
#include "icon.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "support/byte_writer.h"

namespace {

using kxtest::ByteWriter;
using kxtest::FileWrite;

// A dark-blue rounded tile with a light diagonal stripe.
uint32_t IconPixel(int x, int y, int size) {
  const float s = static_cast<float>(size);
  // Maps pixel centres onto -1..1. At size 32, pixel 0 gives (0.5 / 32) * 2 - 1 = -0.96875.
  const float cx = (x + 0.5f) / s * 2 - 1, cy = (y + 0.5f) / s * 2 - 1;
  const float corner = std::fmax(std::fabs(cx), std::fabs(cy));
  // A pixel is cut away only when it lies beyond 0.7 on both axes, beyond 0.94 on one of them, and
  // outside the 0.24 circle around (±0.7, ±0.7). This rounds the tile's four corners.
  if (corner > 0.94f && std::hypot(std::fabs(cx) - 0.7f, std::fabs(cy) - 0.7f) > 0.24f &&
      std::fabs(cx) > 0.7f && std::fabs(cy) > 0.7f)
    return 0;  // transparent corner
  const bool stripe = std::fabs(cx + cy) < 0.35f;
  const uint8_t r = stripe ? 0xf0 : 0x20, g = stripe ? 0xc8 : 0x30, b = stripe ? 0x40 : 0x80;
  return 0xff000000u | (r << 16) | (g << 8) | b;
}

// One icon image: BITMAPINFOHEADER, bottom-up BGRA rows, then the AND mask.
std::vector<uint8_t> IconImage(int size) {
  ByteWriter out;
  out.U32(40).I32(size).I32(size * 2);  // colour and mask together
  // One plane at 32 bits per pixel, followed by the header's six remaining 4-byte fields, all
  // zero.
  out.U16(1).U16(32).Fill(6 * 4);
  for (int y = size - 1; y >= 0; --y)
    for (int x = 0; x < size; ++x) out.U32(IconPixel(x, y, size));
  // Mask rows hold one bit per pixel, padded to whole 4-byte words. Both 16 and 32 pixels give 4
  // bytes.
  const int mask_stride = ((size + 31) / 32) * 4;
  for (int y = size - 1; y >= 0; --y) {
    std::vector<uint8_t> row(mask_stride, 0);
    for (int x = 0; x < size; ++x)
      if ((IconPixel(x, y, size) >> 24) == 0) row[x / 8] |= 0x80 >> (x % 8);
    out.Raw(row);
  }
  return out.Take();
}

}  // namespace

bool IconWrite(const char* path) {
  const int sizes[] = {32, 16};
  std::vector<std::vector<uint8_t>> images;
  for (int s : sizes) images.push_back(IconImage(s));

  ByteWriter file;
  file.U16(0).U16(1).U16(2);  // an icon of two images
  // The first image starts after the 6-byte header and two 16-byte entries, at byte 38.
  uint32_t offset = 6 + 16 * 2;
  for (size_t i = 0; i < images.size(); ++i) {
    file.U8(uint32_t(sizes[i])).U8(uint32_t(sizes[i])).U8(0).U8(0);
    file.U16(1).U16(32).U32(static_cast<uint32_t>(images[i].size())).U32(offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& image : images) file.Raw(image);

  return FileWrite(path, file.Data());
}
