/*
 * Checks PsdParse and PsdRow against PSD files that the kxtest fixtures build from a PsdSpec. Raw
 * and PackBits encodings of the same picture must give identical planes. Headers outside what the
 * reader takes must be refused with their own ImageParse code. Every shortened file and every
 * length that claims more data than the file holds must fail as TooShort or Truncated, with
 * Samples left empty. PackBits runs are cut where a plane ends, and rows are written as texels
 * whose alpha depends on the channel count.
 */
#include "core/texture/psd_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/image_fixtures.h"

namespace {

using KXL::ImageParse;
using KXL::PsdImage;
using KXL::PsdParse;
using kxtest::Bytes;
using kxtest::PsdSpec;

// Sets only size, channel count and compression; every other PsdSpec field keeps its default,
// which the refusal cases then change one at a time.
PsdSpec Spec(uint32_t w, uint32_t h, uint16_t channels, uint16_t compression) {
  PsdSpec s;
  s.width = w;
  s.height = h;
  s.channels = channels;
  s.compression = compression;
  return s;
}

// Copies one plane of Width x Height bytes. The size_t cast comes before the multiply, so the
// product is computed in size_t.
Bytes Plane(const PsdImage& image, int c) {
  const uint8_t* p = image.Plane(c);
  return Bytes(p, p + size_t(image.Width) * image.Height);
}

TEST(PsdReader, RawAndPackBitsGiveTheSamePlanes) {
  struct Case {
    uint32_t w, h;
    uint16_t channels;
  };
  // The cases cover a 1 x 1 image, a 200-wide strip, a single channel, a fifth channel beyond the
  // four that are kept, and zero channels, where all four planes must read as zero.
  const Case cases[] = {{9, 6, 3}, {9, 6, 4}, {1, 1, 4}, {200, 3, 3}, {5, 4, 1}, {6, 5, 5}, {4, 4, 0}};
  for (const Case& c : cases) {
    const auto picture = kxtest::TestPicture(int(c.w), int(c.h));
    auto planes = kxtest::PsdPlanes(picture, c.channels);
    // The extra plane is set to a value no kept plane holds, so a reader that took it in place of
    // planes 0 to 3 would fail the comparison.
    if (c.channels > 4) std::fill(planes[4].begin(), planes[4].end(), 0x55);
    for (uint16_t compression : {0, 1}) {
      PsdSpec spec = Spec(c.w, c.h, c.channels, compression);
      // The three sections are skipped whatever they hold.
      spec.color_mode_data = {1, 2, 3};
      // The sections are not empty, so the reader must skip each one by its stored length to find
      // the image data.
      spec.resources = Bytes(37, 0xEE);
      spec.layers = {9};
      const Bytes file = kxtest::PsdFile(spec, planes);
      PsdImage image;
      const std::string label = std::to_string(c.w) + "x" + std::to_string(c.h) + " c" +
                                std::to_string(c.channels) + " z" + std::to_string(compression);
      // The label names the case, for example "9x6 c4 z1" for 9 x 6, four channels, PackBits.
      ASSERT_EQ(PsdParse(file.data(), file.size(), &image), ImageParse::Ok) << label;
      EXPECT_EQ(image.Width, int32_t(c.w)) << label;
      EXPECT_EQ(image.Height, int32_t(c.h)) << label;
      EXPECT_EQ(image.Channels, c.channels) << label;
      // Samples always holds four planes, whatever the channel count: 9 x 6 gives 216 bytes.
      ASSERT_EQ(image.Samples.size(), size_t(c.w) * c.h * 4) << label;
      for (int p = 0; p < 4; ++p) {
        // Planes past the file's channel count must come back as zero.
        const Bytes expected = p < c.channels ? planes[p] : Bytes(size_t(c.w) * c.h, 0);
        EXPECT_EQ(Plane(image, p), expected) << label << " plane " << p;
      }
    }
  }
}

// Each case starts from a valid 4 x 4 three-channel raw spec and changes one field; the parse must
// return the matching code.
TEST(PsdReader, RefusesHeadersItDoesNotRead) {
  struct Case {
    const char* name;
    PsdSpec spec;
    ImageParse expected;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, ImageParse expected, auto change) {
    PsdSpec s = Spec(4, 4, 3, 0);
    change(s);
    cases.push_back({name, s, expected});
  };
  // Any signature other than the fixture's default must be refused.
  add("signature", ImageParse::Signature, [](PsdSpec& s) { s.signature = 0x38425054; });
  add("version 2", ImageParse::Version, [](PsdSpec& s) { s.version = 2; });
  // A 17-channel header is refused here, while a 16-channel header in the length test gets past
  // this check to the data checks.
  add("17 channels", ImageParse::Channels, [](PsdSpec& s) { s.channels = 17; });
  add("65535 channels", ImageParse::Channels, [](PsdSpec& s) { s.channels = 0xFFFF; });
  add("16 bits", ImageParse::Depth, [](PsdSpec& s) { s.depth = 16; });
  add("CMYK", ImageParse::Mode, [](PsdSpec& s) { s.mode = 4; });
  add("compression 2", ImageParse::Compression, [](PsdSpec& s) { s.compression = 2; });
  add("width 0", ImageParse::Size, [](PsdSpec& s) { s.width = 0; });
  add("height 0", ImageParse::Size, [](PsdSpec& s) { s.height = 0; });
  // Sides above 8192 are refused: 8193 on either side, both sides at 100000, and a width whose top
  // bit is set.
  add("width 8193", ImageParse::Size, [](PsdSpec& s) { s.width = 8193; });
  add("100000 x 100000", ImageParse::Size, [](PsdSpec& s) { s.width = s.height = 100000; });
  add("width 2^31", ImageParse::Size, [](PsdSpec& s) { s.width = 0x80000000u; });
  add("height 8193", ImageParse::Size, [](PsdSpec& s) { s.width = 8192, s.height = 8193; });
  for (const Case& c : cases) {
    // Every case gets the same valid 4 x 4 planes, so only the header decides the result.
    const Bytes file = kxtest::PsdFile(c.spec, kxtest::PsdPlanes(kxtest::TestPicture(4, 4), 3));
    PsdImage image;
    EXPECT_EQ(PsdParse(file.data(), file.size(), &image), c.expected) << c.name;
    // A refused header leaves no samples behind.
    EXPECT_TRUE(image.Samples.empty()) << c.name;
  }
}

// Every prefix of a valid file, from 0 bytes up to one byte short, must fail.
TEST(PsdReader, EveryShortenedFileIsRefused) {
  for (uint16_t compression : {0, 1}) {
    PsdSpec spec = Spec(6, 5, 4, compression);
    spec.resources = Bytes(10, 1);
    const Bytes file = kxtest::PsdFile(spec, kxtest::PsdPlanes(kxtest::TestPicture(6, 5), 4));
    // Used only in the failure message.
    const size_t header = kxtest::PsdHeader(spec).size();
    PsdImage image;
    // The whole file must parse first, so that each later failure comes from the cut alone; it
    // also leaves Samples filled, so the check below proves that a failed parse empties them
    // again.
    ASSERT_EQ(PsdParse(file.data(), file.size(), &image), ImageParse::Ok);
    for (size_t n = 0; n < file.size(); ++n) {
      // 26 bytes is the fixed PSD header, from the signature through the colour mode; below that
      // the file is TooShort, and anything longer is Truncated.
      const ImageParse expected = n < 26 ? ImageParse::TooShort : ImageParse::Truncated;
      ASSERT_EQ(PsdParse(file.data(), n, &image), expected) << "compression " << compression << ", " << n
                                                            << " bytes of " << file.size() << " (header "
                                                            << header << ")";
      ASSERT_TRUE(image.Samples.empty());
    }
  }
}

// Each file declares more data than it holds and must be refused as Truncated, without the reader
// first allocating room for the declared size.
TEST(PsdReader, LyingLengthsAreRefusedBeforeAnyBuffer) {
  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases;
  {
    // A section length far past the end of the file.
    Bytes f = kxtest::PsdHeader(Spec(4, 4, 3, 0));
    // Bytes 26 to 29 hold the colour-mode section length, which follows the fixed header.
    f[26] = f[27] = f[28] = f[29] = 0xFF;
    f.resize(f.size() + 48, 0);
    cases.push_back({"colour-mode length 0xFFFFFFFF", f});
  }
  {
    // 4096 x 4096 raw with a few bytes of data.
    Bytes f = kxtest::PsdHeader(Spec(4096, 4096, 3, 0));
    // Raw 4096 x 4096 with three channels needs 48 MiB of plane data; only 64 bytes follow the
    // header.
    f.resize(f.size() + 64, 7);
    cases.push_back({"raw 4096 x 4096, 64 bytes", f});
  }
  {
    // PackBits 4096 x 4096: the row table is there, but far too few runs to
    // fill a plane even at the best ratio.
    Bytes f = kxtest::PsdHeader(Spec(4096, 4096, 3, 1));
    f.resize(f.size() + 2 * 4096 * 3, 0);
    // Each run of 0x81 repeats its byte 128 times, so the 200 runs give 25 600 bytes, far short of
    // the 16 777 216 bytes of one plane.
    for (int i = 0; i < 200; ++i) f.insert(f.end(), {0x81, 0x11});
    cases.push_back({"PackBits 4096 x 4096, 400 bytes of runs", f});
  }
  {
    // The largest size: 256 MB of planes, refused for its data before any
    // buffer is made.
    Bytes f = kxtest::PsdHeader(Spec(8192, 8192, 4, 0));
    // 8192 x 8192 x 4 is 268 435 456 bytes.
    f.resize(f.size() + 4096, 7);
    cases.push_back({"raw 8192 x 8192, 4096 bytes", f});
  }
  {
    // PackBits with a row table that does not fit.
    Bytes f = kxtest::PsdHeader(Spec(8, 8000, 16, 1));
    f.resize(f.size() + 1000, 0x81);
    cases.push_back({"row table past the end", f});
  }
  for (const Case& c : cases) {
    PsdImage image;
    EXPECT_EQ(PsdParse(c.file.data(), c.file.size(), &image), ImageParse::Truncated) << c.name;
  }
}

// Sides up to 8192 each: 8192 x 4096 (and the transpose), of PackBits runs.
TEST(PsdReader, ReadsImagesUpTo8192OnEachSide) {
  // Each plane has 33 554 432 bytes, filled by w x h / 128 = 262 144 runs of 128; the row table is
  // all zeros, and the runs fill each plane straight through.
  for (auto [w, h] : {std::pair{8192u, 4096u}, std::pair{4096u, 8192u}}) {
    Bytes f = kxtest::PsdHeader(Spec(w, h, 3, 1));
    f.resize(f.size() + 2 * size_t(h) * 3, 0);  // row table
    const size_t runs = size_t(w) * h / 128;
    for (uint8_t value : {10, 20, 30}) {
      for (size_t i = 0; i < runs; ++i) f.insert(f.end(), {0x81, value});
    }
    PsdImage image;
    ASSERT_EQ(PsdParse(f.data(), f.size(), &image), ImageParse::Ok) << w << "x" << h;
    EXPECT_EQ(image.Width, int32_t(w));
    EXPECT_EQ(image.Height, int32_t(h));
    const size_t last = size_t(w) * h - 1;
    EXPECT_EQ(image.Plane(0)[last], 10);
    EXPECT_EQ(image.Plane(2)[last], 30);
    // The file has three channels, so plane 3 is zero.
    EXPECT_EQ(image.Plane(3)[last], 0);
  }
}

TEST(PsdReader, PackBitsRunsStopAtThePlaneEnd) {
  // 2 x 2, 3 channels; the runs are deliberately not aligned with the planes.
  Bytes f = kxtest::PsdHeader(Spec(2, 2, 3, 1));
  // Two bytes per row per channel: 2 x 2 x 3 = 12 bytes of zeros.
  f.insert(f.end(), 2 * 2 * 3, 0);  // row table
  f.insert(f.end(), {0x81, 10});                    // channel 0: 128 x 10, cut at 4
  f.insert(f.end(), {0x02, 1, 2, 3, 0x02, 4, 5, 6});  // channel 1: 3 + 3 literals, cut at 4
  // 0x80 adds nothing; 0xFD repeats the next byte 4 times.
  f.insert(f.end(), {0x80, 0xFD, 7});               // channel 2: no-op, then 4 x 7
  PsdImage image;
  ASSERT_EQ(PsdParse(f.data(), f.size(), &image), ImageParse::Ok);
  EXPECT_EQ(Plane(image, 0), (Bytes{10, 10, 10, 10}));
  EXPECT_EQ(Plane(image, 1), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(Plane(image, 2), (Bytes{7, 7, 7, 7}));
  EXPECT_EQ(Plane(image, 3), (Bytes{0, 0, 0, 0}));

  // A stream that ends inside a run.
  Bytes cut(f.begin(), f.end() - 1);
  EXPECT_EQ(PsdParse(cut.data(), cut.size(), &image), ImageParse::Truncated);
}

TEST(PsdReader, RowTexelsAndTheAlphaRule) {
  // Pixels: black, red, dark grey; alpha plane 0x40, 0x80, 0xC0.
  const std::vector<uint32_t> picture = {0x40000000, 0x80FF0000, 0xC0010101};
  struct Case {
    uint16_t channels;
    std::vector<uint32_t> expected;  // ARGB texels
  };
  // Three channels: a black pixel gets alpha 0 and any other pixel gets 0xFF. Four or more: alpha
  // comes from plane 3. One channel: only red survives, and alpha is 0.
  const Case cases[] = {
      {3, {0x00000000, 0xFFFF0000, 0xFF010101}},  // alpha from "is it black"
      {4, {0x40000000, 0x80FF0000, 0xC0010101}},  // alpha from the fourth channel
      {5, {0x40000000, 0x80FF0000, 0xC0010101}},
      {1, {0x00000000, 0x00FF0000, 0x00010000}},  // red only, no alpha plane
  };
  for (const Case& c : cases) {
    const Bytes file = kxtest::PsdFile(Spec(3, 1, c.channels, 0), kxtest::PsdPlanes(picture, c.channels));
    PsdImage image;
    ASSERT_EQ(PsdParse(file.data(), file.size(), &image), ImageParse::Ok);
    // Room for 3 texels of 4 bytes each.
    Bytes row(3 * 4);
    KXL::PsdRow(image, 0, row.data());
    for (size_t x = 0; x < 3; ++x) {
      uint32_t texel;
      std::memcpy(&texel, row.data() + 4 * x, 4);  // B, G, R, A bytes: little-endian ARGB
      EXPECT_EQ(texel, c.expected[x]) << "channels " << c.channels << " x " << x;
    }
  }
}

}  // namespace
