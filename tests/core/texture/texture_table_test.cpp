#include "core/texture/texture_table.h"

#include <d3dx9.h>
#include <gtest/gtest.h>

#include <direct.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/display/device.h"
#include "support/d3d_fixture.h"
#include "kxlib/kx.h"
#include "support/image_fixtures.h"
#include "support/log_capture.h"
#include "support/texels.h"

namespace {

using KXL::KX;
using kxtest::Texels;
using KXL::Scene;
using kxtest::Bytes;

constexpr char kDir[] = "texture_fixtures";

std::string Path(const char* name) { return std::string(kDir) + "\\" + name; }

void FileWrite(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string ErrorLine(const std::string& file) { return "*** ERROR *** " + file + " Loadできませんでした。"; }


// What D3DX's point filter makes of the picture on a W x H surface: the
// reference for the KXI stretch.
std::vector<uint32_t> D3dxPointStretch(const std::vector<uint32_t>& picture, UINT w, UINT h, UINT W, UINT H) {
  IDirect3DSurface9* surface = nullptr;
  std::vector<uint32_t> out;
  if (FAILED(KXL::Device->CreateOffscreenPlainSurface(W, H, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface,
                                                      nullptr)))
    return out;
  RECT source = {0, 0, LONG(w), LONG(h)};
  if (SUCCEEDED(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, picture.data(), D3DFMT_A8R8G8B8, w * 4,
                                          nullptr, &source, D3DX_FILTER_POINT, 0))) {
    D3DLOCKED_RECT locked;
    surface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    out.resize(size_t(W) * H);
    for (UINT y = 0; y < H; ++y)
      std::memcpy(&out[size_t(y) * W], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, W * 4);
    surface->UnlockRect();
  }
  surface->Release();
  return out;
}

class TextureTableTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KX.LogWindowCreate();
    _mkdir(kDir);
    d3d_ = new kxtest::D3DFixture(64, 64);
  }
  static void TearDownTestSuite() {
    // The library keeps table textures to the end; here they go before the
    // device, so that nothing of the device outlives the suite.
    for (int32_t id = 0; id < Scene.TextureTable.Size(); ++id) {
      KXL::TextureSlot* slot = Scene.TextureTable.SlotGet(id);
      if (slot->Texture) slot->Texture->Release();
      Scene.TextureTable.LoadSet(id, nullptr, slot->Info);
    }
    delete d3d_;
    d3d_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(d3d_->Ok()); }

  static kxtest::D3DFixture* d3d_;
};
kxtest::D3DFixture* TextureTableTest::d3d_ = nullptr;

TEST_F(TextureTableTest, KxiIsStretchedOverTheRoundedSizeLikeD3dxPointFilter) {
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
    FileWrite(Path(c.file), kxtest::KxiFile(c.w, c.h, picture));
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info;
    std::memset(&info, 0xCD, sizeof info);
    KXL::TextureLoad(texture, Path(c.file).c_str(), &info);
    ASSERT_NE(texture, nullptr) << c.file;
    EXPECT_EQ(info.Width, UINT(c.w)) << c.file;
    EXPECT_EQ(info.Height, UINT(c.h)) << c.file;
    EXPECT_EQ(info.Format, D3DFMT_UNKNOWN) << c.file;
    EXPECT_EQ(info.MipLevels, 0u) << c.file;
    EXPECT_EQ(texture->GetLevelCount(), 1u) << c.file;
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8) << c.file;
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED) << c.file;
    UINT W = 0, H = 0;
    const auto texels = Texels(texture, &W, &H);
    EXPECT_EQ(W, c.W) << c.file;
    EXPECT_EQ(H, c.H) << c.file;
    const auto expected = D3dxPointStretch(picture, c.w, c.h, W, H);
    ASSERT_EQ(expected.size(), texels.size()) << c.file;
    size_t differ = 0;
    for (size_t i = 0; i < texels.size(); ++i) differ += texels[i] != expected[i];
    EXPECT_EQ(differ, 0u) << c.file;
    if (c.W == UINT(c.w) && c.H == UINT(c.h)) {
      EXPECT_EQ(texels, picture) << c.file;
    }
    texture->Release();
  }
}

TEST_F(TextureTableTest, UnreadableKxiFiles) {
  FileWrite(Path("zero.kxi"), kxtest::KxiHeader(0, 8));
  FileWrite(Path("stub.kxi"), Bytes(15, 0));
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
    const std::vector<std::string> expected =
        c.logged ? std::vector<std::string>{ErrorLine(Path(c.file))} : std::vector<std::string>{};
    EXPECT_EQ(capture.Lines(), expected) << c.file;
  }
}

// A KXI file that ends inside its pixels loads, silently, with the pixels it
// lacks zero (transparent black).
TEST_F(TextureTableTest, TruncatedKxiLoadsWithTheMissingPixelsZero) {
  const auto picture = kxtest::TestPicture(16, 8);
  Bytes half = kxtest::KxiFile(16, 8, picture);
  half.resize(16 + 16 * 3 * 4 + 5 * 4 + 2);  // three rows, five pixels and half of one
  FileWrite(Path("half.kxi"), half);
  FileWrite(Path("header.kxi"), kxtest::KxiHeader(64, 32));  // no pixels at all
  std::vector<uint32_t> expected(picture.size(), 0);
  std::copy(picture.begin(), picture.begin() + 16 * 3 + 5, expected.begin());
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
TEST_F(TextureTableTest, KxiOf8192By4096Loads) {
  D3DCAPS9 caps;
  KXL::Device->GetDeviceCaps(&caps);
  if (caps.MaxTextureWidth < 8192 || caps.MaxTextureHeight < 4096) GTEST_SKIP() << "textures this large";
  FileWrite(Path("big.kxi"), kxtest::KxiHeader(8192, 4096));
  kxtest::Capture capture;
  IDirect3DTexture9* texture = nullptr;
  D3DXIMAGE_INFO info;
  KXL::TextureLoad(texture, Path("big.kxi").c_str(), &info);
  ASSERT_NE(texture, nullptr);
  D3DSURFACE_DESC desc;
  texture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 8192u);
  EXPECT_EQ(desc.Height, 4096u);
  EXPECT_EQ(info.Width, 8192u);
  EXPECT_TRUE(capture.Lines().empty());
  texture->Release();
}

TEST_F(TextureTableTest, PsdTexturesRawAndPackBitsAlike) {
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
      FileWrite(file, kxtest::PsdFile(spec, kxtest::PsdPlanes(picture, channels)));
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
      ASSERT_EQ(W, 8u);
      ASSERT_EQ(H, 4u);
      for (UINT y = 0; y < H; ++y)
        for (UINT x = 0; x < W; ++x) {
          uint32_t expected = 0;
          if (x < 5 && y < 3) {
            const uint32_t p = picture[y * 5 + x];
            const bool black = (p & 0x00FFFFFF) == 0;
            expected = channels == 3 ? (black ? 0u : (p | 0xFF000000u)) : p;
          }
          EXPECT_EQ(results[compression][y * W + x], expected) << file << " at " << x << "," << y;
        }
    }
    EXPECT_EQ(results[0], results[1]) << channels << " channels";
  }
}

TEST_F(TextureTableTest, PsdTheReaderRefusesGoesToTheUtilityLoader) {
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
    if (c.depth == 16) file.insert(file.end(), file.size(), 0);  // enough bytes for 16-bit samples
    FileWrite(Path(c.file), file);
    // Whatever the utility library makes of the file is the result.
    D3DXIMAGE_INFO d3dx_info;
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
      EXPECT_EQ(capture.Lines(), std::vector<std::string>{ErrorLine(Path(c.file))}) << c.file;
    }
  }
}

TEST_F(TextureTableTest, BmpBlackBecomesTransparentThroughTheColourKey) {
  const auto picture = kxtest::TestPicture(8, 4, true);
  for (const char* name : {"key.bmp", "KEY2.BMP"}) {
    FileWrite(Path(name), kxtest::BmpFile24(8, 4, picture));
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

TEST_F(TextureTableTest, ReloadReleasesTheOldTextureAndANullNameKeepsIt) {
  FileWrite(Path("one.kxi"), kxtest::KxiFile(2, 2, kxtest::TestPicture(2, 2)));
  IDirect3DTexture9* texture = nullptr;
  D3DXIMAGE_INFO info;
  KXL::TextureLoad(texture, Path("one.kxi").c_str(), &info);
  ASSERT_NE(texture, nullptr);
  IDirect3DTexture9* first = texture;
  first->AddRef();

  KXL::TextureFileLoad(texture, "ignored", nullptr, &info);
  EXPECT_EQ(texture, first);

  KXL::TextureLoad(texture, Path("one.kxi").c_str(), &info);
  ASSERT_NE(texture, nullptr);
  EXPECT_NE(texture, first);
  EXPECT_EQ(first->Release(), 0u);  // our reference was the last one

  KXL::TextureLoad(texture, Path("missing.bmp").c_str(), &info);
  EXPECT_EQ(texture, nullptr);  // released, and nothing new
}

TEST_F(TextureTableTest, IdLoadFailedThenGood) {
  FileWrite(Path("good.bmp"), kxtest::BmpFile24(4, 4, kxtest::TestPicture(4, 4, true)));
  const int32_t base = Scene.TextureTable.Size();
  ASSERT_LT(base + 1, 1024);
  kxtest::Capture capture;
  EXPECT_EQ(KX.TextureIdLoad(Path("missing.bmp").c_str()), -1);
  EXPECT_EQ(KX.TextureIdLoad(Path("good.bmp").c_str()), base + 1);
  EXPECT_EQ(Scene.TextureTable.Size(), base + 2);

  // The log line, byte for byte in Shift-JIS.
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_EQ(capture.Lines()[0], ErrorLine(Path("missing.bmp")));
  EXPECT_NE(capture.Lines()[0].find(" Load\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81\x42"),
            std::string::npos);

  // The failed slot stays: in use, no texture, 32 x 32.
  const KXL::TextureSlot* failed = Scene.TextureTable.SlotGet(base);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->InUse, 1);
  EXPECT_EQ(failed->Texture, nullptr);
  EXPECT_STREQ(failed->Name, Path("missing.bmp").c_str());
  float w = 0, h = 0;
  failed->TextureSlotSizeGet(&w, &h);
  EXPECT_EQ(w, 32.0f);
  EXPECT_EQ(h, 32.0f);
  EXPECT_EQ(int32_t(KX.TextureIdTable[base]), -1);

  const KXL::TextureSlot* good = Scene.TextureTable.SlotGet(base + 1);
  ASSERT_NE(good, nullptr);
  EXPECT_NE(good->Texture, nullptr);
  EXPECT_EQ(Scene.TextureTable.TextureGet(base + 1), good->Texture);
  good->TextureSlotSizeGet(&w, &h);
  EXPECT_EQ(w, 4.0f);
  EXPECT_EQ(h, 4.0f);
  EXPECT_EQ(int32_t(KX.TextureIdTable[base + 1]), base + 1);

  // Outside the table there is no slot.
  EXPECT_EQ(Scene.TextureTable.SlotGet(-1), nullptr);
  EXPECT_EQ(Scene.TextureTable.SlotGet(Scene.TextureTable.Size()), nullptr);
  EXPECT_EQ(Scene.TextureTable.TextureGet(Scene.TextureTable.Size()), nullptr);
  KXL::TextureSlot unused;
  unused.TextureSlotSizeGet(&w, &h);
  EXPECT_EQ(w, 0.0f);
  EXPECT_EQ(h, 0.0f);
}

TEST_F(TextureTableTest, SlotLoadWritesTheCellItIsCalledOn) {
  FileWrite(Path("cell.bmp"), kxtest::BmpFile24(2, 2, kxtest::TestPicture(2, 2, true)));
  kxtest::Capture capture;
  KXL::TextureIdCell& cell = KX.TextureIdTable[7];
  const int32_t next = Scene.TextureTable.Size();
  EXPECT_EQ(cell.TextureSlotLoad(Path("cell.bmp").c_str()), next);
  EXPECT_EQ(int32_t(cell), next);
  EXPECT_NE(Scene.TextureTable.TextureGet(next), nullptr);

  EXPECT_EQ(cell.TextureSlotLoad(Path("missing.png").c_str()), -1);
  EXPECT_EQ(int32_t(cell), -1);
  EXPECT_EQ(Scene.TextureTable.Size(), next + 2);  // the failed load took an id too

  // A null name: a slot without a texture and no log line for it.
  const size_t lines = capture.Lines().size();
  EXPECT_EQ(cell.TextureSlotLoad(nullptr), -1);
  EXPECT_EQ(capture.Lines().size(), lines);
  EXPECT_EQ(Scene.TextureTable.Size(), next + 3);

  // A name of 300 characters is cut to 255 in the slot.
  const std::string long_name = std::string(kDir) + "\\" + std::string(290, 'n') + ".bmp";
  EXPECT_EQ(cell.TextureSlotLoad(long_name.c_str()), -1);
  const KXL::TextureSlot* slot = Scene.TextureTable.SlotGet(next + 3);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(std::strlen(slot->Name), 255u);
  EXPECT_EQ(std::string(slot->Name), long_name.substr(0, 255));
  KX.TextureIdTable[7] = -1;
}

// The table's side of a device made anew: release, then reload with the
// reader the first load used, from the folder the name resolved against then.
TEST_F(TextureTableTest, ReleasedTexturesReloadFromTheFolderTheyWereFoundIn) {
  char start[MAX_PATH];
  ASSERT_NE(_getcwd(start, sizeof start), nullptr);
  const std::string folder = std::string(start) + "\\" + kDir + "\\reload";
  _mkdir(folder.c_str());
  // KXI: the library's stretch (6 x 3 on 8 x 4); BMP: the utility loader.
  FileWrite(folder + "\\pic.kxi", kxtest::KxiFile(6, 3, kxtest::TestPicture(6, 3)));
  FileWrite(folder + "\\pic.bmp", kxtest::BmpFile24(8, 4, kxtest::TestPicture(8, 4, true)));
  FileWrite(folder + "\\gone.bmp", kxtest::BmpFile24(2, 2, kxtest::TestPicture(2, 2, true)));
  std::remove((folder + "\\never.bmp").c_str());

  ASSERT_EQ(_chdir(folder.c_str()), 0);
  const int32_t kxi = KX.TextureIdLoad("pic.kxi");
  const int32_t bmp = KX.TextureIdLoad("pic.bmp");
  const int32_t gone = KX.TextureIdLoad("gone.bmp");
  const int32_t never = KX.TextureIdLoad("never.bmp");
  ASSERT_EQ(_chdir(start), 0);  // the relative names no longer resolve here
  ASSERT_GE(kxi, 0);
  ASSERT_GE(bmp, 0);
  ASSERT_GE(gone, 0);
  ASSERT_EQ(never, -1);
  const int32_t never_id = Scene.TextureTable.Size() - 1;
  ASSERT_EQ(std::remove((folder + "\\gone.bmp").c_str()), 0);

  struct Before {
    int32_t id;
    std::vector<uint32_t> texels;
    D3DXIMAGE_INFO info;
  };
  std::vector<Before> before;
  for (int32_t id : {kxi, bmp}) {
    const KXL::TextureSlot* slot = Scene.TextureTable.SlotGet(id);
    before.push_back({id, Texels(slot->Texture), slot->Info});
    ASSERT_FALSE(before.back().texels.empty());
  }
  IDirect3DTexture9* old_bmp = Scene.TextureTable.TextureGet(bmp);
  old_bmp->AddRef();

  kxtest::Capture capture;
  Scene.TextureTable.TexturesRelease();
  for (int32_t id = 0; id < Scene.TextureTable.Size(); ++id)
    ASSERT_EQ(Scene.TextureTable.TextureGet(id), nullptr) << id;
  EXPECT_EQ(old_bmp->Release(), 0u);  // the table held no other reference

  Scene.TextureTable.TexturesReload();
  for (const Before& b : before) {
    const KXL::TextureSlot* slot = Scene.TextureTable.SlotGet(b.id);
    ASSERT_NE(slot->Texture, nullptr) << b.id;
    EXPECT_EQ(Texels(slot->Texture), b.texels) << b.id;
    EXPECT_EQ(std::memcmp(&slot->Info, &b.info, sizeof b.info), 0) << b.id;
  }
  EXPECT_STREQ(Scene.TextureTable.SlotGet(kxi)->Name, "pic.kxi");  // the name as given stays
  EXPECT_EQ(_stricmp(Scene.TextureTable.SlotGet(bmp)->Path, (folder + "\\pic.bmp").c_str()), 0);

  // The deleted file: a failed load's slot and the loader's line, once.
  const KXL::TextureSlot* lost = Scene.TextureTable.SlotGet(gone);
  EXPECT_EQ(lost->Texture, nullptr);
  EXPECT_EQ(lost->Info.Width, 32u);
  EXPECT_EQ(lost->Info.Height, 32u);
  EXPECT_EQ(lost->Path[0], '\0');
  // The slot that never loaded is not tried again.
  EXPECT_EQ(Scene.TextureTable.SlotGet(never_id)->Texture, nullptr);
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_EQ(_stricmp(capture.Lines()[0].c_str(), ErrorLine(folder + "\\gone.bmp").c_str()), 0)
      << capture.Lines()[0];

  // A second reload changes nothing: loaded slots keep their textures and
  // the lost one stays lost without another line.
  IDirect3DTexture9* kept = Scene.TextureTable.TextureGet(bmp);
  Scene.TextureTable.TexturesReload();
  EXPECT_EQ(Scene.TextureTable.TextureGet(bmp), kept);
  EXPECT_EQ(Scene.TextureTable.TextureGet(gone), nullptr);
  EXPECT_EQ(capture.Lines().size(), 1u);
}

TEST_F(TextureTableTest, IdsBeyondTheIdTableAreReturnedButNotRecorded) {
  FileWrite(Path("late.bmp"), kxtest::BmpFile24(2, 2, kxtest::TestPicture(2, 2, true)));
  while (Scene.TextureTable.Size() < 1030) ASSERT_GE(Scene.TextureSlotNew(), 0);
  std::vector<int32_t> before(1024);
  for (int i = 0; i < 1024; ++i) before[i] = KX.TextureIdTable[i];
  const HINSTANCE instance_before = KX.InstanceHandle;  // the member after the id table

  const int32_t id = KX.TextureIdLoad(Path("late.bmp").c_str());
  EXPECT_EQ(id, 1030);
  EXPECT_NE(Scene.TextureTable.TextureGet(id), nullptr);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(int32_t(KX.TextureIdTable[i]), before[i]) << i;
  EXPECT_EQ(KX.InstanceHandle, instance_before);
}

TEST_F(TextureTableTest, StageSetBindsUnbindsAndIgnoresUnknownIds) {
  FileWrite(Path("stage.bmp"), kxtest::BmpFile24(2, 2, kxtest::TestPicture(2, 2, true)));
  const int32_t id = KX.TextureIdLoad(Path("stage.bmp").c_str());
  ASSERT_GE(id, 0);
  IDirect3DTexture9* texture = Scene.TextureTable.TextureGet(id);
  auto bound = [] {
    IDirect3DBaseTexture9* t = nullptr;
    KXL::Device->GetTexture(0, &t);
    if (t) t->Release();
    return t;
  };
  KX.TextureStageSet(id);
  EXPECT_EQ(bound(), texture);
  for (int32_t unknown : {-2, Scene.TextureTable.Size(), 1 << 30}) {
    KX.TextureStageSet(unknown);
    EXPECT_EQ(bound(), texture) << unknown;
  }
  KX.TextureStageSet(-1);
  EXPECT_EQ(bound(), nullptr);
}

TEST_F(TextureTableTest, LoadsOnAnotherThreadWhileTheTableIsRead) {
  FileWrite(Path("tiny.kxi"), kxtest::KxiFile(2, 2, kxtest::TestPicture(2, 2)));
  const int32_t base = Scene.TextureTable.Size();
  const KXL::TextureSlot* first = Scene.TextureTable.SlotGet(0);
  ASSERT_NE(first, nullptr);
  constexpr int kLoads = 600;  // several chunks of the table
  std::vector<int32_t> ids(kLoads, -2);
  std::thread loader([&] {
    for (int i = 0; i < kLoads; ++i) {
      KXL::TextureIdCell cell{-2};
      ids[i] = cell.TextureSlotLoad(Path("tiny.kxi").c_str());
    }
  });
  int bad = 0;
  while (Scene.TextureTable.Size() < base + kLoads) {
    const int32_t size = Scene.TextureTable.Size();
    for (int32_t id = base; id < size; ++id) {
      const KXL::TextureSlot* slot = Scene.TextureTable.SlotGet(id);
      bad += !slot || slot->InUse != 1;
      Scene.TextureTable.TextureGet(id);
    }
  }
  loader.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(Scene.TextureTable.SlotGet(0), first);  // growth never moves a slot
  for (int i = 0; i < kLoads; ++i) {
    ASSERT_EQ(ids[i], base + i) << i;
    ASSERT_NE(Scene.TextureTable.TextureGet(ids[i]), nullptr) << i;
  }
}

}  // namespace
