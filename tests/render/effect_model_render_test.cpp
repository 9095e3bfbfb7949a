// The 3D model parts of a particle effect on screen, as a program plays an
// effect: the KXE file's model list loads through the model load road, each
// model part of an instance gets a 3D object of its own, the frame places it
// where the part's key puts it and draws the model there, and deleting the
// instance gives the objects back. A program's own object 0 stays where the
// program put it.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "anim2d/anim2d_scene.h"
#include "anim2d/effect_records.h"
#include "app/animation_update.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_store.h"
#include "render/frame_fixture.h"
#include "support/kxe_writer.h"
#include "support/temp_folder.h"
#include "support/x_writer.h"

namespace {

using KXL::KX;
using kxtest::Rgb;

constexpr char kFolder[] = "effect_model_render";
// The X cube's diffuse (0.5, 0.25, 1), drawn unlit.
constexpr uint32_t kCube = Rgb(127, 63, 255);
constexpr uint32_t kBack = Rgb(0, 0, 200);

class EffectModelRenderTest : public kxtest::FrameTest {
 protected:
  void SetUp() override {
    kxtest::FrameTest::SetUp();
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s", cwd);
    folder_ = std::string(cwd) + "\\" + kFolder;
    CreateDirectoryA(folder_.c_str(), nullptr);
    KXL::SceneObjectsFree();
  }
  void TearDown() override {
    KXL::EffectStore& fx = KXL::Effects();
    while (fx.InstanceCount() > 0) fx.InstanceDelete(0);
    KXL::SceneObjectsFree();
    if (model_ >= 0) KXL::ModelDelete(model_);
    KXL::ModelPurge();
    kxtest::FolderRemove(folder_);
    kxtest::FrameTest::TearDown();
  }

  // One pass of the main loop with a step of 1: the effects' clocks, the
  // models' clocks and poses with the objects' matrices, then the frame.
  void Pass() {
    KXL::Anim2DUpdate(1.0f);
    KXL::ModelReadinessPoll();
    KXL::ModelAnimationUpdate(1.0f);
    Frame([] {});
  }
  // The back-buffer pixel where world point (x, y, z) lands.
  uint32_t AtWorld(float x, float y, float z) {
    KXL::Vec3 s;
    KX.ScreenPosGet(&s, x, y, z);
    return At(int(s.x), int(s.y));
  }

  std::string folder_;
  int32_t model_ = -1;
};

TEST_F(EffectModelRenderTest, ModelPartsShowTheirModelWhereTheKeyPutsItUntilTheInstanceIsDeleted) {
  ASSERT_TRUE(kxtest::FileWrite(folder_ + "\\cube.x", kxtest::XBytes(kxtest::XCube())));
  kxtest::KxeFile f;
  f.frames = 600;
  f.models = {{kFolder, "cube.x"}};
  kxtest::KxePart billboard, placed;
  billboard.type = 3;
  placed.type = 4;
  kxtest::KxeKey left, right;
  left.position = {-6, 0, 0};
  right.position = {6, 0, 0};
  billboard.keys = {left};
  placed.keys = {right};
  f.parts = {billboard, placed};
  ASSERT_TRUE(kxtest::FileWrite(folder_ + "\\cubes.KXE", kxtest::KxeBytes(f)));

  // The program's own object 0, at the origin.
  const int32_t program_object = KX.ObjectCreate();
  ASSERT_EQ(program_object, 0);

  const int32_t data = KX.Effect.DataCreate();
  ASSERT_EQ(KX.KXE_Load(data, folder_.c_str(), "cubes.KXE"), 0);
  const int32_t model = model_ = KX.Effect.DataGet(data)->Models[0].Id;
  ASSERT_GE(model, 0) << "the model entry loads through the model load road";
  ASSERT_NE(KXL::ModelGet(model), nullptr);
  KXL::ModelLightingSet(KXL::ModelGet(model), 0);
  KX.ObjectGet(program_object)->ModelId = model;

  const int32_t instance = KX.Effect.InstanceCreate(0);
  KX.Effect.InstanceGet(instance)->DataId = data;
  KX.Effect.InstanceSetup(instance);
  const std::vector<int32_t> objects = KXL::Effects().InstanceObjects(instance);
  ASSERT_EQ(objects.size(), 2u);
  for (int32_t object : objects) {
    EXPECT_NE(object, program_object);
    ASSERT_NE(KX.ObjectGet(object), nullptr);
    EXPECT_TRUE(KX.ObjectGet(object)->InUse);
  }

  KX.CameraPosSet(0, 0, -30);
  KX.CameraTargetSet(0, 0, 0);
  for (int pass = 0; pass < 3; ++pass) Pass();
  EXPECT_EQ(AtWorld(-6, 0, 0), kCube) << "the billboard part";
  EXPECT_EQ(AtWorld(6, 0, 0), kCube) << "the placed part";
  EXPECT_EQ(AtWorld(0, 0, 0), kCube) << "the program's object";
  EXPECT_EQ(AtWorld(-3, 0, 0), kBack);
  EXPECT_EQ(AtWorld(3, 0, 0), kBack);
  const KXL::Vec3 origin = KX.ObjectGet(program_object)->Position;
  EXPECT_EQ(origin.x, 0.0f);
  EXPECT_EQ(origin.y, 0.0f);
  EXPECT_EQ(origin.z, 0.0f);

  KX.Effect.InstanceDelete(instance);
  for (int32_t object : objects) EXPECT_FALSE(KX.ObjectGet(object)->InUse) << object;
  Pass();
  Pass();
  EXPECT_EQ(AtWorld(-6, 0, 0), kBack);
  EXPECT_EQ(AtWorld(6, 0, 0), kBack);
  EXPECT_EQ(AtWorld(0, 0, 0), kCube);
  // The objects given back are the next ones made.
  EXPECT_EQ(KX.ObjectCreate(), std::min(objects[0], objects[1]));
}

}  // namespace
