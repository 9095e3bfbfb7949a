// The scene frame on Wine's device: the per-frame material and light, the
// viewport left alone by the default layout, the frame that cannot re-enter
// itself, a failed BeginScene, the screen cull of the objects and the
// renderer's counters, and recovery from a device lost with text on
// screen.
#include "core/system/lib_scene.h"
#include "render/scene_render.h"

#include <thread>
#include <vector>

#include "core/display/app_window.h"
#include "models/model_store.h"
#include "models/objects.h"
#include "render/draw_buffers_device.h"
#include "render/frame_fixture.h"
#include "render/overlay.h"
#include "render/model_fixture.h"
#include "render/render_lists_device.h"
#include "render/scene_models.h"

namespace {

using KXL::KX;
using kxtest::Rgb;

class SceneRenderTest : public kxtest::FrameTest {
 protected:
  void TearDown() override {
    KX.AnimationStop = 0;
    KX.ScreenLayoutKind = 0;
    KXL::SceneObjectsFree();
    kxtest::FrameTest::TearDown();
  }
};

bool LockFreeForAnotherThread() {
  bool free = false;
  std::thread other([&] {
    free = TryEnterCriticalSection(&KX.LibraryLock) != 0;
    if (free) LeaveCriticalSection(&KX.LibraryLock);
  });
  other.join();
  return free;
}

TEST_F(SceneRenderTest, EachFrameSetsTheMaterialAndThePointLightAtIndexOne) {
  KX.LightPosSet(3, 4, 12);
  KX.LightColorSet(0.5f, 0.25f, 1.0f);
  KX.AmbientSet(0.1f, 0.2f, 0.3f);
  Frame([] {});
  D3DMATERIAL9 m;
  KXL::Device->GetMaterial(&m);
  EXPECT_EQ(m.Diffuse.r + m.Diffuse.g + m.Diffuse.b + m.Diffuse.a, 4.0f);
  EXPECT_EQ(m.Ambient.r + m.Ambient.g + m.Ambient.b + m.Ambient.a, 4.0f);
  EXPECT_EQ(m.Specular.r + m.Emissive.r, 0.0f);
  EXPECT_EQ(m.Power, 20.0f);

  D3DLIGHT9 l;
  ASSERT_EQ(KXL::Device->GetLight(1, &l), D3D_OK);
  BOOL enabled = FALSE;
  KXL::Device->GetLightEnable(1, &enabled);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(l.Type, D3DLIGHT_POINT);
  EXPECT_EQ(l.Position.x + 10 * l.Position.y + 100 * l.Position.z, 1243.0f);
  EXPECT_EQ(l.Diffuse.r, 0.5f);
  EXPECT_EQ(l.Diffuse.g, 0.25f);
  EXPECT_EQ(l.Diffuse.a, 0.0f);
  EXPECT_EQ(l.Ambient.b, 0.3f);
  EXPECT_EQ(l.Specular.r, 1.0f);
  EXPECT_EQ(l.Direction.x, 1.0f);
  EXPECT_EQ(l.Direction.y, -1.0f);
  EXPECT_EQ(l.Range, 65000.0f);
  EXPECT_EQ(l.Attenuation0, 1.0f);
}

TEST_F(SceneRenderTest, HelpersClearTheirRecordsFirst) {
  D3DMATERIAL9 m;
  std::memset(&m, 0x7f, sizeof m);
  KXL::MaterialInit(&m, 0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(m.Diffuse.g, 0.2f);
  EXPECT_EQ(m.Ambient.a, 0.4f);
  EXPECT_EQ(m.Specular.r + m.Emissive.g + m.Power, 0.0f);

  D3DLIGHT9 l;
  std::memset(&l, 0x7f, sizeof l);
  KXL::LightParamInit(&l, D3DLIGHT_DIRECTIONAL, 0, 3, 4);
  EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_FLOAT_EQ(l.Direction.y, 0.6f);
  EXPECT_FLOAT_EQ(l.Direction.z, 0.8f);
  EXPECT_EQ(l.Position.z, 4.0f);
  EXPECT_EQ(l.Range, 1000.0f);
  EXPECT_EQ(l.Diffuse.r + l.Diffuse.g + l.Diffuse.b + l.Diffuse.a, 3.0f);
  EXPECT_EQ(l.Attenuation0 + l.Falloff + l.Specular.r, 0.0f);
}

TEST_F(SceneRenderTest, TheDefaultLayoutLeavesTheViewportAlone) {
  D3DVIEWPORT9 custom = {10, 20, 100, 50, 0.0f, 1.0f};
  KXL::Device->SetViewport(&custom);
  D3DVIEWPORT9 seen = {};
  Frame([&] { KXL::Device->GetViewport(&seen); });
  EXPECT_EQ(seen.X, 10u);
  EXPECT_EQ(seen.Width, 100u);

  // A layout kind restores the whole window before the overlay.
  KX.ScreenLayoutKind = 20;
  Frame([&] { KXL::Device->GetViewport(&seen); });
  EXPECT_EQ(seen.X, 0u);
  EXPECT_EQ(seen.Width, width_);
  EXPECT_EQ(seen.Height, height_);
}

TEST_F(SceneRenderTest, AFrameCannotReEnterItself) {
  int draws = 0;
  Frame([&] {
    ++draws;
    KX.TextureStageSet(-1);
    KX.QuadDraw(0, 0, 255, 0, 0, 255, 0, 0, 640, 0, 255, 0, 0, 255, 0, 0, 640, 720, 255, 0, 0, 255, 0, 0, 0,
                720, 255, 0, 0, 255, 0, 0);
    EXPECT_TRUE(KXL::SceneRenderActive());
    // What a repaint during a message box of the frame would do.
    KXL::SceneRender();
    KXL::RenderOnce();
  });
  EXPECT_EQ(draws, 1);
  EXPECT_FALSE(KXL::SceneRenderActive());
  EXPECT_EQ(AtBase(100, 100), Rgb(255, 0, 0));   // the half-drawn frame was not cleared
  EXPECT_EQ(AtBase(1000, 100), Rgb(0, 0, 200));
  EXPECT_TRUE(LockFreeForAnotherThread());
}

TEST_F(SceneRenderTest, ObjectsOffTheScreenAreHiddenForTheFrameWhenTheyAskForIt) {
  KX.CameraPosSet(0, 0, -50);
  KX.CameraTargetSet(0, 0, 0);
  struct Case {
    KXL::Vec3 at;
    uint8_t cull;
    uint8_t hidden;
  };
  const Case cases[] = {
      {{0, 0, 0}, 1, 0},        // at the look-at point
      {{100000, 0, 0}, 1, 1},   // far to the right
      {{-100000, 0, 0}, 1, 1},  // far to the left
      {{0, 100000, 0}, 1, 1},   // far above
      {{0, -100000, 0}, 1, 1},  // far below: only the point above it tells
      {{0, 0, -100000}, 1, 1},  // behind the eye
      {{0, 0, 100000}, 1, 1},   // beyond the depth range
      {{100000, 0, 0}, 0, 0},   // off the screen, but not culled
  };
  KXL::ObjectTable& objects = KXL::SceneObjects();
  std::vector<int32_t> ids;
  for (const Case& c : cases) {
    const int32_t id = objects.Create();
    ASSERT_GE(id, 0);
    KXL::OBJECT* o = objects.Get(id);
    o->Position = c.at;
    o->ScreenCull = c.cull;
    o->HiddenThisFrame = c.hidden ? 0 : 1;  // the frame writes every one
    ids.push_back(id);
  }
  KXL::Renderer& renderer = KXL::RendererGet();
  renderer.object_count = 5;
  renderer.polygon_count = 7;
  int32_t objects_seen = -1, polygons_seen = -1;
  Frame([&] {
    objects_seen = renderer.object_count;
    polygons_seen = renderer.polygon_count;
  });
  EXPECT_EQ(objects_seen, 0);  // no model is loaded: nothing was added
  EXPECT_EQ(polygons_seen, 0);
  for (size_t i = 0; i < ids.size(); ++i) {
    const KXL::OBJECT* o = objects.Get(ids[i]);
    EXPECT_EQ(o->HiddenThisFrame, cases[i].hidden) << "case " << i;
    EXPECT_EQ(KXL::ObjectDrawableCheck(o), cases[i].hidden == 0) << "case " << i;
  }

  // The next frame looks again: an object brought into view shows.
  objects.Get(ids[1])->Position = KXL::Vec3{1, 1, 0};
  renderer.polygon_count = 3;
  Frame([&] { polygons_seen = renderer.polygon_count; });
  EXPECT_EQ(objects.Get(ids[1])->HiddenThisFrame, 0);
  EXPECT_EQ(polygons_seen, 0);
}

// A placed object's model reaches the screen through the render lists and
// the material drawing, and its polygons are counted.
TEST_F(SceneRenderTest, APlacedModelIsDrawnAndCounted) {
  KX.CameraPosSet(0, 0, -50);
  KX.CameraTargetSet(0, 0, 0);
  // A white square of 20 units facing the camera, unlit.
  const int32_t model = kxtest::SceneModelMake({kxtest::FacingSquare({0, 0, 0}, 20)}, KXL::ModelColor{255, 255, 255, 255},
                                               /*lit=*/false);
  ASSERT_GE(model, 0);
  ASSERT_GE(kxtest::ScenePlace(model), 0);
  KXL::Renderer& renderer = KXL::RendererGet();
  int32_t polygons_seen = -1;
  Frame([&] { polygons_seen = renderer.polygon_count; });
  EXPECT_EQ(At(width_ / 2, height_ / 2), Rgb(255, 255, 255));
  EXPECT_EQ(At(2, 2), Rgb(0, 0, 200));
  EXPECT_EQ(polygons_seen, 2);

  KXL::ModelDelete(model);
  KXL::ModelPurge();
}

TEST_F(SceneRenderTest, AFailedBeginSceneEndsTheFrameAndReleasesTheLock) {
  int draws = 0;
  kxtest::CurrentHooks().draw = nullptr;
  ASSERT_EQ(KXL::Device->BeginScene(), D3D_OK);
  Drawing() = [&] { ++draws; };
  kxtest::CurrentHooks().draw = [] { Drawing()(); };
  KXL::SceneRender();  // its BeginScene fails inside the open scene
  EXPECT_EQ(KXL::Device->EndScene(), D3D_OK);  // the frame did not end the scene
  EXPECT_EQ(draws, 0);
  EXPECT_TRUE(LockFreeForAnotherThread());
}

TEST_F(SceneRenderTest, WithAnimationStoppedTheFrameStillClearsAndDrawsTheOverlay) {
  KX.AnimationStop = 1;
  Back(1, 2, 3);
  int draws = 0;
  Frame([&] { ++draws; });
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(kxtest::PixelsOtherThan(pixels_, Rgb(1, 2, 3)), 0u);
}

TEST_F(SceneRenderTest, ALostDeviceWithTextOnScreenRecoversWithItsFont) {
  KX.TextDraw(100, 100, "BEFORE");
  Frame([] {});
  ASSERT_NE(KXL::ScreenTextFontGet(), nullptr);
  const uint32_t makes = KXL::ScreenTextFontMakes();

  // A reset that fails (as a setter's may) leaves the device lost; the font
  // went before the reset was tried.
  const D3DPRESENT_PARAMETERS good = KXL::PresentParams;
  KXL::PresentParams.MultiSampleType = D3DMULTISAMPLE_16_SAMPLES;
  ASSERT_TRUE(FAILED(KXL::DeviceReset()));
  KXL::PresentParams = good;
  EXPECT_EQ(KXL::ScreenTextFontGet(), nullptr);
  EXPECT_EQ(KXL::DeviceLost, 1);

  // Until a reset succeeds the device takes no call of a frame: neither a
  // repaint nor the next present draws on it (Wine's device faults or
  // corrupts its heap when it does), and the text waits for a frame.
  int draws = 0;
  Drawing() = [&] { ++draws; };
  KX.TextDraw(100, 100, "DURING");
  KXL::RenderOnce();
  Sleep(2);
  EXPECT_EQ(KXL::FramePresent(), D3DERR_DEVICENOTRESET);  // it reset the device
  EXPECT_EQ(draws, 0);
  EXPECT_EQ(KXL::ScreenTextFontGet(), nullptr);
  for (int i = 0; i < 20 && (KXL::DeviceLost || KXL::Device->TestCooperativeLevel() != D3D_OK); ++i) {
    Sleep(5);
    KXL::FramePresent();
  }
  ASSERT_EQ(KXL::DeviceLost, 0);

  // The next frame makes the font again and draws.
  KX.TextDraw(100, 100, "AFTER");
  Frame([] {});
  EXPECT_NE(KXL::ScreenTextFontGet(), nullptr);
  EXPECT_GT(KXL::ScreenTextFontMakes(), makes);
  EXPECT_TRUE(KXL::ScreenTextQueue().empty());
  EXPECT_GT(OtherIn(Sx(100), Sy(100), Sx(300), Sy(130), Rgb(0, 0, 200)), 20);
}

}  // namespace
