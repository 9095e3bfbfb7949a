// The loaders with their files: what each shows for a file it cannot use,
// what it leaves behind, and the textures it loads.
#include "anim2d/anim2d_scene.h"

#include <gtest/gtest.h>

#include <direct.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "anim2d/bone_mesh_records.h"
#include "anim2d/obj2_records.h"
#include "core/media/media.h"
#include "app/animation_update.h"
#include "app/main_loop.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "support/child_test.h"
#include "support/d3d_fixture.h"
#include "support/image_fixtures.h"
#include "support/kxa_writer.h"
#include "support/kxb_writer.h"
#include "support/kxe_writer.h"
#include "support/log_capture.h"

namespace {

using KXL::KX;
using kxtest::Bytes;

// The fixture files are written into this folder, which is relative to the working directory and
// is made in SetUp.
constexpr char kDir[] = "anim2d_scene_fixtures";

// The expected log and box texts are built from this same backslash-joined path.
std::string In(const char* name) { return std::string(kDir) + "\\" + name; }

// The result holds only the magic, the version and one zero 32-bit value. That is enough to reach
// each loader's kind and version checks, as the cases below show.
Bytes Header(const char* magic, int32_t version) {
  kxtest::ByteWriter w;
  w.Chars(magic).I32(version).I32(0);
  return w.Take();
}

// The format's %s takes the path; any text longer than 1023 bytes is cut short.
std::string Texted(const char* format, const std::string& path) {
  char text[1024];
  std::snprintf(text, sizeof text, format, path.c_str());
  return text;
}

class Anim2DSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KX.LogWindowCreate();
    _mkdir(kDir);
    // Clearing the 2D object list in both SetUp and TearDown keeps one test's objects from
    // shifting the next test's ids. KXB_FreeAll empties the bone-mesh slots that a test loaded.
    KXL::Obj2Objects().Clear();
  }
  void TearDown() override {
    KXL::Obj2Objects().Clear();
    KX.KXB_FreeAll();
  }
  // The capture records the message boxes, log lines and trace lines that each test checks and
  // clears.
  kxtest::Capture capture_;
};

struct Refusal {
  const char* name;
  Bytes bytes;
  const char* box;  // the message box's format, or null
};

TEST_F(Anim2DSceneTest, ObjectLoadRefusesWhatItCannotReadAndKeepsTheCreatedObject) {
  kxtest::KxaFile too_many = kxtest::KxaSample(2004050);
  // A texture count of 33 is refused with the same text as a file of the wrong kind.
  too_many.texture_count = 33;
  const Refusal cases[] = {
      {"kind.KXA", Header("KXB", 2004050), "%s は、KXA形式ではありません。"},
      {"old.KXA", Header("KXA", 2002999),
       "KXA形式のバージョンが古いので\n読み込むことができません。\n\n%s"},
      {"new.KXA", Header("KXA", 2004051),
       "KXA形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s"},
      {"count.KXA", kxtest::KxaBytes(too_many), "%s は、KXA形式ではありません。"},
  };
  for (const Refusal& c : cases) {
    ASSERT_TRUE(kxtest::FileWrite(In(c.name), c.bytes));
    capture_.Clear();
    const int32_t before = KX.Obj2_Count();
    EXPECT_EQ(KX.Obj2_Load(kDir, c.name), -1) << c.name;
    // The object is created before the file is judged, so the count rises by one even though -1 is
    // returned. The object left behind has no textures and two parts.
    EXPECT_EQ(KX.Obj2_Count(), before + 1) << c.name;
    ASSERT_EQ(capture_.Boxes().size(), 1u) << c.name;
    EXPECT_EQ(capture_.Boxes()[0].text, Texted(c.box, In(c.name)));
    const KXL::Obj2Data* obj = KX.Obj2_Get(before);
    EXPECT_EQ(obj->TextureCount, 0);
    EXPECT_EQ(obj->PartCount, 2);
  }
  capture_.Clear();
  // A file that cannot be opened gives one log line and no box.
  EXPECT_EQ(KX.Obj2_Load(kDir, "missing.KXA"), -1);
  ASSERT_EQ(capture_.Lines().size(), 1u);
  EXPECT_EQ(capture_.Lines()[0], In("missing.KXA") + " を開くことができませんでした。");
  EXPECT_TRUE(capture_.Boxes().empty());
}

TEST_F(Anim2DSceneTest, ObjectLoadOfAnUnreadVersionGivesAnIdWithTheDefaults) {
  // Version 2004049 lies between the refused versions and the ones the loader reads. It gets an id
  // without a box, reports version 2004050, holds no textures, and its path is kept.
  ASSERT_TRUE(kxtest::FileWrite(In("between.KXA"), Header("KXA", 2004049)));
  const int32_t id = KX.Obj2_Load(kDir, "between.KXA");
  ASSERT_GE(id, 0);
  EXPECT_TRUE(capture_.Boxes().empty());
  EXPECT_EQ(KX.Obj2_Get(id)->Version, 2004050);
  EXPECT_EQ(KX.Obj2_Get(id)->TextureCount, 0);
  EXPECT_EQ(std::string(KX.Obj2_Get(id)->Path), In("between.KXA"));
}

TEST_F(Anim2DSceneTest, ObjectTexturesLoadFromTheFolderAndOldFilesTakeTheirCentresFromThem) {
  // Textures need a device, so the test stops here if none can be made.
  kxtest::D3DFixture device;
  ASSERT_TRUE(device.Ok());
  ASSERT_TRUE(kxtest::FileWrite(In("wide.bmp"), kxtest::BmpFile24(64, 32, std::vector<uint32_t>(64 * 32, 0xff808080))));
  for (int32_t version : {2004000, 2004050}) {
    kxtest::KxaFile f = kxtest::KxaSample(version);
    // The second texture names a file that does not exist.
    f.textures = {{"wide.bmp", 5, 7}, {"absent.bmp", 1, 2}};
    ASSERT_TRUE(kxtest::FileWrite(In("centres.KXA"), kxtest::KxaBytes(f)));
    const int32_t id = KX.Obj2_Load(kDir, "centres.KXA");
    ASSERT_GE(id, 0) << version;
    const KXL::Obj2Data* obj = KX.Obj2_Get(id);
    const KXL::Obj2State* state = KXL::Obj2Objects().StateGet(id);
    EXPECT_EQ(std::string(obj->TextureNames[0]), In("wide.bmp"));
    ASSERT_NE(state->Textures[0], nullptr);
    EXPECT_EQ(state->TextureInfo[0]->Width, 64);
    EXPECT_EQ(state->Textures[1], nullptr);
    EXPECT_EQ(state->TextureInfo[1]->Width, 32);  // an image that did not load counts as 32 x 32
    if (version == 2004000) {
      // In version 2004000 files the centre is half the image: 64/2 = 32 and 32/2 = 16. The
      // missing image counts as 32 wide, which gives 16.
      EXPECT_EQ(obj->CentreX[0], 32);
      EXPECT_EQ(obj->CentreY[0], 16);
      EXPECT_EQ(obj->CentreX[1], 16);
    } else {
      // Later files keep the centres they store, here 5 and 7.
      EXPECT_EQ(obj->CentreX[0], 5);
      EXPECT_EQ(obj->CentreY[0], 7);
    }
  }
}

TEST_F(Anim2DSceneTest, BoneMeshLoadTextsAndSlots) {
  // An empty file name shows a box and returns 0.
  EXPECT_EQ(KX.KXB_Load(0, ""), 0);
  ASSERT_EQ(capture_.Boxes().size(), 1u);
  EXPECT_EQ(capture_.Boxes()[0].text, "ファイル名が指定されていません。");

  ASSERT_TRUE(kxtest::FileWrite(In("mesh.KXB"), kxtest::KxbBytes(kxtest::KxbSample(2004020))));
  EXPECT_EQ(KX.KXB_Load(32, In("mesh.KXB").c_str()), 0);  // no such slot
  // Slot -1 is refused like slot 32, and returns 0.
  EXPECT_EQ(KX.KXB_Load(-1, In("mesh.KXB").c_str()), 0);

  ASSERT_TRUE(kxtest::FileWrite(In("kind.KXB"), Header("KXA", 2004020)));
  capture_.Clear();
  EXPECT_EQ(KX.KXB_Load(1, In("kind.KXB").c_str()), 0);
  ASSERT_EQ(capture_.Boxes().size(), 1u);
  EXPECT_EQ(capture_.Boxes()[0].text, Texted("%s は、KXB形式ではありません。", In("kind.KXB")));

  // A version no reader handles: an empty slot stays empty, a full one is
  // marked loaded again under the new name.
  ASSERT_TRUE(kxtest::FileWrite(In("between.KXB"), Header("KXB", 2004010)));
  EXPECT_EQ(KX.KXB_Load(2, In("between.KXB").c_str()), 0);
  EXPECT_EQ(KX.KXB_ObjectTable(2), nullptr);
  ASSERT_EQ(KX.KXB_Load(2, In("mesh.KXB").c_str()), 1);
  EXPECT_EQ(KX.KXB_Load(2, In("between.KXB").c_str()), 1);
  EXPECT_EQ(std::string(KX.KXB_ObjectTable(2)->Name), In("between.KXB"));
  // A bone count of 3 cannot come from a header-only file, so the earlier mesh's data is still
  // there under the new name.
  EXPECT_EQ(KX.KXB_ObjectTable(2)->BoneCount, 3);

  capture_.Clear();
  // A missing file gives a log line and returns 0.
  EXPECT_EQ(KX.KXB_Load(4, In("missing.KXB").c_str()), 0);
  ASSERT_EQ(capture_.Lines().size(), 1u);
  EXPECT_EQ(capture_.Lines()[0], In("missing.KXB") + " を開くことができませんでした。");
}

// Reading or freeing bone-mesh slots before any mesh was loaded makes no
// table (about 550 KB): the answers are an empty table's. The first load
// makes it, and the same calls then reach it.
TEST_F(Anim2DSceneTest, BoneMeshCallsBeforeAnyLoadMakeNoTable) {
  if (kxtest::RanInFreshProcess()) return;
  // This holds only if nothing earlier in the process loaded a mesh.
  ASSERT_EQ(KXL::BoneMeshesMade(), nullptr);
  // In-range slots 0 and 31 answer null, just like out-of-range slots -1 and 32.
  for (int32_t slot : {0, 31, -1, 32}) EXPECT_EQ(KX.KXB_ObjectTable(slot), nullptr) << slot;
  KX.KXB_SlotFree(0);
  KX.KXB_SlotFree(-1);
  KX.KXB_FreeAll();
  KX.KXB_SkinAll();
  EXPECT_EQ(KXL::BoneMeshesMade(), nullptr);

  ASSERT_TRUE(kxtest::FileWrite(In("first.KXB"), kxtest::KxbBytes(kxtest::KxbSample(2004020))));
  ASSERT_EQ(KX.KXB_Load(3, In("first.KXB").c_str()), 1);
  ASSERT_NE(KXL::BoneMeshesMade(), nullptr);
  ASSERT_NE(KX.KXB_ObjectTable(3), nullptr);
  // The loader's accessor and the made table hand out the same mesh pointer.
  EXPECT_EQ(KX.KXB_ObjectTable(3), KXL::BoneMeshesMade()->Mesh(3));
  KX.KXB_SlotFree(3);
  EXPECT_EQ(KX.KXB_ObjectTable(3), nullptr);
  EXPECT_FALSE(KXL::BoneMeshesMade()->IsLoaded(3));
}

TEST_F(Anim2DSceneTest, EffectLoadNeedsItsDataAndShowsItsTexts) {
  ASSERT_TRUE(kxtest::FileWrite(In("fx.KXE"), kxtest::KxeBytes(kxtest::KxeSample(2009110))));
  // Data ids past the count, or negative ones, are refused with -1.
  EXPECT_EQ(KX.KXE_Load(KX.Effect.DataCount() + 5, kDir, "fx.KXE"), -1);
  EXPECT_EQ(KX.KXE_Load(-1, kDir, "fx.KXE"), -1);

  const int32_t id = KX.Effect.DataCreate();
  // The four-character magic "KXE!" with a version one past 2009110 gives the "too new" box.
  ASSERT_TRUE(kxtest::FileWrite(In("new.KXE"), Header("KXE!", 2009111)));
  EXPECT_EQ(KX.KXE_Load(id, kDir, "new.KXE"), -1);
  ASSERT_EQ(capture_.Boxes().size(), 1u);
  EXPECT_EQ(capture_.Boxes()[0].text,
            Texted("KXE形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s",
                   In("new.KXE")));

  // Textures that do not exist get id -1; the parts come in file order with
  // their frame tables.
  ASSERT_EQ(KX.KXE_Load(id, kDir, "fx.KXE"), 0);
  const KXL::EffectData* data = KX.Effect.DataGet(id);
  ASSERT_EQ(data->Textures.size(), 2u);
  EXPECT_EQ(data->Textures[0].Id, -1);
  ASSERT_FALSE(data->Parts.empty());
  // Each part's frame table is sized to the data's frame count.
  EXPECT_EQ(data->Parts[0].FrameTableSize, data->FrameCount);
  EXPECT_EQ(std::string(data->Path), In("fx.KXE"));
}

// Creating and loading 2D objects and effect data passes its lines to the
// trace hook: the ids made and the files loaded, the parts a file gave.
TEST_F(Anim2DSceneTest, CreatorsAndLoadersPassTheirLinesToTheTraceHook) {
  ASSERT_TRUE(kxtest::FileWrite(In("object.KXA"), kxtest::KxaBytes(kxtest::KxaSample(2004050))));
  kxtest::KxeFile effect = kxtest::KxeSample(2009100);
  ASSERT_EQ(effect.parts.size(), 2u);
  ASSERT_TRUE(kxtest::FileWrite(In("fx.KXE"), kxtest::KxeBytes(effect)));
  // The counts taken before any call are the ids that the next creators will hand out.
  const int32_t object = KX.Obj2_Count();
  const int32_t data = KX.Effect.DataCount();
  const std::string object_path = In("object.KXA"), effect_path = In("fx.KXE");
  auto line = [](const char* format, int32_t id, const std::string& path = "") {
    char text[512];
    std::snprintf(text, sizeof text, format, id, path.c_str());
    return std::string(text);
  };
  struct Case {
    const char* name;
    std::function<void()> call;
    std::vector<std::string> lines;
  };
  // The cases run in order, so Obj2_Load makes id object + 1 after Obj2_Create took object.
  // KXE_Load writes its own line before parts 0 and 1 of the two-part effect.
  const Case cases[] = {
      {"Obj2_Create", [] { KX.Obj2_Create(); }, {line("KX.Obj2_Create() ID:%d", object)}},
      {"Obj2_Load", [] { KX.Obj2_Load(kDir, "object.KXA"); },
       {line("KX.Obj2_Create() ID:%d", object + 1), line("Obj2_Load id:%d %s", object + 1, object_path)}},
      {"Effect.DataCreate", [] { KX.Effect.DataCreate(); }, {line("KX.Effect.DataCreate() ID:%d", data)}},
      {"KXE_Load", [data] { KX.KXE_Load(data, kDir, "fx.KXE"); },
       {line("KXE_Load id:%d %s", data, effect_path), line("KX.Effect.Data.Parts.Create() ID:%d", 0),
        line("KX.Effect.Data.Parts.Create() ID:%d", 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing before each call means each case compares only its own traces.
    capture_.Clear();
    c.call();
    EXPECT_EQ(capture_.Traces(), c.lines);
  }
}

// A program's own motion and frame of a 2D object, through the setters:
// the library's update then animates from there.
TEST_F(Anim2DSceneTest, ProgramsStartAMotionOfTheirChoice) {
  // Motion 0 has 60 frames, motion 1 30.
  ASSERT_TRUE(kxtest::FileWrite(In("two.KXA"), kxtest::KxaBytes(kxtest::KxaSample(2004050, 2))));
  const int32_t id = KX.Obj2_Load(kDir, "two.KXA");
  KXL::Obj2Data* obj = KX.Obj2_Get(id);
  ASSERT_NE(obj, nullptr);
  // One update of 1.0 moves the object from frame 0 to 1.
  KXL::Anim2DUpdate(1.0f);
  ASSERT_EQ(obj->Frame, 1);
  // Choosing a motion restarts it at frame 0.
  EXPECT_TRUE(KXL::Obj2_MotionSet(obj, 1));
  EXPECT_EQ(obj->Motion, 1);
  EXPECT_EQ(obj->Frame, 0);
  // After 35 updates the frame is 5, because 35 wraps at motion 1's 30 frames.
  for (int pass = 0; pass < 35; ++pass) KXL::Anim2DUpdate(1.0f);
  EXPECT_EQ(obj->Frame, 5);  // wrapped at motion 1's 30 frames
  // A motion the object does not have changes nothing.
  for (int32_t bad : {-1, 2}) {
    // With two motions, ids -1 and 2 fall outside.
    EXPECT_FALSE(KXL::Obj2_MotionSet(obj, bad)) << bad;
    EXPECT_EQ(obj->Motion, 1);
    EXPECT_EQ(obj->Frame, 5);
  }
  // A null object is refused.
  EXPECT_FALSE(KXL::Obj2_MotionSet(nullptr, 0));
}

TEST_F(Anim2DSceneTest, ProgramsShowTheFrameOfTheirChoice) {
  ASSERT_TRUE(kxtest::FileWrite(In("one.KXA"), kxtest::KxaBytes(kxtest::KxaSample(2004050))));
  const int32_t id = KX.Obj2_Load(kDir, "one.KXA");
  KXL::Obj2Data* obj = KX.Obj2_Get(id);
  ASSERT_NE(obj, nullptr);
  // The figure's first keyed part shows its key of frame 20: x 30, y 5, angle 90.
  EXPECT_TRUE(KXL::Obj2_FrameSet(obj, 20));
  // The update poses the parts for the chosen frame.
  KX.Obj2_UpdateAll();
  EXPECT_EQ(obj->Parts[1].Current.X, 30.0f);
  EXPECT_EQ(obj->Parts[1].Current.Y, 5.0f);
  EXPECT_EQ(obj->Parts[1].Current.Angle, 90.0f);
  // A frame beyond the motion wraps to 0 at the next update.
  EXPECT_TRUE(KXL::Obj2_FrameSet(obj, 100));
  KXL::Anim2DUpdate(1.0f);
  EXPECT_EQ(obj->Frame, 0);
  EXPECT_EQ(obj->Parts[1].Current.X, 0.0f);
  EXPECT_FALSE(KXL::Obj2_FrameSet(nullptr, 3));
}

}  // namespace
