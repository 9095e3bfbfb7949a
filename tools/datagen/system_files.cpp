#include "system_files.h"

#include <cmath>
#include <cstdint>

#include "image_out.h"

namespace {

// Grey level of ramp row y of 64: lit, half-lit, shadow.
uint8_t ToonLevel(int y) {
  if (y < 22) return 0xff;
  if (y < 43) return 0xa0;
  return 0x60;
}

}  // namespace

bool TexNullWrite(const char* path) {
  return datagen::Bmp24Write(path, 32, 32, [](uint32_t, uint32_t) { return 0xffffffu; });
}

bool ToonRampWrite(const char* path) {
  return datagen::JpegWrite(path, 64, 64, [](uint32_t, uint32_t y) {
    const uint32_t g = ToonLevel(static_cast<int>(y));
    return (g << 16) | (g << 8) | g;
  });
}

bool BlobShadowWrite(const char* path) {
  return datagen::PngAlphaWrite(path, 64, 64, [](uint32_t x, uint32_t y) {
    const float dx = (float(x) + 0.5f - 32.0f) / 32.0f, dy = (float(y) + 0.5f - 32.0f) / 32.0f;
    const float d = std::sqrt(dx * dx + dy * dy);
    const float fade = d < 0.6f ? 1.0f : d < 1.0f ? (1.0f - d) / 0.4f : 0.0f;
    // Black with alpha below 255 is never the colour key (opaque black).
    return uint32_t(float(kBlobShadowAlpha) * fade) << 24;
  });
}
