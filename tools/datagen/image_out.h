#pragma once

// Image files of the generator: pictures given as a colour per pixel.

#include <cstdint>
#include <functional>

namespace datagen {

// 0xRRGGBB (or 0xAARRGGBB) of pixel (x, y), y downward.
using PixelFn = std::function<uint32_t(uint32_t x, uint32_t y)>;

// A bottom-up 24-bit BMP.
bool Bmp24Write(const char* path, uint32_t width, uint32_t height, const PixelFn& pixel);
// A JPEG encoded by D3DX (which needs a Direct3D device, so a display).
bool JpegWrite(const char* path, uint32_t width, uint32_t height, const PixelFn& pixel);
// A PNG with an alpha channel (pixels 0xAARRGGBB), encoded by D3DX.
bool PngAlphaWrite(const char* path, uint32_t width, uint32_t height, const PixelFn& pixel);

}  // namespace datagen
