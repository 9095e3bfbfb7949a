// The library's raw image format KXI: a 16-byte little-endian header (two
// unused int32, width, height) followed by width x height pixels, row by row
// from the top, 4 bytes each in the order blue, green, red, alpha.
// Platform-free: parses bytes the caller has read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/texture/image_common.h"

namespace KXL {

struct KxiImage {
  int32_t Width = 0;
  int32_t Height = 0;
  // The pixels inside the parsed buffer, which must outlive the image:
  // PixelBytes of them (at most Width x Height x 4); a file that ends early
  // holds fewer, and every byte it lacks reads as zero.
  const uint8_t* Pixels = nullptr;
  size_t PixelBytes = 0;
};

// Ok for a whole header whose size is within the limits of image_common.h;
// pixel data that ends early still gives the whole image (the missing bytes
// zero), and bytes after the pixels are ignored. Nothing is allocated. On
// failure `out` is left empty.
ImageParse KxiParse(const void* data, size_t size, KxiImage* out);

// Nearest-pixel stretch of a `source`-sized side over `target` texels, in
// floats: index i takes source pixel truncate((source / target) x i), kept
// inside the source.
int32_t KxiSourceIndex(int32_t source, int32_t target, int32_t i);

// Texture rows from a KXI image stretched over a target of any size.
class KxiStretch {
 public:
  KxiStretch(const KxiImage& image, int32_t target_width, int32_t target_height);
  // Writes target_width texels (4 bytes each, copied as stored; zero for
  // pixel bytes the file lacks) of row y.
  void Row(int32_t y, uint8_t* out) const;

 private:
  const KxiImage& image_;
  int32_t target_height_;
  std::vector<int32_t> columns_;  // source column of each target column
};

}  // namespace KXL
