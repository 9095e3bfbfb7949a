// The texture loader: the library's KXI and PSD readers and the utility
// library's loader behind one call, on a device of the test's own.
#include "core/texture/texture_loader.h"

#include <d3dx9.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/texture/texture_fixture.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "support/image_fixtures.h"
#include "support/log_capture.h"
#include "support/texels.h"

namespace {

using KXL::KX;
using KXL::Scene;
using kxtest::Bytes;
using kxtest::kDir;
using kxtest::ErrorLine;
using kxtest::FileWrite;
using kxtest::Path;
using kxtest::Texels;
using kxtest::D3dxPointStretch;
using TextureLoaderTest = kxtest::TextureTest;


// KXI sides are stretched onto the texture: 300 x 200 becomes 512 x 256, 3 rows become 4, and the
// 600-pixel width is kept as it is.
TEST_F(TextureLoaderTest, KxiIsStretchedOverTheRoundedSizeLikeD3dxPointFilter) {
  struct Case {
    const char* file;
    int w, h;
    UINT W, H;
  };
  const Case cases[] = {
      {"pic300x200.kxi", 300, 200, 512, 256},
      {"PIC64.KXI", 64, 64, 64, 64},  // capitals: the same reader; copied texel for texel
      {"wide.Kxi", 600, 3, 600, 4},   // above 512: unchanged
  };
  for (const Case& c : cases) {
    const auto picture = kxtest::TestPicture(c.w, c.h);
    ASSERT_TRUE(kxtest::FileWrite(Path(c.file), kxtest::KxiFile(c.w, c.h, picture)));
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info;
    // The info is filled with garbage first, so any field the loader fails to write would show up
    // in the checks below.
    std::memset(&info, 0xCD, sizeof info);
    KXL::TextureLoad(texture, Path(c.file).c_str(), &info);
    ASSERT_NE(texture, nullptr) << c.file;
    // info reports the file's size, not the texture's.
    EXPECT_EQ(info.Width, UINT(c.w)) << c.file;
    EXPECT_EQ(info.Height, UINT(c.h)) << c.file;
    EXPECT_EQ(info.Format, D3DFMT_UNKNOWN) << c.file;
    EXPECT_EQ(info.MipLevels, 0u) << c.file;
    // A single level with no mip chain; the BMP path builds one.
    EXPECT_EQ(texture->GetLevelCount(), 1u) << c.file;
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8) << c.file;
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED) << c.file;
    UINT W = 0, H = 0;
    const auto texels = Texels(texture, &W, &H);
    EXPECT_EQ(W, c.W) << c.file;
    EXPECT_EQ(H, c.H) << c.file;
    // The reference is D3DX's point filter over the same picture at the texture's size.
    const auto expected = D3dxPointStretch(picture, c.w, c.h, W, H);
    ASSERT_EQ(expected.size(), texels.size()) << c.file;
    size_t differ = 0;
    // Mismatches are counted, so that a failure gives one message rather than one per texel.
    for (size_t i = 0; i < texels.size(); ++i) differ += texels[i] != expected[i];
    EXPECT_EQ(differ, 0u) << c.file;
    // With no stretch, as for 64 x 64, the texels must equal the picture exactly.
    if (c.W == UINT(c.w) && c.H == UINT(c.h)) {
      EXPECT_EQ(texels, picture) << c.file;
    }
    texture->Release();
  }
}

TEST_F(TextureLoaderTest, UnreadableKxiFiles) {
  ASSERT_TRUE(kxtest::FileWrite(Path("zero.kxi"), kxtest::KxiHeader(0, 8)));
  // 15 bytes is one byte short of the 16-byte KXI header.
  ASSERT_TRUE(kxtest::FileWrite(Path("stub.kxi"), Bytes(15, 0)));
  struct Case {
    const char* file;
    bool logged;
  };
  // A missing KXI is passed over without a log line; one that opens but
  // cannot be read is reported.
  const Case cases[] = {{"missing.kxi", false}, {"zero.kxi", true}, {"stub.kxi", true}};
  for (const Case& c : cases) {
    kxtest::Capture capture;
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info;
    KXL::TextureLoad(texture, Path(c.file).c_str(), &info);
    EXPECT_EQ(texture, nullptr) << c.file;
    // A file that exists but can't be read gives exactly one error line; a missing file gives
    // none.
    const std::vector<std::string> expected =
        c.logged ? std::vector<std::string>{ErrorLine(Path(c.file))} : std::vector<std::string>{};
    EXPECT_EQ(capture.Lines(), expected) << c.file;
  }
}

// A KXI file that ends inside its pixels loads, silently, with the pixels it
// lacks zero (transparent black).
TEST_F(TextureLoaderTest, TruncatedKxiLoadsWithTheMissingPixelsZero) {
  const auto picture = kxtest::TestPicture(16, 8);
  Bytes half = kxtest::KxiFile(16, 8, picture);
  // 16 + 192 + 20 + 2 = 230 bytes, which ends after the first two bytes of pixel 53.
  half.resize(16 + 16 * 3 * 4 + 5 * 4 + 2);  // three rows, five pixels and half of one
  ASSERT_TRUE(kxtest::FileWrite(Path("half.kxi"), half));
  FileWrite(Path("header.kxi"), kxtest::KxiHeader(64, 32));  // no pixels at all
  std::vector<uint32_t> expected(picture.size(), 0);
  std::copy(picture.begin(), picture.begin() + 16 * 3 + 5, expected.begin());
  // In little-endian ARGB, the first two bytes are blue and green.
  expected[16 * 3 + 5] = picture[16 * 3 + 5] & 0xFFFFu;  // blue and green only
  struct Case {
    const char* file;
    UINT w, h;
    std::vector<uint32_t> texels;
  };
  const Case cases[] = {
      {"half.kxi", 16, 8, expected},
      {"header.kxi", 64, 32, std::vector<uint32_t>(64 * 32, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    kxtest::Capture capture;
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info;
    KXL::TextureLoad(texture, Path(c.file).c_str(), &info);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(info.Width, c.w);
    EXPECT_EQ(info.Height, c.h);
    UINT W = 0, H = 0;
    EXPECT_EQ(Texels(texture, &W, &H), c.texels);
    EXPECT_EQ(W, c.w);
    EXPECT_EQ(H, c.h);
    EXPECT_TRUE(capture.Lines().empty());
    texture->Release();
  }
}

// The largest images the readers take: 8192 on a side, as a device holds them.
TEST_F(TextureLoaderTest, KxiOf8192By4096Loads) {
  D3DCAPS9 caps;
  KXL::Device->GetDeviceCaps(&caps);
  // The test is skipped on a device that cannot hold a texture of this size.
  if (caps.MaxTextureWidth < 8192 || caps.MaxTextureHeight < 4096) GTEST_SKIP() << "textures this large";
  // A header alone is enough, since missing pixels load as zero.
  ASSERT_TRUE(kxtest::FileWrite(Path("big.kxi"), kxtest::KxiHeader(8192, 4096)));
  kxtest::Capture capture;
  IDirect3DTexture9* texture = nullptr;
  D3DXIMAGE_INFO info;
  KXL::TextureLoad(texture, Path("big.kxi").c_str(), &info);
  ASSERT_NE(texture, nullptr);
  D3DSURFACE_DESC desc;
  texture->GetLevelDesc(0, &desc);
  // The size is kept as it is, with no rounding.
  EXPECT_EQ(desc.Width, 8192u);
  EXPECT_EQ(desc.Height, 4096u);
  EXPECT_EQ(info.Width, 8192u);
  EXPECT_TRUE(capture.Lines().empty());
  texture->Release();
}

TEST_F(TextureLoaderTest, PsdTexturesRawAndPackBitsAlike) {
  // 5 x 3 lands in the top left of an 8 x 4 texture; the rest is transparent black.
  const auto picture = kxtest::TestPicture(5, 3);
  for (uint16_t channels : {3, 4}) {
    std::vector<uint32_t> results[2];
    for (uint16_t compression : {0, 1}) {
      kxtest::PsdSpec spec;
      spec.width = 5;
      spec.height = 3;
      spec.channels = channels;
      spec.compression = compression;
      const std::string file =
          Path(("c" + std::to_string(channels) + (compression ? "packed.PSD" : "raw.psd")).c_str());
      ASSERT_TRUE(kxtest::FileWrite(file, kxtest::PsdFile(spec, kxtest::PsdPlanes(picture, channels))));
      kxtest::Capture capture;
      IDirect3DTexture9* texture = nullptr;
      D3DXIMAGE_INFO info;
      KXL::TextureLoad(texture, file.c_str(), &info);
      ASSERT_NE(texture, nullptr) << file;
      EXPECT_TRUE(capture.Lines().empty()) << file;
      EXPECT_EQ(info.Width, 5u);
      EXPECT_EQ(info.Height, 3u);
      EXPECT_EQ(info.Format, D3DFMT_UNKNOWN);
      EXPECT_EQ(texture->GetLevelCount(), 1u);
      UINT W = 0, H = 0;
      results[compression] = Texels(texture, &W, &H);
      texture->Release();
      // The PSD image is placed, not stretched: 5 x 3 sits at the top left of an 8 x 4 texture.
      ASSERT_EQ(W, 8u);
      ASSERT_EQ(H, 4u);
      for (UINT y = 0; y < H; ++y)
        for (UINT x = 0; x < W; ++x) {
          uint32_t expected = 0;
          if (x < 5 && y < 3) {
            const uint32_t p = picture[y * 5 + x];
            const bool black = (p & 0x00FFFFFF) == 0;
            // Three channels: black becomes 0 and every other pixel gets alpha 0xFF. Four
            // channels: the pixel is kept exactly.
            expected = channels == 3 ? (black ? 0u : (p | 0xFF000000u)) : p;
          }
          EXPECT_EQ(results[compression][y * W + x], expected) << file << " at " << x << "," << y;
        }
    }
    // Raw and PackBits must give the same texture.
    EXPECT_EQ(results[0], results[1]) << channels << " channels";
  }
}

// A ".psd" file the library's reader refuses is offered to the utility
// library, which reads by content: bytes it can read (a BMP under a PSD name)
// make a texture through it; a CMYK or 16-bit PSD gives whatever it makes of
// that.
TEST_F(TextureLoaderTest, PsdTheReaderRefusesGoesToTheUtilityLoader) {
  const auto picture = kxtest::TestPicture(8, 4, true);
  // BMP bytes are written under a .psd name.
  ASSERT_TRUE(kxtest::FileWrite(Path("bitmap.psd"), kxtest::BmpFile24(8, 4, picture)));
  {
    kxtest::Capture capture;
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info;
    KXL::TextureLoad(texture, Path("bitmap.psd").c_str(), &info);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
    EXPECT_EQ(info.Width, 8u);
    EXPECT_EQ(info.Height, 4u);
    const auto texels = Texels(texture);
    ASSERT_EQ(texels.size(), picture.size());
    for (size_t i = 0; i < texels.size(); ++i)
      EXPECT_EQ(texels[i], (picture[i] & 0x00FFFFFF) == 0 ? 0u : picture[i]) << i;  // the colour key
    EXPECT_TRUE(capture.Lines().empty());
    texture->Release();
  }

  struct Case {
    const char* file;
    uint16_t depth, mode;
  };
  const Case cases[] = {{"cmyk.psd", 8, 4}, {"deep.psd", 16, 3}};
  for (const Case& c : cases) {
    kxtest::PsdSpec spec;
    spec.width = spec.height = 4;
    spec.channels = 4;
    spec.depth = c.depth;
    spec.mode = c.mode;
    Bytes file = kxtest::PsdFile(spec, kxtest::PsdPlanes(kxtest::TestPicture(4, 4), 4));
    // Doubles the file with zeros, so the length is enough for 16-bit samples.
    if (c.depth == 16) file.insert(file.end(), file.size(), 0);  // enough bytes for 16-bit samples
    ASSERT_TRUE(kxtest::FileWrite(Path(c.file), file));
    // Whatever the utility library makes of the file is the result (Wine's
    // reads neither).
    D3DXIMAGE_INFO d3dx_info;
    // D3DX is asked beforehand, and the expected outcome follows its answer.
    const bool d3dx_reads = SUCCEEDED(D3DXGetImageInfoFromFileA(Path(c.file).c_str(), &d3dx_info));
    kxtest::Capture capture;
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info;
    KXL::TextureLoad(texture, Path(c.file).c_str(), &info);
    if (d3dx_reads) {
      ASSERT_NE(texture, nullptr) << c.file;
      EXPECT_EQ(info.Format, d3dx_info.Format) << c.file;
      EXPECT_TRUE(capture.Lines().empty()) << c.file;
      texture->Release();
    } else {
      EXPECT_EQ(texture, nullptr) << c.file;
      // If D3DX can't read the file either, there is no texture and one error line.
      EXPECT_EQ(capture.Lines(), std::vector<std::string>{ErrorLine(Path(c.file))}) << c.file;
    }
  }
}

TEST_F(TextureLoaderTest, BmpBlackBecomesTransparentThroughTheColourKey) {
  const auto picture = kxtest::TestPicture(8, 4, true);
  // Lower- and upper-case extensions must both reach the utility library's loader.
  for (const char* name : {"key.bmp", "KEY2.BMP"}) {
    ASSERT_TRUE(kxtest::FileWrite(Path(name), kxtest::BmpFile24(8, 4, picture)));
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info;
    KXL::TextureLoad(texture, Path(name).c_str(), &info);
    ASSERT_NE(texture, nullptr) << name;
    EXPECT_EQ(info.Width, 8u);
    EXPECT_EQ(info.Height, 4u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    // 8 x 4, then 4 x 2, 2 x 1 and 1 x 1.
    EXPECT_EQ(texture->GetLevelCount(), 4u);  // the full mip chain of 8 x 4
    const auto texels = Texels(texture);
    ASSERT_EQ(texels.size(), picture.size());
    int transparent = 0;
    for (size_t i = 0; i < texels.size(); ++i) {
      const bool black = (picture[i] & 0x00FFFFFF) == 0;
      transparent += black;
      EXPECT_EQ(texels[i], black ? 0u : picture[i]) << i;
    }
    EXPECT_GT(transparent, 0);
    texture->Release();
  }
}

TEST_F(TextureLoaderTest, ReloadReleasesTheOldTextureAndANullNameKeepsIt) {
  ASSERT_TRUE(kxtest::FileWrite(Path("one.kxi"), kxtest::KxiFile(2, 2, kxtest::TestPicture(2, 2))));
  IDirect3DTexture9* texture = nullptr;
  D3DXIMAGE_INFO info;
  KXL::TextureLoad(texture, Path("one.kxi").c_str(), &info);
  ASSERT_NE(texture, nullptr);
  IDirect3DTexture9* first = texture;
  // The extra reference keeps the first texture alive, so that pointers can be compared and the
  // final Release count shows the loader's own release.
  first->AddRef();

  // With a null in the third argument, the texture is left as it was.
  KXL::TextureFileLoad(texture, "ignored", nullptr, &info);
  EXPECT_EQ(texture, first);

  KXL::TextureLoad(texture, Path("one.kxi").c_str(), &info);
  ASSERT_NE(texture, nullptr);
  EXPECT_NE(texture, first);
  // A return of 0 means the reload released the loader's reference to the old texture.
  EXPECT_EQ(first->Release(), 0u);  // our reference was the last one

  // A failed load still releases the old texture and leaves the pointer null.
  KXL::TextureLoad(texture, Path("missing.bmp").c_str(), &info);
  EXPECT_EQ(texture, nullptr);  // released, and nothing new
}

}  // namespace
