/*
 * Parses the KXI header in place over caller-owned bytes and stretches its pixels onto texture
 * rows by nearest pixel. KxiParse only records the size and a pointer into the buffer. KxiStretch
 * works out the source column of each target column once. Row then maps a target row to a source
 * row and copies texels, filling zeros where the file ends early.
 */
#include "core/texture/kxi_reader.h"

#include <algorithm>
#include <cstring>

#include "core/base/byte_reader.h"

namespace KXL {

ImageParse KxiParse(const void* data, size_t size, KxiImage* out) {
  *out = KxiImage{};
  ByteReader in(data, size);
  int32_t unused0 = 0, unused1 = 0, width = 0, height = 0;
  in.I32(&unused0);
  in.I32(&unused1);
  in.I32(&width);
  in.I32(&height);
  if (!in.Ok()) return ImageParse::TooShort;
  if (!ImageSizeValid(width, height)) return ImageParse::Size;
  // Stored files may end inside their pixels: they load with the rest zero.
  const size_t whole = size_t(width) * size_t(height) * 4;
  out->Width = width;
  out->Height = height;
  out->Pixels = in.Here();
  out->PixelBytes = std::min(in.Remaining(), whole);
  return ImageParse::Ok;
}

namespace {

// The 4 bytes of pixel `index`, zero where the file ends first.
void PixelCopy(const KxiImage& image, size_t index, uint8_t* out) {
  const size_t at = index * 4;
  // Example: with PixelBytes 10 and index 2, at is 8 and have is 2, so two bytes are copied and
  // the last two are zeroed.
  const size_t have = at < image.PixelBytes ? std::min<size_t>(4, image.PixelBytes - at) : 0;
  if (have) std::memcpy(out, image.Pixels + at, have);
  std::memset(out + have, 0, 4 - have);
}

}  // namespace

int32_t KxiSourceIndex(int32_t source, int32_t target, int32_t i) {
  if (source <= 0 || target <= 0) return 0;
  const float ratio = float(source) / float(target);
  float f = ratio * float(i);
  // The negated test also catches NaN and a negative i.
  if (!(f >= 0.0f)) return 0;
  // Example: source 4, target 8 and i 7 give 3.5, which is clamped to 3.
  if (f >= float(source - 1)) return source - 1;
  return int32_t(f);
}

KxiStretch::KxiStretch(const KxiImage& image, int32_t target_width, int32_t target_height)
    : image_(image), target_height_(target_height) {
  columns_.resize(target_width > 0 ? size_t(target_width) : 0);
  for (size_t x = 0; x < columns_.size(); ++x)
    columns_[x] = KxiSourceIndex(image.Width, target_width, int32_t(x));
}

void KxiStretch::Row(int32_t y, uint8_t* out) const {
  if (!image_.Pixels) {
    std::memset(out, 0, columns_.size() * 4);
    return;
  }
  const int32_t sy = KxiSourceIndex(image_.Height, target_height_, y);
  const size_t first = size_t(sy) * size_t(image_.Width);
  // A row wholly present takes the faster copies below; a row the data stops inside goes pixel by
  // pixel through PixelCopy.
  if ((first + size_t(image_.Width)) * 4 > image_.PixelBytes) {
    // The file ends before this row does.
    for (size_t x = 0; x < columns_.size(); ++x) PixelCopy(image_, first + size_t(columns_[x]), out + x * 4);
    return;
  }
  const uint8_t* row = image_.Pixels + first * 4;
  if (columns_.size() == size_t(image_.Width) && image_.Width > 0) {
    std::memcpy(out, row, columns_.size() * 4);  // same width: a straight copy
    return;
  }
  for (size_t x = 0; x < columns_.size(); ++x) std::memcpy(out + x * 4, row + size_t(columns_[x]) * 4, 4);
}

}  // namespace KXL
