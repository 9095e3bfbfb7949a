#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/texture/texture_fixture.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "support/image_fixtures.h"
#include "support/child_test.h"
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
using TextureTableTest = kxtest::TextureTest;

TEST_F(TextureTableTest, IdLoadFailedThenGood) {
  ASSERT_TRUE(kxtest::FileWrite(Path("good.bmp"), kxtest::BmpFile24(4, 4, kxtest::TestPicture(4, 4, true))));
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
  ASSERT_TRUE(kxtest::FileWrite(Path("cell.bmp"), kxtest::BmpFile24(2, 2, kxtest::TestPicture(2, 2, true))));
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
  ASSERT_TRUE(kxtest::FileWrite(folder + "\\pic.kxi", kxtest::KxiFile(6, 3, kxtest::TestPicture(6, 3))));
  ASSERT_TRUE(kxtest::FileWrite(folder + "\\pic.bmp", kxtest::BmpFile24(8, 4, kxtest::TestPicture(8, 4, true))));
  ASSERT_TRUE(kxtest::FileWrite(folder + "\\gone.bmp", kxtest::BmpFile24(2, 2, kxtest::TestPicture(2, 2, true))));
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

  Scene.TextureTable.TexturesReload(KXL::Device);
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
  Scene.TextureTable.TexturesReload(KXL::Device);
  EXPECT_EQ(Scene.TextureTable.TextureGet(bmp), kept);
  EXPECT_EQ(Scene.TextureTable.TextureGet(gone), nullptr);
  EXPECT_EQ(capture.Lines().size(), 1u);
}

// In a process of its own: the table only grows, and other tests need ids
// below 1024.
TEST_F(TextureTableTest, IdsBeyondTheIdTableAreReturnedButNotRecorded) {
  if (kxtest::RanInFreshProcess()) return;
  ASSERT_TRUE(kxtest::FileWrite(Path("late.bmp"), kxtest::BmpFile24(2, 2, kxtest::TestPicture(2, 2, true))));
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
  ASSERT_TRUE(kxtest::FileWrite(Path("stage.bmp"), kxtest::BmpFile24(2, 2, kxtest::TestPicture(2, 2, true))));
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
  ASSERT_TRUE(kxtest::FileWrite(Path("tiny.kxi"), kxtest::KxiFile(2, 2, kxtest::TestPicture(2, 2))));
  if (Scene.TextureTable.Size() == 0) {
    ASSERT_EQ(Scene.TextureSlotNew(), 0);  // a slot to watch
  }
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
