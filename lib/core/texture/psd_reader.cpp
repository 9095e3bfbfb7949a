/*
 * Reads a narrow subset of PSD files into four separate planes and turns them into BGRA texture
 * rows. PsdParse checks the fixed header and skips the three length-prefixed sections. It then
 * checks that enough bytes remain for the chosen compression before allocating. Finally it fills
 * up to four planes, either raw or through PackBitsDecode. PsdRow interleaves one row of the
 * planes, taking alpha from the colour when the image has exactly three channels.
 */
#include "core/texture/psd_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/base/byte_reader.h"

namespace KXL {
namespace {

constexpr uint32_t kSignature = 0x38425053;  // "8BPS"

// One channel of PackBits data, `count` samples, into `plane`.
bool PackBitsDecode(ByteReader& in, uint8_t* plane, size_t count) {
  size_t done = 0;
  while (done < count) {
    uint8_t control = 0;
    if (!in.U8(&control)) return false;
    if (control < 128) {
      // Control 0..127 copies control + 1 literal bytes. Bytes past the plane's end are still
      // consumed from the stream but not stored.
      const size_t n = size_t(control) + 1;
      const uint8_t* literal = in.Take(n);
      if (!literal) return false;
      const size_t keep = std::min(n, count - done);
      std::memcpy(plane + done, literal, keep);
      done += keep;
    } else if (control > 128) {
      uint8_t value = 0;
      if (!in.U8(&value)) return false;
      // Control 129..255 repeats the next byte 257 - control times: 255 gives 2 and 129 gives 128.
      const size_t keep = std::min(size_t(257 - control), count - done);
      std::memset(plane + done, value, keep);
      done += keep;
    }
    // 128 is a no-op.
  }
  return true;
}

}  // namespace

ImageParse PsdParse(const void* data, size_t size, PsdImage* out) {
  *out = PsdImage{};
  ByteReader in(data, size);
  uint32_t signature = 0, height = 0, width = 0;
  uint16_t version = 0, channels = 0, depth = 0, mode = 0;
  in.U32BE(&signature);
  in.U16BE(&version);
  // Six reserved header bytes.
  in.Skip(6);
  in.U16BE(&channels);
  in.U32BE(&height);
  in.U32BE(&width);
  in.U16BE(&depth);
  in.U16BE(&mode);
  if (!in.Ok()) return ImageParse::TooShort;
  if (signature != kSignature) return ImageParse::Signature;
  if (version != 1) return ImageParse::Version;
  if (channels > 16) return ImageParse::Channels;
  if (depth != 8) return ImageParse::Depth;
  if (mode != 3) return ImageParse::Mode;
  // Colour-mode data, image resources, layer and mask information.
  for (int section = 0; section < 3; ++section) {
    uint32_t length = 0;
    // A section length reaching past the end makes Skip fail, so the file counts as Truncated.
    if (!in.U32BE(&length) || !in.Skip(length)) return ImageParse::Truncated;
  }
  uint16_t compression = 0;
  if (!in.U16BE(&compression)) return ImageParse::Truncated;
  if (compression > 1) return ImageParse::Compression;
  if (!ImageSizeValid(width, height)) return ImageParse::Size;

  const size_t pixels = size_t(width) * size_t(height);
  // Channels past the fourth are never decoded. With fewer than four channels, the planes not read
  // keep their zeros, and a file of 0 channels decodes none.
  const size_t planes_read = std::min<size_t>(channels, 4);
  if (compression == 0) {
    if (in.Remaining() < pixels * planes_read) return ImageParse::Truncated;
  } else {
    // The row byte counts (not needed: each channel is one stream), then at
    // least two bytes for every 128 samples of each channel read.
    if (!in.Skip(size_t(2) * height * channels)) return ImageParse::Truncated;
    // This is only a lower bound, since each PackBits run of at most 128 samples takes at least
    // two bytes; the decode still checks every read. Example: 300 pixels and 3 planes need at
    // least 3 x 3 x 2 = 18 bytes.
    if (in.Remaining() / 2 < planes_read * ((pixels + 127) / 128)) return ImageParse::Truncated;
  }

  PsdImage image;
  image.Width = int32_t(width);
  image.Height = int32_t(height);
  image.Channels = channels;
  try {
    image.Samples.assign(pixels * 4, 0);
  } catch (const std::bad_alloc&) {
    return ImageParse::NoMemory;
  }
  for (size_t c = 0; c < planes_read; ++c) {
    uint8_t* plane = image.Samples.data() + c * pixels;
    if (compression == 0) {
      in.Bytes(plane, pixels);  // present: checked above
    } else if (!PackBitsDecode(in, plane, pixels)) {
      return ImageParse::Truncated;
    }
  }
  *out = std::move(image);
  return ImageParse::Ok;
}

void PsdRow(const PsdImage& image, int32_t y, uint8_t* out) {
  const size_t offset = size_t(y) * size_t(image.Width);
  const uint8_t* r = image.Plane(0) + offset;
  const uint8_t* g = image.Plane(1) + offset;
  const uint8_t* b = image.Plane(2) + offset;
  const uint8_t* a = image.Plane(3) + offset;
  const bool key_black = image.Channels == 3;
  for (int32_t x = 0; x < image.Width; ++x, out += 4) {
    out[0] = b[x];
    out[1] = g[x];
    out[2] = r[x];
    // Pure black (0, 0, 0) becomes transparent. The fourth plane still exists, zero-filled, but it
    // is not read for three-channel images.
    out[3] = key_black ? ((r[x] | g[x] | b[x]) ? 255 : 0) : a[x];
  }
}

}  // namespace KXL
