// Registered device resources on Wine's Direct3D 9: the order of the walks,
// and a really lost device recovered with several resources holding
// default-pool objects (a reset succeeds only when every one let go).
#include "core/display/device_resource.h"

#include <string>
#include <vector>

#include "core/display/device_fixture.h"

namespace {

using kxtest::DeviceTest;

std::vector<std::string> g_events;

// Records every step, and holds a default-pool vertex buffer from Restore to
// Invalidate as a real resource would.
class Recorder : public KXL::DeviceResource {
 public:
  explicit Recorder(const char* name) : name_(name) {}
  ~Recorder() { KXL::DeviceResourceRemove(this); }

  HRESULT DeviceCreate(IDirect3DDevice9* device) override {
    g_events.push_back(name_ + " create");
    return device == KXL::Device ? S_OK : E_FAIL;
  }
  HRESULT DeviceRestore(IDirect3DDevice9* device) override {
    g_events.push_back(name_ + " restore");
    return device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer_, nullptr);
  }
  void DeviceInvalidate() override {
    g_events.push_back(name_ + " invalidate");
    if (buffer_) buffer_->Release();
    buffer_ = nullptr;
  }
  void DeviceDestroy() override { g_events.push_back(name_ + " destroy"); }

  IDirect3DVertexBuffer9* Buffer() const { return buffer_; }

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

}  // namespace
