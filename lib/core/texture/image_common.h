// What the library's own image readers (KXI, PSD) share: their result codes,
// the size limits that keep a lying header from driving a huge allocation,
// and the texture-size rounding. Platform-free.
#pragma once

#include <cstdint>

namespace KXL {

enum class ImageParse {
  Ok,
  TooShort,      // the file ends inside its header
  Signature,     // not the expected kind of file
  Version,
  Channels,
  Depth,         // bits per channel
  Mode,          // colour mode
  Compression,
  Size,          // width or height zero, negative or beyond the limits below
  Truncated,     // the pixel data ends before the image does
  NoMemory,
};

// Limits of the images the readers accept: no side beyond 8192, the largest
// texture side devices commonly hold, and so at most 8192 x 8192 pixels,
// which bounds every buffer they make (256 MB at 4 bytes a pixel).
constexpr uint32_t kImageMaxSide = 8192;
constexpr uint64_t kImageMaxPixels = uint64_t(kImageMaxSide) * kImageMaxSide;

inline bool ImageSizeValid(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kImageMaxSide && height <= kImageMaxSide &&
         uint64_t(width) * uint64_t(height) <= kImageMaxPixels;
}

// Texture size for a KXI or PSD image side: a size strictly between two
// powers of two from 1 to 512 becomes the upper one (300 -> 512, 129 -> 256);
// powers of two, sizes above 512 and sizes below 1 stay as they are.
inline int32_t TextureSizeRound(int32_t size) {
  if (size <= 1 || size >= 512) return size;
  int32_t p = 1;
  while (p < size) p <<= 1;
  return p;
}

}  // namespace KXL
