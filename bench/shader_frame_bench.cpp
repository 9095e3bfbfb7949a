// The shader frame on Wine's device: one scene (a ground, three cubes, one
// of them glowing, and a reflective wall) drawn by SceneRender and presented,
// with shader mode off, on, on with bloom, and with each screen effect. The
// peer of the fixed-function frame is a bare Clear, BeginScene, EndScene and
// Present; the peer of every shader frame is the fixed-function frame of the
// same scene, and bloom's own cost is the bloom frame beside the same frame
// without bloom. Every kind of frame is drawn once before the first row, so
// that each row times the same frame whatever rows ran before it.
#include <windows.h>
#include <d3d9.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "core/display/camera.h"
#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "render/effect_slots.h"
#include "render/scene_models.h"
#include "render/scene_render.h"
#include "render/shader_quads.h"
#include "support/d3d_fixture.h"

namespace {

constexpr UINT kWidth = 640, kHeight = 480;

std::vector<int32_t> SceneBuild() {
  std::vector<int32_t> models;
  auto place = [&models](const std::vector<kxtest::SceneFace>& faces, KXL::ModelColor colour) {
    const int32_t model = kxtest::SceneModelMake(faces, colour);
    models.push_back(model);
    return model >= 0 ? kxtest::ScenePlace(model) : -1;
  };
  place({kxtest::LevelSquare({0, 0, 0}, 50)}, KXL::ModelColor{200, 190, 160, 255});
  place(kxtest::CubeFaces({-4, 4, 2}, 6), KXL::ModelColor{220, 80, 60, 255});
  place(kxtest::CubeFaces({-12, 2, 8}, 4), KXL::ModelColor{80, 200, 90, 255});
  const int32_t lamp = place(kxtest::CubeFaces({7, 2, -4}, 3), KXL::ModelColor{255, 230, 120, 255});
  const int32_t wall = place({kxtest::FacingSquare({2, 6, 12}, 14)}, KXL::ModelColor{120, 160, 220, 255});
  KXL::ObjectTable& objects = KXL::SceneObjects();
  if (lamp >= 0) KXL::ModelGet(objects.Get(lamp)->ModelId)->Materials[0].Glow = 1;
  if (wall >= 0) {
    KXL::ModelMaterial& mirror = KXL::ModelGet(objects.Get(wall)->ModelId)->Materials[0];
    mirror.Reflective = 1;
    mirror.Reflectivity = 0.6f;
  }
  return models;
}

void FramePresented() {
  KXL::SceneRender();
  KXL::Device->Present(nullptr, nullptr, nullptr, nullptr);
}

// What a frame is drawn with: shader mode, bloom and screen effect.
struct FrameKind {
  int32_t shader = 0;
  int32_t bloom = 0;
  int32_t effect = KXL::kScreenEffectScene;
};

// A presented frame of `kind`. The settings go back and forth between the
// two sides of a row; the targets and effects stay made.
void FrameOf(const FrameKind& kind) {
  KXL::KX.LibConfig.ShaderMode = kind.shader;
  KXL::KX.LibConfig.BloomOn = kind.bloom;
  KXL::KX.ScreenEffectSettings.Kind = kind.effect;
  FramePresented();
}

// A row of frames of `kind` beside fixed-function frames of the same scene.
void ShaderRow(const char* name, const FrameKind& kind) {
  FrameOf(kind);  // makes the targets and loads the effects when they are new
  kxbench::RowPair(name, [kind] { FrameOf(kind); }, [] { FrameOf(FrameKind{}); }, 4, 5, KXL::Device);
}

void ShaderFrameBench() {
  const kxtest::D3DFixture bench_device(kWidth, kHeight);  // installed as the library's device
  if (!bench_device.Ok()) {
    std::printf("(no Direct3D device: shader frame rows skipped)\n");
    return;
  }
  const int32_t saved_width = KXL::WindowWidth, saved_height = KXL::WindowHeight;
  KXL::WindowWidth = int32_t(kWidth);
  KXL::WindowHeight = int32_t(kHeight);
  KXL::Light.FadeLevel = 1.0f;
  const std::string data = kxtest::ExeFolderGet() + "\\..\\library-data";
  std::snprintf(KXL::KX.DataFolder, sizeof KXL::KX.DataFolder, "%s", data.c_str());
  KXL::ShaderResourcesRelease();  // every effect slot marked for its first use
  KXL::ProjectionSet(KXL::Device, kWidth, kHeight);
  KXL::KX.CameraPosSet(10, 25, -40);
  KXL::KX.CameraTargetSet(0, 2, 0);
  const std::vector<int32_t> models = SceneBuild();

  std::printf("(a %ux%u window, 5 objects; peers: a bare Clear/BeginScene/EndScene/Present for the\n"
              " fixed-function frame, the fixed-function frame for the shader frames)\n",
              kWidth, kHeight);
  FrameOf(FrameKind{});
  kxbench::RowPair(
      "frame, fixed function / bare frame", [] { FrameOf(FrameKind{}); },
      [] {
        IDirect3DDevice9* d = KXL::Device;
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff404080, 1.0f, 0);
        d->BeginScene();
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
      },
      4, 5, KXL::Device);

  // The targets made, the effects loaded and every pass's shaders run once,
  // the glow copies set for the blend included.
  for (int32_t bloom = 0; bloom <= 1; ++bloom)
    for (int32_t kind = KXL::kScreenEffectScene; kind <= KXL::kScreenEffectYuraYura; ++kind)
      FrameOf(FrameKind{1, bloom, kind});
  ShaderRow("frame, shader mode / fixed function", FrameKind{1, 0, KXL::kScreenEffectScene});
  ShaderRow("frame, shader mode + bloom / fixed function", FrameKind{1, 1, KXL::kScreenEffectScene});
  kxbench::RowPair(
      "frame, shader mode + bloom / shader mode", [] { FrameOf(FrameKind{1, 1, KXL::kScreenEffectScene}); },
      [] { FrameOf(FrameKind{1, 0, KXL::kScreenEffectScene}); }, 4, 9, KXL::Device);
  for (int32_t kind = KXL::kScreenEffectScene; kind <= KXL::kScreenEffectYuraYura; ++kind) {
    // "RenderMonochromeTechnique" -> "frame, effect Monochrome / fixed function"
    std::string technique = KXL::ScreenEffectTechnique(kind);
    const std::string name =
        "frame, effect " + technique.substr(6, technique.size() - 6 - 9) + " / fixed function";
    ShaderRow(name.c_str(), FrameKind{1, 0, kind});
  }

  FrameOf(FrameKind{});
  kxtest::SceneClear(models);
  KXL::ShaderResourcesRelease();
  KXL::WindowWidth = saved_width;
  KXL::WindowHeight = saved_height;
}

const kxbench::Register kRegister("shader frame", ShaderFrameBench);

}  // namespace
