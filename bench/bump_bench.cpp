// The bump-map shader on Wine's device: a frame of one model of 51,200
// triangles drawn as BUMPMAP (its vertices with their tangents built on the
// processor every frame and drawn through the bump-map effect) beside the
// same model drawn OFF (gathered on the processor, fixed function).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "grid_model.h"
#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "render/bump_map.h"
#include "render/effect_slots.h"
#include "support/d3d_fixture.h"

namespace {

constexpr int kGrid = 160;

int32_t g_bump = -1;
int32_t g_off = -1;

void BumpBench() {
  const kxbench::DrawBenchDevice bench_device("bump");
  if (!bench_device.Ok()) return;
  const std::string data = kxtest::ExeFolderGet() + "\\..\\library-data";
  std::snprintf(KXL::KX.DataFolder, sizeof KXL::KX.DataFolder, "%s", data.c_str());
  KXL::EffectSlotGet(KXL::kEffectBumpMap).reload = 1;
  KXL::Light.Position[2] = -10;
  // Two models of the same grid, one of each type, so that the frames can
  // take turns.
  g_bump = kxbench::GridModelMake(kGrid);
  g_off = kxbench::GridModelMake(kGrid);
  if (g_bump < 0 || g_off < 0) return;
  for (int32_t id : {g_bump, g_off}) KXL::ModelGet(id)->Materials[0].BumpOn = 1;
  kxbench::GridTypeSet(g_off, KXL::VB_TYPE::OFF);
  kxbench::GridTypeSet(g_bump, KXL::VB_TYPE::BUMPMAP);
  kxbench::GridFrame(g_bump);  // loads the effect
  std::printf("(one model of %d triangles a frame, drawn %s; peer: the same model drawn OFF)\n",
              2 * kGrid * kGrid,
              KXL::EffectSlotGet(KXL::kEffectBumpMap).effect ? "by the bump-map effect"
                                                             : "plainly: no BumpMap effect");
  kxbench::RowPair("MaterialDraw BUMPMAP / OFF", [] { kxbench::GridFrame(g_bump); },
                   [] { kxbench::GridFrame(g_off); }, 10, 9, KXL::Device);
  KXL::ModelDelete(g_bump);
  KXL::ModelDelete(g_off);
  KXL::ModelPurge();
  KXL::ShaderResourcesRelease();
  KXL::BumpMapShaderRelease();
}

const kxbench::Register kRegister("bump", BumpBench);

}  // namespace
