#include "core/texture/kxi_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/image_fixtures.h"

namespace {

using KXL::ImageParse;
using KXL::KxiImage;
using KXL::KxiParse;
using kxtest::Bytes;

uint32_t PixelAt(const uint8_t* bytes, size_t index) {
  uint32_t v;
  std::memcpy(&v, bytes + index * 4, 4);
  return v;
}

TEST(KxiReader, ParsesWholeImagesAndIgnoresTrailingBytes) {
  const auto picture = kxtest::TestPicture(7, 5);
  Bytes file = kxtest::KxiFile(7, 5, picture);
  file.push_back(0xAB);  // trailing bytes are not part of the image

  KxiImage image;
  ASSERT_EQ(KxiParse(file.data(), file.size(), &image), ImageParse::Ok);
  EXPECT_EQ(image.Width, 7);
  EXPECT_EQ(image.Height, 5);
  ASSERT_EQ(image.Pixels, file.data() + 16);
  for (size_t i = 0; i < picture.size(); ++i) ASSERT_EQ(PixelAt(image.Pixels, i), picture[i]) << i;
}

TEST(KxiReader, RefusesShortOversizedAndLyingFiles) {
  struct Case {
    const char* name;
    Bytes file;
    ImageParse expected;
  };
  Bytes full = kxtest::KxiFile(4, 4, kxtest::TestPicture(4, 4));
  const Case cases[] = {
      {"empty", {}, ImageParse::TooShort},
      {"15-byte header", Bytes(full.begin(), full.begin() + 15), ImageParse::TooShort},
      {"zero width", kxtest::KxiHeader(0, 4), ImageParse::Size},
      {"zero height", kxtest::KxiHeader(4, 0), ImageParse::Size},
      {"negative width", kxtest::KxiHeader(-5, 4), ImageParse::Size},
      {"negative height", kxtest::KxiHeader(4, int32_t(0x80000000u)), ImageParse::Size},
      {"100000 x 100000", kxtest::KxiHeader(100000, 100000), ImageParse::Size},
      {"side over 8192", kxtest::KxiHeader(8193, 1), ImageParse::Size},
      // w x h x 4 wraps 32 bits to 0.
      {"size that wraps", kxtest::KxiHeader(0x8000, 0x8000), ImageParse::Size},
      {"height over 8192", kxtest::KxiHeader(8192, 8193), ImageParse::Size},
  };
  for (const Case& c : cases) {
    KxiImage image;
    image.Width = 99;
    EXPECT_EQ(KxiParse(c.file.data(), c.file.size(), &image), c.expected) << c.name;
    EXPECT_EQ(image.Width, 0) << c.name;
    EXPECT_EQ(image.Pixels, nullptr) << c.name;
  }
  // The largest accepted sizes, up to 8192 on both sides; a header alone is
  // enough (the pixels it lacks read as zero).
  for (auto [w, h] : {std::pair{8192, 8192}, std::pair{8192, 4096}, std::pair{4096, 8192}, std::pair{1, 8192}}) {
    const Bytes header = kxtest::KxiHeader(w, h);
    KxiImage image;
    EXPECT_EQ(KxiParse(header.data(), header.size(), &image), ImageParse::Ok) << w << "x" << h;
    EXPECT_EQ(image.Width, w);
    EXPECT_EQ(image.Height, h);
  }
}

// A file that ends inside its pixels still gives the whole image: the
// pixels it holds, byte for byte, and zero for every byte it lacks, exactly
// as the same file padded with zeros.
TEST(KxiReader, TruncatedPixelsReadAsZero) {
  const int32_t w = 7, h = 5;
  const Bytes whole = kxtest::KxiFile(w, h, kxtest::TestPicture(w, h));
  const size_t pixel_bytes = size_t(w) * h * 4;
  // Cuts, in bytes of pixel data kept: none, inside a pixel, at a row's end,
  // inside a row, one byte short.
  for (size_t kept : {size_t(0), size_t(2), size_t(w) * 4, size_t(w) * 4 * 2 + 13, pixel_bytes - 1}) {
    SCOPED_TRACE(kept);
    const Bytes cut(whole.begin(), whole.begin() + 16 + kept);
    Bytes padded = cut;
    padded.resize(whole.size(), 0);
    KxiImage image, reference;
    ASSERT_EQ(KxiParse(cut.data(), cut.size(), &image), ImageParse::Ok);
    ASSERT_EQ(KxiParse(padded.data(), padded.size(), &reference), ImageParse::Ok);
    EXPECT_EQ(image.Width, w);
    EXPECT_EQ(image.Height, h);
    // Copied rows (same size) and stretched rows (the per-texel path).
    for (auto [W, H] : {std::pair{w, h}, std::pair{8, 8}, std::pair{3, 2}}) {
      KXL::KxiStretch got(image, W, H), want(reference, W, H);
      Bytes row(size_t(W) * 4, 0xEE), expected(size_t(W) * 4, 0x11);
      for (int32_t y = 0; y < H; ++y) {
        got.Row(y, row.data());
        want.Row(y, expected.data());
        ASSERT_EQ(row, expected) << W << "x" << H << " row " << y;
      }
    }
  }
}

TEST(KxiReader, TextureSizeRounding) {
  const std::pair<int32_t, int32_t> cases[] = {
      {-5, -5}, {0, 0},     {1, 1},     {2, 2},     {3, 4},     {5, 8},     {129, 256},
      {255, 256}, {256, 256}, {300, 512}, {511, 512}, {512, 512}, {513, 513}, {600, 600},
  };
  for (auto [in, out] : cases) EXPECT_EQ(KXL::TextureSizeRound(in), out) << in;
}

TEST(KxiReader, StretchTakesTheNearestPixelInFloats) {
  // A power-of-two target makes source / target exact in floats, so the index
  // is floor(i x source / target) in integers.
  for (auto [src, dst] : {std::pair{300, 512}, std::pair{200, 256}, std::pair{5, 8}, std::pair{1, 4}}) {
    for (int32_t i = 0; i < dst; ++i)
      ASSERT_EQ(KXL::KxiSourceIndex(src, dst, i), int32_t(int64_t(i) * src / dst)) << src << "->" << dst;
  }
  // Not a power of two: truncate((source / target) x i) with the float ratio,
  // always inside the source.
  for (int32_t i = 0; i < 600; ++i) {
    const int32_t got = KXL::KxiSourceIndex(599, 600, i);
    EXPECT_EQ(got, int32_t((599.0f / 600.0f) * float(i))) << i;
    EXPECT_LT(got, 599);
  }
  EXPECT_EQ(KXL::KxiSourceIndex(300, 512, 511), 299);
}

TEST(KxiReader, StretchRowsCopyOrScaleThePixels) {
  // Same size: every texel is its own pixel.
  const auto same = kxtest::TestPicture(64, 64);
  Bytes same_file = kxtest::KxiFile(64, 64, same);
  KxiImage image;
  ASSERT_EQ(KxiParse(same_file.data(), same_file.size(), &image), ImageParse::Ok);
  KXL::KxiStretch copy(image, 64, 64);
  Bytes row(64 * 4);
  for (int32_t y = 0; y < 64; ++y) {
    copy.Row(y, row.data());
    ASSERT_EQ(0, std::memcmp(row.data(), image.Pixels + size_t(y) * 64 * 4, row.size())) << y;
  }

  // 300 x 200 over 512 x 256.
  const auto picture = kxtest::TestPicture(300, 200);
  Bytes file = kxtest::KxiFile(300, 200, picture);
  ASSERT_EQ(KxiParse(file.data(), file.size(), &image), ImageParse::Ok);
  const int32_t W = KXL::TextureSizeRound(300), H = KXL::TextureSizeRound(200);
  ASSERT_EQ(W, 512);
  ASSERT_EQ(H, 256);
  KXL::KxiStretch stretch(image, W, H);
  Bytes wide(size_t(W) * 4);
  for (int32_t y = 0; y < H; ++y) {
    stretch.Row(y, wide.data());
    for (int32_t x = 0; x < W; ++x)
      ASSERT_EQ(PixelAt(wide.data(), x), picture[size_t(y * 200 / 256) * 300 + size_t(x * 300 / 512)])
          << x << "," << y;
  }
}

}  // namespace
