// Registered device resources on Wine's Direct3D 9: the order of the walks,
// a restore that fails, a resource that goes away while registered, a really
// lost device recovered with several resources holding default-pool objects
// (a reset succeeds only when every one let go), and the library's own
// resources working on the device they are handed.
#include "core/display/device_resource.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "anim2d/anim2d_scene.h"
#include "app/lib_init.h"
#include "core/display/device_fixture.h"
#include "core/system/lib_scene.h"
#include "models/model_store.h"
#include "render/toon_ramp.h"
#include "support/byte_writer.h"
#include "support/image_fixtures.h"
#include "support/temp_folder.h"

namespace {

using kxtest::DeviceTest;

std::vector<std::string> g_events;

// Records every step, and holds a default-pool vertex buffer from Restore to
// Invalidate as a real resource would.
class Recorder : public KXL::DeviceResource {
 public:
  explicit Recorder(const char* name) : name_(name) {}

  HRESULT DeviceCreate(IDirect3DDevice9* device) override {
    g_events.push_back(name_ + " create");
    return device == KXL::Device ? S_OK : E_FAIL;
  }
  HRESULT DeviceRestore(IDirect3DDevice9* device) override {
    g_events.push_back(name_ + " restore");
    if (fail_restore) return E_OUTOFMEMORY;
    return device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer_, nullptr);
  }
  void DeviceInvalidate() override {
    g_events.push_back(name_ + " invalidate");
    if (buffer_) buffer_->Release();
    buffer_ = nullptr;
  }
  void DeviceDestroy() override { g_events.push_back(name_ + " destroy"); }

  IDirect3DVertexBuffer9* Buffer() const { return buffer_; }
  bool fail_restore = false;

 private:
  std::string name_;
  IDirect3DVertexBuffer9* buffer_ = nullptr;
};

using Events = std::vector<std::string>;

class DeviceResourceTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    g_events.clear();
  }
  // Every recorder leaves the walk before the fixture closes the device.
  void TearDown() override {
    for (Recorder* r : {&a_, &b_, &c_}) {
      r->DeviceInvalidate();
      KXL::DeviceResourceRemove(r);
    }
    DeviceTest::TearDown();
  }
  // Adds the three recorders in the order a, b, c, and makes their objects
  // as a device event would.
  void AddAll() {
    for (Recorder* r : {&a_, &b_, &c_}) {
      KXL::DeviceResourceAdd(r);
      ASSERT_EQ(r->DeviceRestore(KXL::Device), S_OK);
    }
    g_events.clear();
  }
  Recorder a_{"a"}, b_{"b"}, c_{"c"};
};

TEST_F(DeviceResourceTest, DeviceMadeAnewWalksInRegistrationOrderAndBackwards) {
  AddAll();
  KXL::DeviceResourceAdd(&a_);  // a second add changes nothing
  KXL::DeviceRelease();
  EXPECT_EQ(g_events, (Events{"c invalidate", "b invalidate", "a invalidate", "c destroy", "b destroy",
                              "a destroy"}));
  g_events.clear();
  ASSERT_EQ(KXL::DeviceInit(), S_OK);
  EXPECT_EQ(g_events, (Events{"a create", "b create", "c create", "a restore", "b restore", "c restore"}));

  // A removed resource is no longer walked; the others keep their order.
  KXL::DeviceResourceRemove(&b_);
  b_.DeviceInvalidate();
  g_events.clear();
  ASSERT_EQ(KXL::DeviceReset(), S_OK);
  EXPECT_EQ(g_events, (Events{"c invalidate", "a invalidate", "a restore", "c restore"}));
}

// A restore that fails stops the walk there: the reset counts as failed, and
// every resource, restored or not, is invalidated again, backwards. The next
// release destroys them all without a second invalidation.
TEST_F(DeviceResourceTest, AFailedRestoreFailsTheResetAndInvalidatesEveryResource) {
  AddAll();
  b_.fail_restore = true;
  EXPECT_EQ(KXL::DeviceReset(), E_OUTOFMEMORY);
  EXPECT_EQ(g_events, (Events{"c invalidate", "b invalidate", "a invalidate", "a restore", "b restore",
                              "c invalidate", "b invalidate", "a invalidate"}));
  EXPECT_EQ(KXL::DeviceObjectsRestored, 0);
  for (const Recorder* r : {&a_, &b_, &c_}) EXPECT_EQ(r->Buffer(), nullptr);

  g_events.clear();
  KXL::DeviceRelease();
  EXPECT_EQ(g_events, (Events{"c destroy", "b destroy", "a destroy"}));
  // A device made again restores everything once the failure is gone.
  b_.fail_restore = false;
  g_events.clear();
  ASSERT_EQ(KXL::DeviceInit(), S_OK);
  EXPECT_EQ(g_events, (Events{"a create", "b create", "c create", "a restore", "b restore", "c restore"}));
  EXPECT_EQ(KXL::DeviceObjectsRestored, 1);
}

// A resource destroyed while registered leaves the walk by itself. Its
// storage is wiped afterwards: a walk that still reached it would fail.
TEST_F(DeviceResourceTest, AResourceThatGoesAwayLeavesTheWalk) {
  AddAll();
  alignas(Recorder) unsigned char storage[sizeof(Recorder)];
  Recorder* gone = new (storage) Recorder("gone");
  KXL::DeviceResourceAdd(gone);
  gone->~Recorder();
  std::memset(storage, 0, sizeof storage);
  ASSERT_EQ(KXL::DeviceReset(), S_OK);
  EXPECT_EQ(g_events, (Events{"c invalidate", "b invalidate", "a invalidate", "a restore", "b restore",
                              "c restore"}));
}

TEST_F(DeviceResourceTest, LostDeviceRecoversWithEveryResourceRestored) {
  AddAll();
  // An invalid Reset leaves a really lost device behind.
  D3DPRESENT_PARAMETERS bad = KXL::PresentParams;
  bad.MultiSampleType = D3DMULTISAMPLE_16_SAMPLES;
  ASSERT_TRUE(FAILED(KXL::Device->Reset(&bad)));
  for (int i = 0; i < 20 && (KXL::DeviceLost || KXL::Device->TestCooperativeLevel() != D3D_OK); ++i) {
    KXL::FramePresent();
    Sleep(5);
  }
  ASSERT_EQ(KXL::Device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(KXL::DeviceLost, 0);
  // Only the reset steps ran, each once: the device stayed the same.
  EXPECT_EQ(g_events, (Events{"c invalidate", "b invalidate", "a invalidate", "a restore", "b restore",
                              "c restore"}));
  for (const Recorder* r : {&a_, &b_, &c_}) EXPECT_NE(r->Buffer(), nullptr);
  // The library's own resources came back too.
  ASSERT_NE(KXL::LibBitmapFont, nullptr);
  EXPECT_NE(KXL::LibBitmapFont->VertexBuffer(), nullptr);
  D3DMATRIX projection;
  KXL::Device->GetTransform(D3DTS_PROJECTION, &projection);
  EXPECT_NE(projection._11, 1.0f) << "the projection was not set again";
}

IDirect3DDevice9* DeviceOf(IDirect3DResource9* resource) {
  IDirect3DDevice9* device = nullptr;
  if (resource && SUCCEEDED(resource->GetDevice(&device))) device->Release();
  return device;
}

// The library's own resources make their objects on the device a walk hands
// them: a second device on the window gets every file texture (the texture
// table's, a model's, a bone mesh's, the default texture and the toon ramp),
// the projection and the bitmap font, and holds nothing once they let go.
TEST_F(DeviceResourceTest, TheLibrarysResourcesWorkOnTheDeviceTheyAreHanded) {
  using KXL::KX;
  char full[MAX_PATH];
  ASSERT_NE(GetFullPathNameA("handed_device", MAX_PATH, full, nullptr), 0u);
  const std::string folder = full;
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string picture = folder + "\\pic.bmp";
  ASSERT_TRUE(kxtest::FileWrite(picture, kxtest::BmpFile24(4, 4, kxtest::TestPicture(4, 4, true))));
  CreateDirectoryA((folder + "\\System").c_str(), nullptr);
  ASSERT_TRUE(kxtest::FileWrite(folder + "\\System\\tex_null.bmp",
                                kxtest::BmpFile24(4, 4, kxtest::TestPicture(4, 4, true))));
  ASSERT_TRUE(kxtest::FileWrite(folder + "\\System\\Toon.JPG",
                                kxtest::BmpFile24(8, 4, kxtest::TestPicture(8, 4, true))));
  char data_folder[sizeof KX.DataFolder];
  std::memcpy(data_folder, KX.DataFolder, sizeof data_folder);
  std::snprintf(KX.DataFolder, sizeof KX.DataFolder, "%s", folder.c_str());

  const int32_t id = KX.TextureIdLoad(picture.c_str());
  ASSERT_GE(id, 0);
  const int32_t model = KXL::ModelSlotReserve();
  ASSERT_GE(model, 0);
  KXL::RenderCompanion* companion = KXL::RenderCompanionGet(model);
  KXL::RenderCompanionSize(companion);
  KXL::ModelTextureLoad(model, 0, picture.c_str());
  KX.KXB_TextureLoad(0, 0, picture.c_str());
  ASSERT_TRUE(KXL::NullTextureLoad());
  ASSERT_TRUE(KXL::ToonRampLoad(KXL::Device));
  const auto objects = [&] {
    return std::vector<IDirect3DResource9*>{KXL::Scene.TextureTable.TextureGet(id), companion->Textures[0],
                                            KXL::BoneMeshes().Texture(0, 0), KXL::Scene.NullTexture,
                                            KXL::ToonTextureSlot.Texture, KXL::LibBitmapFont->Texture()};
  };
  for (IDirect3DResource9* object : objects()) ASSERT_EQ(DeviceOf(object), KXL::Device);

  D3DPRESENT_PARAMETERS params = {};
  params.Windowed = TRUE;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.BackBufferFormat = D3DFMT_X8R8G8B8;
  params.hDeviceWindow = KXL::MainWindow;
  IDirect3DDevice9* other = nullptr;
  ASSERT_EQ(KXL::D3D->CreateDevice(0, D3DDEVTYPE_HAL, KXL::MainWindow,
                                   D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &params, &other),
            D3D_OK);
  KXL::DeviceResourcesInvalidate();
  KXL::DeviceResourcesDestroy();
  EXPECT_EQ(KXL::DeviceResourcesCreate(other), S_OK);
  EXPECT_EQ(KXL::DeviceResourcesRestore(other), S_OK);
  for (IDirect3DResource9* object : objects()) EXPECT_EQ(DeviceOf(object), other);
  D3DMATRIX projection = {};
  other->GetTransform(D3DTS_PROJECTION, &projection);
  EXPECT_NE(projection._11, 1.0f) << "no projection on the device handed";

  // Back on the library's device; the other one is left to nobody.
  KXL::DeviceResourcesInvalidate();
  KXL::DeviceResourcesDestroy();
  EXPECT_EQ(other->Release(), 0u);
  EXPECT_EQ(KXL::DeviceResourcesCreate(KXL::Device), S_OK);
  EXPECT_EQ(KXL::DeviceResourcesRestore(KXL::Device), S_OK);
  for (IDirect3DResource9* object : objects()) EXPECT_EQ(DeviceOf(object), KXL::Device);

  KXL::Scene.TextureTable.TexturesRelease();
  KXL::Scene.TextureTable.LoadSet(id, nullptr, D3DXIMAGE_INFO{});  // nothing left to reload
  KXL::ModelDelete(model);
  KXL::ModelPurge();
  KX.KXB_FreeAll();
  KXL::DefaultTexturesRelease();
  KXL::ToonLoaded = 0;
  std::memcpy(KX.DataFolder, data_folder, sizeof data_folder);
  kxtest::FolderRemove(folder + "\\System");
  kxtest::FolderRemove(folder);
}

}  // namespace
