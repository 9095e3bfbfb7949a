// What the draw sections of the benchmark share: a device of their own with
// the draw scratch, a grid of quads in the unit square (one material, white,
// facing the camera of kxtest::UnitSquareView) made ready in the model
// store, and a frame that draws its material 0.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/display/device.h"
#include "core/system/lib_scene.h"
#include "kxlib/draw.h"
#include "models/model_store.h"
#include "render/draw_buffers_device.h"
#include "render/material_draw.h"
#include "render/model_fixture.h"
#include "support/d3d_fixture.h"

namespace kxbench {

// For the length of a section: a device installed as the library's, seen
// through kxtest::UnitSquareView, and the draw scratch LibInit would
// allocate. Says so when there is no device; the section then skips its
// rows.
class DrawBenchDevice {
 public:
  explicit DrawBenchDevice(const char* section) : device_(320, 240) {
    if (!device_.Ok()) {
      std::printf("(no Direct3D device: %s rows skipped)\n", section);
      return;
    }
    scratch_.resize(size_t(KXL::LibCapacity) * 6);
    saved_scratch_ = KXL::DrawScratch;
    KXL::DrawScratch = reinterpret_cast<uint8_t*>(scratch_.data());
    kxtest::UnitSquareView(KXL::Device);
  }
  ~DrawBenchDevice() {
    if (device_.Ok()) KXL::DrawScratch = saved_scratch_;
  }
  DrawBenchDevice(const DrawBenchDevice&) = delete;
  DrawBenchDevice& operator=(const DrawBenchDevice&) = delete;
  bool Ok() const { return device_.Ok(); }

 private:
  kxtest::D3DFixture device_;
  std::vector<KXL::WorldVertex> scratch_;
  uint8_t* saved_scratch_ = nullptr;
};

// `grid` x `grid` quads (2 grid^2 triangles), its left and right halves bound
// to bones 0 and 1; the model id, or -1.
inline int32_t GridModelMake(int grid) {
  const int32_t id = KXL::ModelSlotReserve();
  if (id < 0) return id;
  KXL::ModelData* m = KXL::ModelGet(id);
  const int n = grid + 1;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      m->Positions.push_back(KXL::Vec3{float(x) / grid, float(y) / grid, 0});
      m->Normals.push_back(KXL::Vec3{0, 0, -1});
      m->Colors.push_back(KXL::ModelColor{255, 255, 255, 255});
      m->Uvs.push_back(KXL::ModelUv{float(x) / grid, float(y) / grid});
      m->Skin.push_back(KXL::ModelSkin{uint8_t(x * 2 < n ? 0 : 1), 0, 1, 0});
    }
  m->PositionCount = m->NormalCount = m->ColorCount = m->UvCount = n * n;
  m->SkinnedPositions = m->Positions;
  m->SkinnedNormals = m->Normals;
  for (int y = 0; y < grid; ++y)
    for (int x = 0; x < grid; ++x) {
      const int32_t p = y * n + x;
      KXL::ModelFace f = kxtest::FaceOf({{p, p}, {p + n, p + n}, {p + n + 1, p + n + 1}, {p + 1, p + 1}}, 0);
      f.Normal = KXL::Vec3{0, 0, -1};
      m->Faces.push_back(f);
    }
  m->FaceCount = int32_t(m->Faces.size());
  m->Materials[0].Color = KXL::ModelColor{255, 255, 255, 255};
  m->Materials[0].DrawMode = 4;
  for (float& c : m->ColorScale) c = 255;
  m->FillMode = 2;
  m->Lighting = 1;
  m->Version = KXL::kKxpVersionCurrent;
  kxtest::SubMeshesFromFaces(m);
  m->Loaded.store(1);
  KXL::RenderCompanionSize(KXL::RenderCompanionGet(id));
  KXL::ModelReadinessPoll();
  return id;
}

// The model's draw type, its buffers built.
inline void GridTypeSet(int32_t id, int32_t type) {
  KXL::ModelData* m = KXL::ModelGet(id);
  m->VbType = type;
  m->Rebuild = 1;
  KXL::ModelBufferRebuild(m);
}

// One presented frame of material 0 of model `id`, as the render list draws
// it.
inline void GridFrame(int32_t id) {
  IDirect3DDevice9* d = KXL::Device;
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff404080, 1.0f, 0);
  d->BeginScene();
  KXL::MaterialDraw(&KXL::RendererGet(), KXL::DrawEntry{-1, id, 0, {0, 0, 0}, 0});
  d->EndScene();
  d->Present(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace kxbench
