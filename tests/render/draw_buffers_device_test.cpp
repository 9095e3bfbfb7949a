// The draw data on a real device: every draw type's buffers put the same
// pixels on screen, a skinned strip is drawn where its bones put it, the
// buffers come back after a new device, and the draw data follows its model.
#include "render/draw_buffers_device.h"

#include <gtest/gtest.h>

#include <d3dx9.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/display/device.h"
#include "kxlib/kx.h"
#include "models/model_store.h"
#include "render/model_fixture.h"
#include "support/d3d_fixture.h"
#include "support/log_capture.h"

namespace KXL {
namespace {

constexpr UINT kSize = 64;
constexpr D3DCOLOR kBack = 0xFF000000;

class DrawBuffersDevice : public testing::Test {
 protected:
  static void SetUpTestSuite() { KX.LogWindowCreate(); }
  void SetUp() override {
    ASSERT_TRUE(fixture_.Ok());
    id_ = ModelSlotReserve();
    ASSERT_GE(id_, 0);
  }
  void TearDown() override {
    ModelDelete(id_);
    ModelPurge();
  }

  // Makes slot id_'s model the strip of two quads x 0..4, y 0..1, loaded and
  // ready, with its companion sized to it.
  ModelData* StripLoad(int32_t type) {
    ModelData* m = ModelGet(id_);
    m->Positions = {{0, 0, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {4, 0, 0}, {4, 1, 0}};
    m->Normals.assign(6, Vec3{0, 0, -1});
    m->Colors.assign(6, ModelColor{255, 255, 255, 255});
    m->Uvs.clear();
    for (const Vec3& p : m->Positions) m->Uvs.push_back(ModelUv{p.x / 4, p.y});
    // x = 0 and 2 follow bone 0, x = 4 bone 1.
    m->Skin = {{0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}};
    m->PositionCount = m->NormalCount = m->ColorCount = m->UvCount = 6;
    m->Faces = {kxtest::FaceOf({{0, 0}, {1, 1}, {3, 3}, {2, 2}}, 0),
                kxtest::FaceOf({{2, 2}, {3, 3}, {5, 5}, {4, 4}}, 0)};
    m->FaceCount = 2;
    m->Version = kKxpVersionCurrent;
    kxtest::SubMeshesFromFaces(m);
    m->Materials[0].Color = ModelColor{255, 255, 255, 255};
    m->VbType = type;
    m->Rebuild = 1;
    m->Loaded.store(1);
    RenderCompanionSize(RenderCompanionGet(id_));
    ModelReadinessPoll();
    return m;
  }

  ModelDrawData& Data() { return *ModelDrawDataGet(id_); }
  bool Rebuild() { return ModelBufferRebuild(ModelGet(id_)); }
  bool Skin() { return ModelSkinUpdate(ModelGet(id_), RenderCompanionGet(id_)->Pose); }
  // Material m's buffers (a failure when the draw data has none).
  const MaterialBuffers& Buffers(size_t m) {
    static const MaterialBuffers kNone = {};
    EXPECT_LT(m, Data().buffers.size());
    return m < Data().buffers.size() ? Data().buffers[m] : kNone;
  }

  // Draws material 0 the way the type's buffers are meant to be drawn, with
  // x 0..4 and y -0.5..3.5 filling the target, and reads the pixels back.
  std::vector<uint32_t> Draw(const ModelData& m) {
    IDirect3DDevice9* d = fixture_.Device();
    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixOrthoOffCenterLH(&projection, 0, 4, -0.5f, 3.5f, -1, 1);
    d->SetTransform(D3DTS_WORLD, &identity);
    d->SetTransform(D3DTS_VIEW, &identity);
    d->SetTransform(D3DTS_PROJECTION, &projection);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetFVF(kModelVertexFvf);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, kBack, 1.0f, 0);
    EXPECT_TRUE(SUCCEEDED(d->BeginScene()));
    const ModelDrawData& data = Data();
    switch (m.VbType) {
      case VB_TYPE::ON: {
        const MaterialBuffers& b = Buffers(0);
        d->SetStreamSource(0, b.VertexBuffer, 0, sizeof(ModelVertex));
        d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(b.Count / 3));
        break;
      }
      case VB_TYPE::INDEX:
      case VB_TYPE::GROUP: {
        const MaterialBuffers& b = Buffers(0);
        const UINT vertices = m.VbType == VB_TYPE::INDEX ? UINT(data.index->materials[0].vertex_count)
                                                         : UINT(m.Materials[0].SubMesh.VertexCount);
        d->SetIndices(b.IndexBuffer);
        d->SetStreamSource(0, b.VertexBuffer, 0, sizeof(ModelVertex));
        d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, 0, UINT(b.Count / 3));
        break;
      }
      case VB_TYPE::CPU: {
        const std::vector<CpuVertex>& v = data.cpu->materials[0];
        d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(v.size() / 3), v.data(), sizeof(CpuVertex));
        break;
      }
      case VB_TYPE::INDEXUP: {
        const SharedIndexArrays& s = data.shared->materials[0];
        d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(s.vertex_capacity), UINT(s.index_count / 3),
                                  s.indices.data(), D3DFMT_INDEX32, s.vertices.data(), sizeof(ModelVertex));
        break;
      }
      default:
        ADD_FAILURE() << "no draw for type " << m.VbType;
    }
    d->EndScene();
    return Pixels();
  }

  std::vector<uint32_t> Pixels() {
    IDirect3DDevice9* d = fixture_.Device();
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    std::vector<uint32_t> out;
    if (FAILED(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) return out;
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                 nullptr)) &&
        SUCCEEDED(d->GetRenderTargetData(back, copy)) && SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      out.resize(size_t(desc.Width) * desc.Height);
      for (UINT y = 0; y < desc.Height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (UINT x = 0; x < desc.Width; ++x) out[size_t(y) * desc.Width + x] = row[x] & 0xFFFFFF;
      }
      copy->UnlockRect();
    }
    if (copy) copy->Release();
    back->Release();
    return out;
  }

  // The pixel showing world point (x, y).
  static uint32_t At(const std::vector<uint32_t>& pixels, float x, float y) {
    const int px = int(x / 4 * kSize), py = int((3.5f - y) / 4 * kSize);
    return pixels[size_t(py) * kSize + size_t(px)];
  }

  kxtest::D3DFixture fixture_{kSize, kSize};
  int32_t id_ = -1;
};

TEST_F(DrawBuffersDevice, EveryTypeDrawsTheSamePixels) {
  StripLoad(VB_TYPE::ON);
  ASSERT_TRUE(Rebuild());
  const std::vector<uint32_t> reference = Draw(*ModelGet(id_));
  ASSERT_EQ(reference.size(), size_t(kSize) * kSize);
  EXPECT_EQ(At(reference, 3, 0.5f), 0xFFFFFFu);
  EXPECT_EQ(At(reference, 3, 2.5f), 0u);
  for (const int32_t type : {VB_TYPE::INDEX, VB_TYPE::GROUP, VB_TYPE::CPU, VB_TYPE::INDEXUP}) {
    ModelData* m = StripLoad(type);
    ASSERT_TRUE(Rebuild());
    EXPECT_EQ(m->Rebuild, 0);
    EXPECT_EQ(Draw(*m), reference) << "type " << type;
  }
}

// Bone 1 lifts its vertices by 2: the right quad turns into the
// parallelogram (2, 0), (2, 1), (4, 3), (4, 2), worked out by hand.
TEST_F(DrawBuffersDevice, SkinnedStripIsDrawnWhereItsBonesPutIt) {
  for (const int32_t type : {VB_TYPE::ON, VB_TYPE::INDEX, VB_TYPE::GROUP, VB_TYPE::CPU}) {
    ModelData* m = StripLoad(type);
    m->Animated = 1;
    m->BoneCount = 2;
    RenderCompanion* c = RenderCompanionGet(id_);
    RenderCompanionSize(c);
    ASSERT_GE(c->Pose.Bones.size(), 2u);
    D3DXMatrixIdentity(reinterpret_cast<D3DXMATRIX*>(&c->Pose.Bones[0].Pose));
    D3DXMatrixIdentity(reinterpret_cast<D3DXMATRIX*>(&c->Pose.Bones[0].Bind));
    D3DXMatrixTranslation(reinterpret_cast<D3DXMATRIX*>(&c->Pose.Bones[1].Bind), 4, 0, 0);
    D3DXMatrixTranslation(reinterpret_cast<D3DXMATRIX*>(&c->Pose.Bones[1].Pose), 4, 2, 0);
    ASSERT_TRUE(Rebuild());
    ASSERT_TRUE(Skin());
    const std::vector<uint32_t> pixels = Draw(*m);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(At(pixels, 1, 0.5f), 0xFFFFFFu) << "left quad stays, type " << type;
    EXPECT_EQ(At(pixels, 3.8f, 2.5f), 0xFFFFFFu) << "lifted corner, type " << type;
    EXPECT_EQ(At(pixels, 3.8f, 0.5f), 0u) << "where the right quad was, type " << type;
    EXPECT_EQ(At(pixels, 2.5f, 2.2f), 0u) << "above the lifted edge, type " << type;
  }
}

TEST_F(DrawBuffersDevice, BuffersComeBackOnANewDevice) {
  StripLoad(VB_TYPE::INDEX);
  ASSERT_TRUE(Rebuild());
  const std::vector<uint32_t> before = Draw(*ModelGet(id_));
  DrawBuffersDeviceRelease();
  const MaterialBuffers& b = Buffers(0);
  EXPECT_EQ(b.VertexBuffer, nullptr);
  EXPECT_EQ(b.IndexBuffer, nullptr);
  EXPECT_EQ(b.Count, 0);
  DrawBuffersDeviceRestore();
  EXPECT_EQ(ModelGet(id_)->Rebuild, 1);
  ASSERT_TRUE(Rebuild());
  EXPECT_EQ(Draw(*ModelGet(id_)), before);
}

TEST_F(DrawBuffersDevice, TypeFallbacks) {
  // GROUP of a file before the sub-mesh era is built as INDEX.
  ModelData* m = StripLoad(VB_TYPE::GROUP);
  m->Version = 2008000;
  ASSERT_TRUE(Rebuild());
  EXPECT_EQ(m->VbType, VB_TYPE::INDEX);
  ASSERT_TRUE(Data().index);

  // DISPLACEMENT without its texture: logged and drawn from the model arrays.
  m = StripLoad(VB_TYPE::DISPLACEMENT);
  {
    kxtest::Capture capture;
    ASSERT_TRUE(Rebuild());
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Displacement用Tex == NULL"});
  }
  EXPECT_EQ(m->VbType, VB_TYPE::OFF);
  ASSERT_TRUE(Data().displaced);
  const int32_t copy = Data().displaced->copy_id;
  ASSERT_NE(ModelGet(copy), nullptr);
  EXPECT_EQ(ModelGet(copy)->Loaded.load(), 0);  // never ready, never drawn alone
  // The next rebuild releases the copy.
  m->VbType = VB_TYPE::INDEX;
  m->Rebuild = 1;
  ASSERT_TRUE(Rebuild());
  EXPECT_FALSE(Data().displaced);
  EXPECT_EQ(ModelGet(copy)->ReleaseRequested.load(), 1);

  EXPECT_FALSE(ModelBufferRebuild(ModelGet(200)));
  EXPECT_FALSE(ModelSkinUpdate(ModelGet(200), ModelPoseState{}));
}

TEST_F(DrawBuffersDevice, PurgeReleasesTheRecords) {
  StripLoad(VB_TYPE::DISPLACEMENT);
  ASSERT_TRUE(Rebuild());
  ASSERT_TRUE(Data().displaced);  // kept after the failed build
  const int32_t copy = Data().displaced->copy_id;
  ASSERT_TRUE(IndexDrawDataBuild(*ModelGet(id_), *RenderCompanionGet(id_), &Data()));
  ASSERT_TRUE(Data().index);
  ASSERT_FALSE(Data().buffers.empty());
  ModelDelete(id_);
  ModelPurge();
  EXPECT_FALSE(Data().index);
  EXPECT_FALSE(Data().displaced);
  EXPECT_TRUE(Data().buffers.empty());
  // The copy goes with its model, by this purge or the next.
  ModelPurge();
  EXPECT_EQ(ModelGet(copy), nullptr);
  id_ = ModelSlotReserve();
}

// The buffers follow the model's materials at each build: one entry each,
// and those of materials the model no longer has are released.
TEST_F(DrawBuffersDevice, BuffersHoldOneEntryPerMaterialOfTheLastBuild) {
  ModelData* m = StripLoad(VB_TYPE::ON);
  m->Materials.resize(3, m->Materials[0]);
  m->MaterialCount = 3;
  m->Faces[1].Material = 2;
  ASSERT_TRUE(Rebuild());
  ASSERT_EQ(Data().buffers.size(), 3u);
  EXPECT_GT(Buffers(0).Count, 0);
  EXPECT_EQ(Buffers(1).Count, 0);  // no faces
  IDirect3DVertexBuffer9* third = Buffers(2).VertexBuffer;
  ASSERT_NE(third, nullptr);
  third->AddRef();
  m->Materials.resize(1);
  m->MaterialCount = 1;
  m->Faces[1].Material = 0;
  m->Rebuild = 1;
  ASSERT_TRUE(Rebuild());
  EXPECT_EQ(Data().buffers.size(), 1u);
  EXPECT_EQ(third->Release(), 0u);  // the dropped entry let its buffer go
}

}  // namespace
}  // namespace KXL
