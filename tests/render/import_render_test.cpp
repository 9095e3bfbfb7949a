// Models of the foreign formats on screen: each fixture goes through
// ModelLoad (the loader thread and the importer of its extension), becomes
// ready as the main loop makes models ready, is placed as a 3D object and
// drawn by the library's frame; the readback shows its material colour at the
// middle of the screen and the background beside it.
#include <windows.h>

#include <algorithm>
#include <memory>

#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_store.h"
#include "models/objects.h"
#include "render/frame_fixture.h"
#include "support/lwo_writer.h"
#include "support/temp_folder.h"
#include "support/x_writer.h"

namespace {

using KXL::KX;
using kxtest::Rgb;

// The writer's unit cube lists its corners counter-clockwise seen from
// outside; a LightWave file lists them clockwise, as here. The importer makes
// it ten units wide.
kxtest::Bytes LwoOutwardCube() {
  kxtest::LwoFile cube = kxtest::LwoCube();
  for (auto& polygon : cube.polygons) std::reverse(polygon.points.begin(), polygon.points.end());
  return kxtest::LwoBytes(cube);
}

class ImportRenderTest : public kxtest::FrameTest {
 protected:
  void SetUp() override {
    kxtest::FrameTest::SetUp();
    folder_ = std::make_unique<kxtest::WorkingFolder>("import_render");
  }
  void TearDown() override {
    KX.LightingOn = 0;
    KXL::SceneObjectsFree();
    if (model_ >= 0) KXL::ModelDelete(model_);
    KXL::ModelPurge();
    folder_.reset();
    kxtest::FrameTest::TearDown();
  }

  // Loads `bytes` as `file` and shows it as an object at the origin; unlit
  // unless asked, so that the pixel is the material colour itself.
  void Place(const char* file, const kxtest::Bytes& bytes, bool lit = false) {
    ASSERT_TRUE(kxtest::FileWrite(file, bytes));
    model_ = KX.ModelLoad(file);
    ASSERT_GE(model_, 0);
    ASSERT_TRUE(KXL::ModelLoadedCheck(model_));
    KXL::ModelData* model = KXL::ModelGet(model_);
    ASSERT_NE(model, nullptr);
    ASSERT_GT(model->FaceCount, 0) << file << " was refused";
    KXL::ModelLightingSet(model, lit ? 1 : 0);
    KXL::ModelReadinessPoll();
    ASSERT_TRUE(KXL::ModelReadyCheck(model));
    KXL::ModelAnimationUpdate(1.0f);  // the pass's pose step builds the draw data
    const int32_t object = KX.ObjectCreate();
    ASSERT_GE(object, 0);
    KX.ObjectGet(object)->ModelId = model_;
    KX.ObjectMatrixUpdate(object);
  }

  static bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
      if (d < -2 || d > 2) return false;
    }
    return true;
  }

  std::unique_ptr<kxtest::WorkingFolder> folder_;
  int32_t model_ = -1;
};

TEST_F(ImportRenderTest, ImportedModelsAreDrawnInTheirMaterialColour) {
  struct Case {
    const char* file;
    kxtest::Bytes bytes;
    float cx, cy;       // the middle of the model's face towards the camera
    uint32_t colour;    // its material colour
  };
  const Case cases[] = {
      // The cube with the red surface.
      {"cube.LWO", LwoOutwardCube(), 5, 5, Rgb(255, 0, 0)},
      // The cube of side 2 around the origin, diffuse (0.5, 0.25, 1).
      {"cube.x", kxtest::XBytes(kxtest::XCube()), 0.0f, 0.0f, Rgb(127, 63, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Place(c.file, c.bytes);
    KX.CameraPosSet(c.cx, c.cy, -30);
    KX.CameraTargetSet(c.cx, c.cy, 0);
    Frame([] {});
    EXPECT_PRED2(Near, At(width_ / 2, height_ / 2), c.colour)
        << std::hex << At(width_ / 2, height_ / 2);
    EXPECT_EQ(At(2, height_ / 2), Rgb(0, 0, 200));  // the background beside it
    KXL::SceneObjectsFree();
    KXL::ModelDelete(model_);
    KXL::ModelPurge();
    model_ = -1;
  }
}

// LightWave files carry no normals: the importer's computed ones must face
// outwards, so that the face towards the camera shows its colour when the
// light is beside the camera and goes dark when the light is behind the cube.
TEST_F(ImportRenderTest, AFormatWithoutNormalsIsLitFromOutside) {
  Place("cube.lwo", LwoOutwardCube(), true);
  KX.LightingOn = 1;  // as LibInit leaves it
  KX.CameraPosSet(5, 5, -30);
  KX.CameraTargetSet(5, 5, 0);
  KX.LightColorSet(1, 1, 1);
  KX.AmbientSet(0, 0, 0);
  KX.LightPosSet(5, 5, -30);
  Frame([] {});
  const uint32_t front = At(width_ / 2, height_ / 2);
  KX.LightPosSet(5, 5, 40);
  Frame([] {});
  const uint32_t behind = At(width_ / 2, height_ / 2);
  // Corner normals are the averages of three faces, at about 68 degrees to
  // the light: some 0.37 of the colour.
  EXPECT_GT((front >> 16) & 0xFF, 64u) << std::hex << front;
  EXPECT_EQ(front & 0xFFFF, 0u) << std::hex << front;
  EXPECT_LT((behind >> 16) & 0xFF, 32u) << std::hex << behind;
}

}  // namespace
