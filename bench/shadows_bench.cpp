// The stencil shadows of shadow_sample's scene: its eight creatures
// (generated "pupu.KXP", 456 triangles each) placed as the sample places
// them, their volumes built on the processor (microseconds per caster, and
// the bytes the heap hands out per frame once the scene is steady), and a
// whole frame of the ground and the creatures through SceneRender with the
// volumes on beside the same frame with them off.
#include <windows.h>
#include <d3d9.h>

#include <cstdio>
#include <vector>

#include "app/lib_init.h"
#include "bench.h"
#include "heap_count.h"
#include "core/display/camera.h"
#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "datagen/shadow_models.h"
#include "kxlib/kx.h"
#include "models/kxp_reader.h"
#include "models/model_store.h"
#include "models/objects.h"
#include "render/draw_buffers_device.h"
#include "render/scene_render.h"
#include "render/shadows.h"
#include "support/d3d_fixture.h"
#include "support/kxp_writer.h"

namespace {

using KXL::KX;

constexpr int kCreatures = 8;

// A model of the store read from the generator's bytes, ready to draw.
int32_t ModelFrom(const kxtest::KxpModel& source, int32_t type) {
  const int32_t id = KXL::ModelSlotReserve();
  if (id < 0) return id;
  KXL::ModelData* m = KXL::ModelGet(id);
  const kxtest::Bytes bytes = kxtest::KxpFile(source);
  const KXL::ModelDefaults defaults = {"", false};
  if (KXL::KxpParse(bytes.data(), bytes.size(), m, defaults) != KXL::KxpRead::Loaded) return -1;
  m->Id = id;
  m->VbType = type;
  m->Rebuild = 1;
  m->Lighting = 0;
  m->Loaded.store(1);
  KXL::RenderCompanionSize(KXL::RenderCompanionGet(id));
  KXL::ModelReadinessPoll();
  return id;
}

// The sample's scene at clock 0: the ground as object 0 and the creatures as
// objects 1 to 8, animated at rest, casting volumes.
std::vector<int32_t> SceneMake() {
  std::vector<int32_t> models;
  models.push_back(ModelFrom(datagen::GroundModel(), KXL::VB_TYPE::INDEX));
  for (int i = 0; i < kCreatures; ++i) {
    const int32_t id = ModelFrom(datagen::PupuModel(), KXL::VB_TYPE::ON);
    if (id < 0) break;
    KXL::ModelData* m = KXL::ModelGet(id);
    KXL::ModelShadowKindSet(m, KXL::SHADOW_KIND::VOLUME);
    m->Animated = 1;
    m->SkinnedPositions = m->Positions;
    models.push_back(id);
  }
  KXL::ObjectTable& objects = KXL::SceneObjects();
  for (size_t i = 0; i < models.size(); ++i) {
    const int32_t o = objects.Create();
    objects.Get(o)->ModelId = models[i];
    const float at = float(3 * int(i) - 15);
    if (i == 1) objects.Get(o)->Position = KXL::Vec3{-10, 0, 0};
    if (i == 2) objects.Get(o)->Position = KXL::Vec3{10, 0, 0};
    if (i >= 3) objects.Get(o)->Position = KXL::Vec3{at, 0, 15 - 0.5f * float(i)};
    if (i == 2) objects.Get(o)->Rotation = KXL::Vec3{90, 0, 0};
    objects.MatrixUpdate(o);
  }
  KX.LightPosSet(-100, 300, -350);
  return models;
}

void SceneFree(const std::vector<int32_t>& models) {
  for (int32_t id : models) KXL::ModelDelete(id);
  KXL::ModelPurge();
  KXL::SceneObjectsFree();
}

void BuildRows() {
  const std::vector<int32_t> models = SceneMake();
  if (models.size() != kCreatures + 1) {
    std::printf("(the scene could not be made: volume rows skipped)\n");
    return;
  }
  // The first frame sizes the arrays; later ones of the same scene reuse them.
  kxbench::HeapCountStart();
  KXL::ShadowVolumeBuild();
  const kxbench::HeapUse first = kxbench::HeapCountStop();
  const double ns = kxbench::NsPerOp(KXL::ShadowVolumeBuild, 200);
  const KXL::ShadowVolumeTable& volumes = KXL::ShadowVolumes();
  int32_t vertices = 0;
  for (int i = 1; i <= kCreatures; ++i) vertices += volumes.Count(i);
  kxbench::HeapCountStart();
  constexpr int kFrames = 100;
  for (int i = 0; i < kFrames; ++i) KXL::ShadowVolumeBuild();
  const kxbench::HeapUse steady = kxbench::HeapCountStop();
  std::printf("(%d casters: %d triangles gathered and %d volume vertices drawn a frame)\n", kCreatures,
              volumes.Gathered() / 3, int(vertices));
  std::printf("%-*s %12.1f   (%.1f us per caster)\n", kxbench::kNameWidth, "ShadowVolumeBuild, 8 casters", ns,
              ns / kCreatures / 1000);
  std::printf("%-*s %12u   (in %u allocations; the arrays then hold %u bytes)\n", kxbench::kNameWidth,
              "  heap bytes, first frame", unsigned(first.bytes), unsigned(first.allocations),
              unsigned(volumes.BytesHeld()));
  std::printf("%-*s %12.1f   (in %.1f allocations)\n", kxbench::kNameWidth, "  heap bytes a frame after it",
              double(steady.bytes) / kFrames, double(steady.allocations) / kFrames);
  SceneFree(models);
}

// A presented frame with the volumes on or off.
void FrameWithVolumes(int32_t on) {
  KX.LibConfig.StencilOn = on;
  KXL::SceneRender();
  KXL::Device->Present(nullptr, nullptr, nullptr, nullptr);
}

void FrameRows() {
  const kxtest::D3DFixture bench_device(640, 480);  // installed as the library's device
  if (!bench_device.Ok()) {
    std::printf("(no Direct3D device: frame rows skipped)\n");
    return;
  }
  KXL::PresentParams = bench_device.Params();
  D3DCAPS9 caps;
  KXL::Device->GetDeviceCaps(&caps);
  uint8_t anti_alias = 0;
  KX.GPU_Info.GeForce = KXL::GpuClassFromCaps(caps.MaxVertexBlendMatrices, caps.VertexShaderVersion, &anti_alias);
  KXL::ProjectionSet(KXL::Device, 640, 480);
  KX.CameraPosSet(0, 18, -35);
  KX.CameraTargetSet(0, 10, 0);
  KXL::Light.FadeLevel = 1.0f;
  const std::vector<int32_t> models = SceneMake();
  for (int32_t id : models) KXL::ModelBufferRebuild(KXL::ModelGet(id));
  KX.ShadowColorSet(0, 0, 0, 0.25f);
  FrameWithVolumes(1);  // makes the quad
  std::printf("(640 x 480, the ground drawn as INDEX here; peer: the same frame with the volumes off)\n");
  kxbench::RowPair("frame, 8 casters, volumes on / off", [] { FrameWithVolumes(1); }, [] { FrameWithVolumes(0); },
                   5, 5, KXL::Device);
  KX.LibConfig.StencilOn = 0;
  SceneFree(models);
  KX.GPU_Info.GeForce = 0;
}

void ShadowsBench() {
  BuildRows();
  FrameRows();
}

const kxbench::Register kRegister("shadows", ShadowsBench);

}  // namespace
