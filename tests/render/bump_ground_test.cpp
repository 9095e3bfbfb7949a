// The bump-mapped ground on a real device: a model of draw type BUMPGROUND
// shows the library's ground (its mesh, picture and normal map from the data
// folder beside the executable) under the circling light; missing files are
// logged at every draw and leave the ground unready.
#include "render/bump_ground.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/display/device_resource.h"
#include "core/texture/texture_table.h"
#include "render/effect_slots.h"
#include "render/material_fixture.h"
#include "support/log_capture.h"

namespace KXL {
namespace {

// The fixture's model as BUMPGROUND, under a world transform that turns the
// ground (the plane y = 0, 100 units wide) to face the camera: it fills the
// whole picture.
class BumpGroundTest : public MaterialDrawTest {
 protected:
  // The log lines go through the log window.
  static void SetUpTestSuite() { KX.LogWindowCreate(); }
  void SetUp() override {
    MaterialDrawTest::SetUp();
    TypeSet(VB_TYPE::BUMPGROUND);
    D3DXMATRIX facing;
    D3DXMatrixRotationX(&facing, -D3DX_PI / 2);
    fixture_.Device()->SetTransform(D3DTS_WORLD, &facing);
    std::snprintf(KX.ExeFolder, sizeof KX.ExeFolder, "%s", kxtest::ExeFolderGet().c_str());
    std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s", "elsewhere");
  }

  // Pixels other than the background, and the number of different colours.
  int32_t Covered() const {
    int32_t n = 0;
    for (const bool drawn : Mask()) n += drawn;
    return n;
  }
  size_t Colours() const { return std::set<uint32_t>(pixels_.begin(), pixels_.end()).size(); }
  // The ground is ready and fills the picture with its pavement's blocks and
  // joints, lit by its relief.
  void ExpectGroundShown() const {
    EXPECT_EQ(BumpGroundStateGet().ready, 1);
    EXPECT_EQ(Covered(), int32_t(kSize * kSize));
    EXPECT_GT(Colours(), 8u);
  }
};

TEST_F(BumpGroundTest, TheGroundIsLoadedAndDrawnThroughItsEffectFromTheFirstDraw) {
  EffectSlotGet(kEffectBumpGround).reload = 1;
  kxtest::Capture capture;
  const float start = BumpGroundStateGet().time;  // it only grows, test after test
  EXPECT_EQ(Draw(), 0);  // the ground counts no polygons
  EXPECT_EQ(std::string(KX.DataFolder), kxtest::ExeFolderGet() + "\\Data");
  EXPECT_EQ(EffectSlotGet(kEffectBumpGround).reload, 0);
  EXPECT_NE(EffectSlotGet(kEffectBumpGround).effect, nullptr);
  EXPECT_TRUE(capture.Boxes().empty());
  EXPECT_TRUE(capture.Lines().empty());
  ExpectGroundShown();
  const std::vector<uint32_t> first = pixels_;

  // The light circles with the ground's own time, 0.01 a draw: the shading
  // moves over the relief.
  for (int i = 1; i < 100; ++i) Draw();
  EXPECT_NEAR(BumpGroundStateGet().time - start, 1.0f, 1e-4f);
  int32_t changed = 0;
  for (size_t i = 0; i < first.size(); ++i) changed += first[i] != pixels_[i];
  EXPECT_GT(changed, int32_t(kSize * kSize / 4));

  // A new device loads it all again at the next draw.
  DeviceResource& resource = BumpGroundResource();
  resource.DeviceDestroy();
  EXPECT_EQ(BumpGroundStateGet().ready, 0);
  Draw();
  ExpectGroundShown();
}

TEST_F(BumpGroundTest, WithoutItsEffectTheGroundPictureIsDrawnByTheFixedFunction) {
  // The slot has no effect and is not marked: its box was shown already.
  std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s\\Data", kxtest::ExeFolderGet().c_str());
  kxtest::Capture capture;
  Draw();
  EXPECT_EQ(EffectSlotGet(kEffectBumpGround).effect, nullptr);
  EXPECT_TRUE(capture.Boxes().empty());
  EXPECT_TRUE(capture.Lines().empty());
  ExpectGroundShown();
}

// A folder standing in for the executable's, whose data folder holds the
// ground's files that a case names.
class GroundFolder {
 public:
  explicit GroundFolder(const std::vector<std::string>& files) {
    root_ = kxtest::ExeFolderGet() + "\\ground_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(root_.c_str(), nullptr);
    CreateDirectoryA((root_ + "\\Data").c_str(), nullptr);
    CreateDirectoryA(Ground().c_str(), nullptr);
    for (const std::string& f : files) Add(f);
  }
  ~GroundFolder() {
    for (const char* f : {"BumpGround.jpg", "BumpGroundNormal.tga", "BumpGround.x"})
      DeleteFileA((Ground() + "\\" + f).c_str());
    RemoveDirectoryA(Ground().c_str());
    RemoveDirectoryA((root_ + "\\Data").c_str());
    RemoveDirectoryA(root_.c_str());
  }
  GroundFolder(const GroundFolder&) = delete;
  GroundFolder& operator=(const GroundFolder&) = delete;

  void Add(const std::string& file) {
    const std::string from = kxtest::ExeFolderGet() + "\\Data\\BumpGround\\" + file;
    EXPECT_TRUE(CopyFileA(from.c_str(), (Ground() + "\\" + file).c_str(), FALSE)) << file;
  }
  const std::string& Root() const { return root_; }

 private:
  std::string Ground() const { return root_ + "\\Data\\BumpGround"; }
  std::string root_;
};

TEST_F(BumpGroundTest, MissingFilesAreLoggedAtEveryDrawWithoutGrowingTheTextureTable) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    const char* line;
    std::string missing;
  };
  const Case cases[] = {
      {"nothing", {}, "*** Load Error *** BumpGround\\BumpGround.jpg", "BumpGround.jpg"},
      {"no normal map", {"BumpGround.jpg", "BumpGround.x"}, "*** Init Error *** BUMP_GROUND()",
       "BumpGroundNormal.tga"},
      {"no mesh", {"BumpGround.jpg", "BumpGroundNormal.tga"}, "*** Init Error *** BUMP_GROUND()", "BumpGround.x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BumpGroundRelease();
    GroundFolder folder(c.files);
    std::snprintf(KX.ExeFolder, sizeof KX.ExeFolder, "%s", folder.Root().c_str());
    EffectSlotGet(kEffectBumpGround).reload = 1;  // sets the data folder from the executable's
    const int32_t textures = Scene.TextureTable.Size();
    kxtest::Capture capture;
    for (int i = 0; i < 3; ++i) Draw();
    EXPECT_EQ(capture.Boxes().size(), 1u);  // the effect, once for its marking
    ASSERT_EQ(capture.Lines().size(), 3u);
    for (const std::string& line : capture.Lines()) EXPECT_EQ(line, c.line);
    EXPECT_EQ(BumpGroundStateGet().ready, 0);
    EXPECT_EQ(Covered(), 0);
    EXPECT_EQ(Scene.TextureTable.Size(), textures);

    // Once the file is there the next draw loads the rest and draws.
    folder.Add(c.missing);
    if (c.files.empty()) {
      folder.Add("BumpGroundNormal.tga");
      folder.Add("BumpGround.x");
    }
    capture.Clear();
    Draw();
    EXPECT_TRUE(capture.Lines().empty());
    ExpectGroundShown();
    BumpGroundRelease();  // before the folder goes
  }
}

}  // namespace
}  // namespace KXL
