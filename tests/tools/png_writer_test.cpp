// The pictures' PNG files, read back by a decoder of another make: libpng in
// the native build, D3DX in the Windows build.
#include "picture/png_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#ifdef _WIN32
#include <d3dx9.h>

#include "support/d3d_fixture.h"
#else
#include <png.h>
#endif

namespace {

// Pixels are stored row by row, width times height of them.
struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
};

// The decoded picture; false when the decoder refuses the file.
bool Decode(const std::vector<uint8_t>& png, Image* out) {
#ifdef _WIN32
  // The file's size is read first so that a scratch surface of exactly that size can take it.
  D3DXIMAGE_INFO info;
  if (FAILED(D3DXGetImageInfoFromFileInMemory(png.data(), UINT(png.size()), &info))) return false;
  kxtest::D3DFixture d3d;
  IDirect3DSurface9* surface = nullptr;
  if (!d3d.Ok() || FAILED(d3d.Device()->CreateOffscreenPlainSurface(info.Width, info.Height, D3DFMT_X8R8G8B8,
                                                                    D3DPOOL_SCRATCH, &surface, nullptr)))
    return false;
  // No filter is applied, so each pixel loads unscaled and unchanged.
  bool ok = SUCCEEDED(D3DXLoadSurfaceFromFileInMemory(surface, nullptr, nullptr, png.data(), UINT(png.size()),
                                                      nullptr, D3DX_FILTER_NONE, 0, nullptr));
  D3DLOCKED_RECT locked;
  if (ok && SUCCEEDED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
    out->width = info.Width;
    out->height = info.Height;
    for (UINT y = 0; y < info.Height; ++y) {
      // Rows are stepped by the lock's pitch, which may be wider than four bytes per pixel.
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
      // The X byte of X8R8G8B8 is dropped, so only red, green and blue are compared.
      for (UINT x = 0; x < info.Width; ++x) out->pixels.push_back(row[x] & 0xffffffu);
    }
    surface->UnlockRect();
  } else {
    ok = false;
  }
  surface->Release();
  return ok;
#else
  // The libpng simplified API requires the version to be set before reading begins.
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  image.format = PNG_FORMAT_BGRA;  // each pixel one little-endian 0xAARRGGBB
  std::vector<uint32_t> pixels(size_t(image.width) * image.height);
  // A row stride of 0 asks libpng for tightly packed rows, which match the buffer's width times
  // height.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
  out->width = image.width;
  out->height = image.height;
  // Alpha is cleared so the result matches the Windows path and the 0x00RRGGBB layout.
  for (uint32_t& p : pixels) p &= 0xffffffu;
  out->pixels = pixels;
  return true;
#endif
}

Image Make(uint32_t w, uint32_t h, const std::function<uint32_t(uint32_t, uint32_t)>& pixel) {
  Image image;
  image.width = w;
  image.height = h;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) image.pixels.push_back(pixel(x, y));
  return image;
}

// Noise over gradients and flat stretches: each row suits another filter.
uint32_t Mixed(uint32_t x, uint32_t y) {
  // Only the top 24 bits of this product are returned, so noise pixels never set the top byte.
  uint32_t seed = (x * 7919u + y * 104729u) * 2654435761u;
  if (y % 4 == 0) return 0x204060u;                              // flat
  if (y % 4 == 1) return (x * 3u) << 16 | (x * 5u & 0xffu) << 8;  // ramps
  if (y % 4 == 2) return (y * 9u & 0xffu) << 8 | (x & 0xffu);
  return seed >> 8;                                              // noise
}

TEST(PngWriter, PicturesReadBackExactly) {
  // The sizes cover a single pixel, odd widths, and a width of 257.
  const Image cases[] = {
      Make(1, 1, [](uint32_t, uint32_t) { return 0xc83c5au; }),
      Make(3, 2, [](uint32_t x, uint32_t y) { return 0x010203u * (x + 3 * y + 1); }),
      Make(257, 33, Mixed),
      // The top byte of a pixel (a screen's unused alpha) is not part of it.
      Make(5, 4, [](uint32_t x, uint32_t y) { return 0xff000000u | Mixed(x, y); }),
  };
  for (const Image& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::vector<uint8_t> png = kxpicture::PngEncode(c.width, c.height, c.pixels.data());
    Image back;
    ASSERT_TRUE(Decode(png, &back));
    ASSERT_EQ(back.width, c.width);
    ASSERT_EQ(back.height, c.height);
    // The index maps to x = i % width and y = i / width; for width 257, i = 300 is pixel 43,1.
    for (size_t i = 0; i < c.pixels.size(); ++i)
      ASSERT_EQ(back.pixels[i], c.pixels[i] & 0xffffffu) << "pixel " << i % c.width << "," << i / c.width;
  }
}

TEST(PngWriter, AScreenOfFewColoursIsSmall) {
  const Image screen = Make(1280, 720, [](uint32_t x, uint32_t y) {
    return x > 400 && x < 800 && y > 200 && y < 500 ? 0xc83232u : 0x808080u;
  });
  const std::vector<uint8_t> png = kxpicture::PngEncode(screen.width, screen.height, screen.pixels.data());
  // The raw pixels alone would take 1280 × 720 × 3 = 2,764,800 bytes, so this bound needs real
  // compression of the flat areas.
  EXPECT_LT(png.size(), 8000u);
  Image back;
  ASSERT_TRUE(Decode(png, &back));
  // Both colours have a zero top byte, so the decoded vector can be compared whole.
  EXPECT_EQ(back.pixels, screen.pixels);
}

TEST(PngWriter, AnEmptyPictureHasNoFile) {
  const uint32_t pixel = 0;
  // A zero width or a zero height yields no bytes, even with a valid pixel pointer.
  EXPECT_TRUE(kxpicture::PngEncode(0, 1, &pixel).empty());
  EXPECT_TRUE(kxpicture::PngEncode(1, 0, &pixel).empty());
}

}  // namespace
