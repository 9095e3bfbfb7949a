// A sphere model on the library's frame: built in memory, made ready as the
// main loop makes models ready, shown by the 3D object of its own id in
// front of the default camera, with the draw scratch LibInit would allocate.
#pragma once

#include <d3dx9.h>

#include <cmath>
#include <vector>

#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_store.h"
#include "models/objects.h"
#include "render/frame_fixture.h"
#include "render/material_draw.h"
#include "render/model_fixture.h"

namespace kxtest {

class SphereFrameTest : public FrameTest {
 protected:
  static constexpr float kRadius = 3.0f;
  static constexpr int kRings = 16;     // from pole to pole
  static constexpr int kSegments = 24;  // around

  void SetUp() override {
    FrameTest::SetUp();
    scratch_.resize(size_t(KXL::LibCapacity) * 6);
    saved_scratch_ = KXL::DrawScratch;
    KXL::DrawScratch = reinterpret_cast<uint8_t*>(scratch_.data());
    KXL::KX.CameraPosSet(0, 0, -15);
    KXL::KX.CameraTargetSet(0, 0, 0);
    KXL::KX.LightColorSet(1, 1, 1);
    KXL::KX.AmbientSet(0, 0, 0);
    KXL::KX.LightingOn = 1;
  }
  void TearDown() override {
    KXL::SceneObjectsFree();
    for (const int32_t id : models_) KXL::ModelDelete(id);
    KXL::ModelPurge();
    KXL::DrawScratch = saved_scratch_;
    FrameTest::TearDown();
  }

  // A sphere of kRadius around the origin in the material colour `colour`,
  // unlit, drawn as `type`; its model id (also its object's id), or -1.
  int32_t SpherePlace(KXL::ModelColor colour, int32_t type) {
    const int32_t id = KXL::ModelSlotReserve();
    if (id < 0) return id;
    models_.push_back(id);
    KXL::ModelData* m = KXL::ModelGet(id);
    for (int r = 0; r <= kRings; ++r)
      for (int s = 0; s < kSegments; ++s) {
        const float theta = float(D3DX_PI) * float(r) / kRings;
        const float phi = 2.0f * float(D3DX_PI) * float(s) / kSegments;
        const KXL::Vec3 n = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
        m->Positions.push_back(KXL::Vec3{n.x * kRadius, n.y * kRadius, n.z * kRadius});
        m->Normals.push_back(n);
        m->Colors.push_back(colour);
        m->Uvs.push_back(KXL::ModelUv{float(s) / kSegments, float(r) / kRings});
        m->Skin.push_back(KXL::ModelSkin{0, 0, 1, 0});
      }
    const int32_t n = int32_t(m->Positions.size());
    m->PositionCount = m->NormalCount = m->ColorCount = m->UvCount = n;
    m->SkinnedPositions = m->Positions;
    m->SkinnedNormals = m->Normals;
    for (int r = 0; r < kRings; ++r)
      for (int s = 0; s < kSegments; ++s) {
        const int32_t a = r * kSegments + s, b = r * kSegments + (s + 1) % kSegments;
        const int32_t c = b + kSegments, d = a + kSegments;
        KXL::ModelFace f = FaceOf({{a, a}, {b, b}, {c, c}, {d, d}}, 0);
        // Clockwise seen from outside: the front face under the default
        // culling.
        const auto at = [m](int32_t i) {
          const KXL::Vec3 p = m->Positions[size_t(i)];
          return D3DXVECTOR3(p.x, p.y, p.z);
        };
        // At the top pole corners a and b are one point: the other half
        // of the quad tells its winding.
        const bool pole = D3DXVECTOR3(at(b) - at(a)) == D3DXVECTOR3(0, 0, 0);
        D3DXVECTOR3 cross;
        const D3DXVECTOR3 e1 = pole ? at(c) - at(a) : at(b) - at(a), e2 = pole ? at(d) - at(a) : at(c) - at(a);
        D3DXVec3Cross(&cross, &e1, &e2);
        const D3DXVECTOR3 out = at(a) + at(c);
        if (D3DXVec3Dot(&cross, &out) < 0) std::swap(f.Corners[1], f.Corners[3]);
        D3DXVECTOR3 middle = out;
        D3DXVec3Normalize(&middle, &middle);
        f.Normal = KXL::Vec3{middle.x, middle.y, middle.z};
        m->Faces.push_back(f);
      }
    m->FaceCount = int32_t(m->Faces.size());
    m->Materials[0].Color = colour;
    m->Materials[0].DrawMode = 4;
    for (float& c : m->ColorScale) c = 255;
    m->FillMode = 2;
    m->Lighting = 0;
    m->Version = KXL::kKxpVersionCurrent;
    SubMeshesFromFaces(m);
    KXL::ModelVBTypeSet(m, type);
    m->Loaded.store(1);
    KXL::RenderCompanionSize(KXL::RenderCompanionGet(id));
    KXL::ModelReadinessPoll();
    KXL::ModelAnimationUpdate(1.0f);  // the pass's pose step builds the draw data
    const int32_t object = KXL::KX.ObjectCreate();
    EXPECT_EQ(object, id);
    KXL::KX.ObjectGet(object)->ModelId = id;
    KXL::KX.ObjectMatrixUpdate(object);
    return id;
  }

  // The back-buffer pixel where the world point (x, y, z) lands.
  uint32_t AtWorld(float x, float y, float z) {
    KXL::Vec3 p;
    KXL::KX.ScreenPosGet(&p, x, y, z);
    return At(int(p.x), int(p.y));
  }

  std::vector<KXL::WorldVertex> scratch_;
  uint8_t* saved_scratch_ = nullptr;
  std::vector<int32_t> models_;
};

}  // namespace kxtest
