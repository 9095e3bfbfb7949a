#include "icon.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "byte_out.h"

namespace {

using datagen::FileWrite;
using datagen::Put16;
using datagen::Put32;

// A dark-blue rounded tile with a light diagonal stripe.
uint32_t IconPixel(int x, int y, int size) {
  const float s = static_cast<float>(size);
  const float cx = (x + 0.5f) / s * 2 - 1, cy = (y + 0.5f) / s * 2 - 1;
  const float corner = std::fmax(std::fabs(cx), std::fabs(cy));
  if (corner > 0.94f && std::hypot(std::fabs(cx) - 0.7f, std::fabs(cy) - 0.7f) > 0.24f &&
      std::fabs(cx) > 0.7f && std::fabs(cy) > 0.7f)
    return 0;  // transparent corner
  const bool stripe = std::fabs(cx + cy) < 0.35f;
  const uint8_t r = stripe ? 0xf0 : 0x20, g = stripe ? 0xc8 : 0x30, b = stripe ? 0x40 : 0x80;
  return 0xff000000u | (r << 16) | (g << 8) | b;
}

// One icon image: BITMAPINFOHEADER, bottom-up BGRA rows, then the AND mask.
std::vector<uint8_t> IconImage(int size) {
  std::vector<uint8_t> out;
  Put32(out, 40);
  Put32(out, size);
  Put32(out, size * 2);  // colour and mask together
  Put16(out, 1);
  Put16(out, 32);
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  for (int y = size - 1; y >= 0; --y)
    for (int x = 0; x < size; ++x) Put32(out, IconPixel(x, y, size));
  const int mask_stride = ((size + 31) / 32) * 4;
  for (int y = size - 1; y >= 0; --y) {
    std::vector<uint8_t> row(mask_stride, 0);
    for (int x = 0; x < size; ++x)
      if ((IconPixel(x, y, size) >> 24) == 0) row[x / 8] |= 0x80 >> (x % 8);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

bool IconWrite(const char* path) {
  const int sizes[] = {32, 16};
  std::vector<std::vector<uint8_t>> images;
  for (int s : sizes) images.push_back(IconImage(s));

  std::vector<uint8_t> file;
  Put16(file, 0);
  Put16(file, 1);  // icon
  Put16(file, 2);
  uint32_t offset = 6 + 16 * 2;
  for (size_t i = 0; i < images.size(); ++i) {
    file.push_back(static_cast<uint8_t>(sizes[i]));
    file.push_back(static_cast<uint8_t>(sizes[i]));
    file.push_back(0);
    file.push_back(0);
    Put16(file, 1);
    Put16(file, 32);
    Put32(file, static_cast<uint32_t>(images[i].size()));
    Put32(file, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());

  return FileWrite(path, file);
}
