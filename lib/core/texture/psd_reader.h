// The subset of Photoshop PSD files the library reads itself: version 1,
// 8 bits per channel, RGB mode, at most 16 channels, raw or PackBits image
// data (big-endian throughout). Platform-free: parses bytes the caller has
// read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/texture/image_common.h"

namespace KXL {

struct PsdImage {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Channels = 0;  // as the file says (0..16); only the first four are read
  // Four planes of Width x Height samples (0 red, 1 green, 2 blue, 3 alpha),
  // row by row; a plane the file does not have stays 0.
  std::vector<uint8_t> Samples;

  const uint8_t* Plane(int c) const { return Samples.data() + size_t(c) * size_t(Width) * size_t(Height); }
};

// Ok for a whole image within the limits of image_common.h. A PackBits run
// that reaches past a plane's end is cut there; the next channel starts at the
// next control byte. A stream that ends before every plane read is full is
// Truncated. Sizes are checked against the bytes present before any buffer is
// made. On failure `out` is left empty.
ImageParse PsdParse(const void* data, size_t size, PsdImage* out);

// Texels of row y (Width x 4 bytes: blue, green, red, alpha). Alpha is the
// fourth plane, except for an image of exactly three channels, whose black
// pixels get alpha 0 and all others 255.
void PsdRow(const PsdImage& image, int32_t y, uint8_t* out);

}  // namespace KXL
