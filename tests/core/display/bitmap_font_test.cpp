/*
 * Tests BitmapFont, which draws the printable ASCII glyphs into one square A4R4G4B4 atlas texture,
 * and AtlasPlanChoose, which picks the atlas size and font scale through a measuring callback. The
 * planning tests script which size and scale pairs fit with FakeMeasure, which also records every
 * attempt. GlyphTexel is checked on its own as a pixel-to-texel conversion. The device tests
 * follow the object lifecycle on a D3DFixture: InitDeviceObjects builds the managed atlas,
 * RestoreDeviceObjects makes the default-pool vertex buffer and two state blocks,
 * InvalidateDeviceObjects drops those before a Reset, and DeleteDeviceObjects and Destroy release
 * the rest. Reference counts on the device show that every object is released.
 */
#include "core/display/bitmap_font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/d3d_fixture.h"

namespace {

using KXL::AtlasPlan;
using KXL::AtlasPlanChoose;
using KXL::BitmapFont;

// AddRef followed by Release leaves the count unchanged, and Release returns that count.
ULONG RefCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// The low byte's high nibble becomes the 4-bit alpha, and the colour nibbles are set to 0xfff only
// when alpha is nonzero. For example, 0x10 gives alpha 1, so 0x1fff; 0x0f gives alpha 0, so
// 0x0000.
TEST(GlyphTexel, AlphaFromLowByteAndWhiteColour) {
  struct Case {
    uint32_t pixel;
    uint16_t texel;
  };
  const Case cases[] = {
      {0x00000000, 0x0000},
      {0x0000000f, 0x0000},  // alpha 0: the whole texel is 0
      {0x00000010, 0x1fff},
      {0x000000ff, 0xffff},
      {0x00ffff80, 0x8fff},  // only the low colour byte counts
      {0xffffff00, 0x0000},
  };
  for (const Case& c : cases) EXPECT_EQ(KXL::GlyphTexel(c.pixel), c.texel) << std::hex << c.pixel;
}

// A fake measurer: the glyphs fit when `fits` says so; every call is recorded.
struct FakeMeasure {
  bool (*fits)(float scale, uint32_t size);
  HRESULT other = S_OK;  // returned instead when not S_OK
  std::vector<std::pair<float, uint32_t>> calls;

  static HRESULT Call(void* context, float scale, uint32_t size) {
    auto* f = static_cast<FakeMeasure*>(context);
    f->calls.emplace_back(scale, size);
    // This cap ends the test instead of hanging if the chooser never stops calling.
    if (f->calls.size() > 1000) return E_ABORT;  // the chooser must stop far earlier
    if (f->other != S_OK) return f->other;
    // D3DERR_MOREDATA is the answer meaning the glyphs do not fit at this size and scale.
    return f->fits(scale, size) ? S_OK : D3DERR_MOREDATA;
  }
};

// The glyphs need 250 * scale texels: 128 fails, 256 fits at scale 1, so the chooser stops after
// two calls.
TEST(AtlasPlanChoose, DoublesFrom128UntilTheGlyphsFit) {
  FakeMeasure m{[](float scale, uint32_t size) { return 250 * scale <= size; }};
  const AtlasPlan plan = AtlasPlanChoose(16384, FakeMeasure::Call, &m);
  EXPECT_EQ(plan.result, S_OK);
  EXPECT_EQ(plan.size, 256u);
  EXPECT_EQ(plan.scale, 1.0f);
  ASSERT_EQ(m.calls.size(), 2u);
  EXPECT_EQ(m.calls[0].second, 128u);
  EXPECT_EQ(m.calls[1].second, 256u);
}

// After the two unscaled attempts, the wanted 256 is capped to 128 and the scale set to 128 / 256
// = 0.5, which is the third and last call.
TEST(AtlasPlanChoose, CapsAtTheDeviceMaximumAndScalesTheFont) {
  // Wanted 256 on a device limited to 128: scale 0.5, which fits at once.
  FakeMeasure m{[](float scale, uint32_t size) { return 250 * scale <= size; }};
  const AtlasPlan plan = AtlasPlanChoose(128, FakeMeasure::Call, &m);
  EXPECT_EQ(plan.result, S_OK);
  EXPECT_EQ(plan.size, 128u);
  EXPECT_EQ(plan.scale, 0.5f);
  EXPECT_EQ(m.calls.size(), 3u);
  EXPECT_EQ(m.calls.back(), std::make_pair(0.5f, 128u));
}

TEST(AtlasPlanChoose, LowersTheScaleByTenthsWhileTheGlyphsStillDoNotFit) {
  // Fits at 256 unscaled; at 128 only once the scale is 0.3 or less.
  FakeMeasure m{[](float scale, uint32_t size) {
    return scale == 1.0f ? size >= 256 : scale <= 0.3f;
  }};
  const AtlasPlan plan = AtlasPlanChoose(128, FakeMeasure::Call, &m);
  // The scale starts at 0.5 and each failure multiplies it by 0.9. 0.328 still exceeds 0.3 and
  // 0.295 fits, so six scaled calls follow the two unscaled ones.
  float expected = 0.5f;
  for (int i = 0; i < 5; ++i) expected *= 0.9f;  // 0.5 0.45 0.405 0.3645 0.328 0.295
  EXPECT_EQ(plan.result, S_OK);
  EXPECT_EQ(plan.size, 128u);
  EXPECT_FLOAT_EQ(plan.scale, expected);
  EXPECT_EQ(m.calls.size(), 2u + 6u);
}

TEST(AtlasPlanChoose, AFontThatNeverFitsEndsInMoreDataAfterBoundedAttempts) {
  FakeMeasure never{[](float, uint32_t) { return false; }};
  // Even a device limit of zero must end in MOREDATA within the bound of attempts.
  for (uint32_t max_width : {0u, 128u, 16384u}) {
    never.calls.clear();
    const AtlasPlan plan = AtlasPlanChoose(max_width, FakeMeasure::Call, &never);
    EXPECT_EQ(plan.result, D3DERR_MOREDATA) << max_width;
    EXPECT_LT(never.calls.size(), 200u) << max_width;
  }
}

TEST(AtlasPlanChoose, OtherFailuresStopAtOnce) {
  // Any result other than S_OK or MOREDATA is passed back from the first call.
  FakeMeasure m{[](float, uint32_t) { return true; }, E_OUTOFMEMORY};
  EXPECT_EQ(AtlasPlanChoose(16384, FakeMeasure::Call, &m).result, E_OUTOFMEMORY);
  EXPECT_EQ(m.calls.size(), 1u);
}

// A 200-character face name is kept as its first 79 characters. A new font holds no texture and no
// device until InitDeviceObjects is called.
TEST(BitmapFont, FaceNameIsCutAndTerminated) {
  const std::string longName(200, 'F');
  BitmapFont font(longName.c_str(), 12, BitmapFont::kBold);
  EXPECT_EQ(std::string(font.FaceName()), std::string(79, 'F'));
  EXPECT_EQ(font.Texture(), nullptr);
  EXPECT_EQ(font.DeviceGet(), nullptr);
}

class BitmapFontDevice : public ::testing::Test {
 protected:
  kxtest::D3DFixture d3d;
};

// Reads every texel of the A4R4G4B4 atlas.
std::vector<uint16_t> TexelsRead(IDirect3DTexture9* texture, uint32_t w, uint32_t h) {
  // Rows are copied one at a time because Pitch, in bytes, can exceed w * 2. A failed lock returns
  // an empty vector, which the callers' size assertion then reports.
  std::vector<uint16_t> texels;
  D3DLOCKED_RECT locked;
  if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return texels;
  for (uint32_t y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                        y * locked.Pitch);
    texels.insert(texels.end(), row, row + w);
  }
  texture->UnlockRect(0);
  return texels;
}

// Checks that the atlas is a square power of two of at least 128, unscaled, and that glyphs
// 32..126 have coordinates in [0, 1] whose cells do not overlap.
TEST_F(BitmapFontDevice, AtlasHoldsEveryPrintableGlyphWithoutOverlap) {
  ASSERT_TRUE(d3d.Ok());
  BitmapFont font("Arial", 12, BitmapFont::kBold);
  ASSERT_EQ(font.InitDeviceObjects(d3d.Device()), S_OK);
  EXPECT_EQ(font.DeviceGet(), d3d.Device());
  ASSERT_NE(font.Texture(), nullptr);

  const uint32_t w = font.TextureWidth(), h = font.TextureHeight();
  EXPECT_EQ(w, h);
  EXPECT_GE(w, 128u);
  // For example, 256 & 255 is 0, while 384 & 383 is not.
  EXPECT_EQ(w & (w - 1), 0u) << "a power of two";
  EXPECT_EQ(font.TextScale(), 1.0f);
  EXPECT_GT(font.Spacing(), 0);

  D3DSURFACE_DESC desc;
  ASSERT_EQ(font.Texture()->GetLevelDesc(0, &desc), S_OK);
  EXPECT_EQ(font.Texture()->GetLevelCount(), 1u);
  EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  EXPECT_EQ(desc.Width, w);
  EXPECT_EQ(desc.Height, h);

  // 31 and 127 lie just outside the printable range and return null.
  EXPECT_EQ(font.GlyphCoords(31), nullptr);
  EXPECT_EQ(font.GlyphCoords(127), nullptr);
  struct Rect {
    long l, t, r, b;
  };
  std::vector<Rect> rects;
  for (int c = 32; c <= 126; ++c) {
    const float* g = font.GlyphCoords(c);
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < 4; ++i) {
      EXPECT_GE(g[i], 0.0f) << c;
      EXPECT_LE(g[i], 1.0f) << c;
    }
    // The cell spans the glyph and its spacing on both sides.
    EXPECT_GT(g[2] * w - g[0] * w, 2.0f * font.Spacing()) << c;
    EXPECT_LT(g[1], g[3]) << c;
    // Texture coordinates are turned back into texel rectangles by scaling with the atlas size and
    // rounding.
    rects.push_back({std::lround(g[0] * w), std::lround(g[1] * h), std::lround(g[2] * w), std::lround(g[3] * h)});
  }
  for (size_t i = 0; i < rects.size(); ++i)
    for (size_t j = i + 1; j < rects.size(); ++j) {
      const Rect& a = rects[i];
      const Rect& b = rects[j];
      // Half-open intersection test: cells that only share an edge do not count as overlapping.
      const bool overlap = a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b;
      EXPECT_FALSE(overlap) << "glyphs " << (32 + i) << " and " << (32 + j);
    }

  // Texels: colour all ones wherever there is alpha; ink inside the cells of
  // visible characters, none in the space's cell.
  const std::vector<uint16_t> texels = TexelsRead(font.Texture(), w, h);
  ASSERT_EQ(texels.size(), static_cast<size_t>(w) * h);
  // This matches GlyphTexel: any texel with alpha has all colour bits set.
  for (uint16_t t : texels) ASSERT_TRUE(t == 0 || (t & 0x0fff) == 0x0fff) << std::hex << t;
  auto ink = [&](int c) {
    const Rect& r = rects[c - 32];
    int count = 0;
    for (long y = r.t; y < r.b; ++y)
      for (long x = r.l; x < r.r; ++x) count += texels[y * w + x] != 0;
    return count;
  };
  EXPECT_EQ(ink(' '), 0);
  for (char c : {'A', 'x', '#', '~', '0'}) EXPECT_GT(ink(c), 0) << c;
}

// Restore must create a dynamic, write-only default-pool vertex buffer and two distinct state
// blocks.
TEST_F(BitmapFontDevice, RestoreMakesTheVertexBufferAndTwoStateBlocks) {
  ASSERT_TRUE(d3d.Ok());
  BitmapFont font("Arial", 12, BitmapFont::kBold);
  ASSERT_EQ(font.InitDeviceObjects(d3d.Device()), S_OK);
  ASSERT_EQ(font.RestoreDeviceObjects(), S_OK);
  ASSERT_NE(font.VertexBuffer(), nullptr);
  D3DVERTEXBUFFER_DESC vb;
  ASSERT_EQ(font.VertexBuffer()->GetDesc(&vb), S_OK);
  EXPECT_EQ(vb.Size, 9600u);
  EXPECT_EQ(vb.Pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(vb.Usage & (D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY),
            static_cast<DWORD>(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
  ASSERT_NE(font.SavedStateBlock(), nullptr);
  ASSERT_NE(font.DrawStateBlock(), nullptr);
  EXPECT_NE(font.SavedStateBlock(), font.DrawStateBlock());

  // Invalidate keeps the managed atlas; the default-pool objects go, so a
  // device reset can follow, after which restore makes them again.
  EXPECT_EQ(font.InvalidateDeviceObjects(), S_OK);
  EXPECT_EQ(font.VertexBuffer(), nullptr);
  EXPECT_EQ(font.SavedStateBlock(), nullptr);
  EXPECT_EQ(font.DrawStateBlock(), nullptr);
  EXPECT_NE(font.Texture(), nullptr);
  D3DPRESENT_PARAMETERS params = d3d.Params();
  // Reset fails while default-pool resources still exist, so its success shows that Invalidate
  // released them all.
  ASSERT_EQ(d3d.Device()->Reset(&params), S_OK);
  EXPECT_EQ(font.RestoreDeviceObjects(), S_OK);
  EXPECT_NE(font.VertexBuffer(), nullptr);
  font.Destroy();
}

// Every font object holds a device reference. After DeleteDeviceObjects and Destroy, the device
// count must be back at its starting value.
TEST_F(BitmapFontDevice, LifecycleReleasesEveryObjectExactlyOnce) {
  ASSERT_TRUE(d3d.Ok());
  IDirect3DDevice9* device = d3d.Device();
  const ULONG before = RefCount(device);
  {
    BitmapFont font("Arial", 12, BitmapFont::kBold | BitmapFont::kDepthTest);
    ASSERT_EQ(font.InitDeviceObjects(device), S_OK);
    ASSERT_EQ(font.RestoreDeviceObjects(), S_OK);
    // A second initialise and restore replace their objects instead of
    // leaking them.
    ASSERT_EQ(font.InitDeviceObjects(device), S_OK);
    ASSERT_EQ(font.RestoreDeviceObjects(), S_OK);
    EXPECT_GT(RefCount(device), before);  // its objects hold the device

    EXPECT_EQ(font.DeleteDeviceObjects(), S_OK);
    EXPECT_EQ(font.Texture(), nullptr);
    EXPECT_EQ(font.DeviceGet(), nullptr);
    font.Destroy();  // the close sequence
    font.Destroy();  // and the Scene destructor again
    EXPECT_EQ(font.VertexBuffer(), nullptr);
    EXPECT_EQ(RefCount(device), before);
    // Without a device the restore has nothing to make objects on.
    EXPECT_NE(font.RestoreDeviceObjects(), S_OK);
  }  // the destructor destroys once more
  EXPECT_EQ(RefCount(device), before);
}

// BitmapFontCreate fills the global LibBitmapFont with the given face, height and flags.
// BitmapFontFree releases it and nulls the pointer, and calling it twice leaves the device count
// where it started.
TEST_F(BitmapFontDevice, LibraryFontIsCreatedOnceAndFreedSafely) {
  ASSERT_TRUE(d3d.Ok());
  const ULONG before = RefCount(d3d.Device());
  KXL::BitmapFontCreate("Arial", 12, BitmapFont::kBold);
  ASSERT_NE(KXL::LibBitmapFont, nullptr);
  EXPECT_STREQ(KXL::LibBitmapFont->FaceName(), "Arial");
  EXPECT_EQ(KXL::LibBitmapFont->Height(), 12);
  EXPECT_EQ(KXL::LibBitmapFont->FontFlags(), static_cast<uint32_t>(BitmapFont::kBold));
  ASSERT_EQ(KXL::LibBitmapFont->InitDeviceObjects(d3d.Device()), S_OK);
  ASSERT_EQ(KXL::LibBitmapFont->RestoreDeviceObjects(), S_OK);
  KXL::BitmapFontFree();
  EXPECT_EQ(KXL::LibBitmapFont, nullptr);
  KXL::BitmapFontFree();
  EXPECT_EQ(RefCount(d3d.Device()), before);
}

}  // namespace
