// What the wiring of the layers makes of a new device asked for while a model
// loads: the settings dialog's command and a full-screen toggle that needs a
// new device wait until the loader is idle, as the window's close does, so
// that the loader never makes textures on a device that is going, and the
// model keeps working textures and buffers on the new one. Through the
// library as a program meets it: KX.ModelLoad on the loader thread, the
// command or the key arriving during the caller's wait, the real window,
// device and settings dialog.
#include "app/lib_wiring.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <vector>

#include "core/display/device_enum.h"
#include "core/display/own_dialog.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/model_loader.h"
#include "models/model_store.h"
#include "models/objects.h"
#include "render/frame_fixture.h"
#include "support/image_fixtures.h"
#include "support/kxp_writer.h"
#include "support/temp_folder.h"
#include "support/texels.h"

namespace {

using KXL::KX;
using kxtest::Rgb;

constexpr uint32_t kQuadColour = 0xFF30C060;
constexpr UINT kGoMessage = WM_APP + 18;

// A 10 x 10 quad at the origin, its corners clockwise as a camera on -z sees
// them (its front), one bone, one motion, its material white and textured
// with "quad.kxi" (all kQuadColour).
kxtest::KxpModel QuadModel() {
  kxtest::KxpModel m;
  m.positions = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}};
  m.normals = {{0, 0, -1}};
  m.colors = {{255, 255, 255, 255}};
  m.uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  m.faces.resize(1);
  for (int k = 3; k >= 0; --k) m.faces[0].corners.push_back({k, 0, 0, k});
  m.textures = {{0, ""}, {1, "quad.kxi"}};
  m.materials.resize(1);
  m.materials[0].texture = 1;
  m.materials[0].color = {255, 255, 255, 255};
  m.motions.resize(1);
  m.bones.resize(1);
  return m;
}

IDirect3DDevice9* DeviceOf(IDirect3DResource9* resource) {
  IDirect3DDevice9* device = nullptr;
  if (resource && SUCCEEDED(resource->GetDevice(&device))) device->Release();
  return device;
}

// Files ending in ".held" are KXP files whose reader waits on the loader
// thread until the test's message hook lets it go, then notes the device and
// whether the settings dialog shows, before and after it reads.
struct HeldRead {
  static HANDLE go;
  static std::atomic<IDirect3DDevice9*> device_before, device_after;
  static std::atomic<bool> dialog_seen, went;

  static bool Read(int32_t id, const KXL::ModelFile& file) {
    went = WaitForSingleObject(go, 10000) == WAIT_OBJECT_0;
    device_before = KXL::Device;
    dialog_seen = dialog_seen || kxtest::OwnSettingsDialog() != nullptr;
    const bool read = KXL::KXP_Load(id, file);
    device_after = KXL::Device;
    dialog_seen = dialog_seen || kxtest::OwnSettingsDialog() != nullptr;
    return read;
  }
};
HANDLE HeldRead::go;
std::atomic<IDirect3DDevice9*> HeldRead::device_before, HeldRead::device_after;
std::atomic<bool> HeldRead::dialog_seen, HeldRead::went;

class DeviceChangeDuringALoad : public kxtest::FrameTest {
 protected:
  static void SetUpTestSuite() {
    HeldRead::go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(KXL::ModelReaderRegister("held", HeldRead::Read));
  }
  static void TearDownTestSuite() { CloseHandle(HeldRead::go); }

  void SetUp() override {
    kxtest::FrameTest::SetUp();
    ResetEvent(HeldRead::go);
    HeldRead::device_before = HeldRead::device_after = nullptr;
    HeldRead::dialog_seen = HeldRead::went = false;
    folder_ = std::make_unique<kxtest::WorkingFolder>("device_change_load");
    ASSERT_TRUE(kxtest::FileWrite("quad.kxi", kxtest::KxiFile(8, 8, std::vector<uint32_t>(64, kQuadColour))));
    ASSERT_TRUE(kxtest::FileWrite("quad.held", kxtest::KxpFile(QuadModel())));
    old_device_ = KXL::Device;
    old_device_->AddRef();
    // The program sees the window's messages first: the test's go-ahead
    // reaches the held reader from there, and F1 toggles full screen as
    // the samples do.
    kxtest::CurrentHooks().msg = [](HWND, UINT message, WPARAM wparam, LPARAM) -> LRESULT {
      if (message == kGoMessage) SetEvent(HeldRead::go);
      if (message == WM_KEYUP && wparam == VK_F1) KXL::FullscreenToggle();
      return 0;
    };
  }
  void TearDown() override {
    SetEvent(HeldRead::go);
    KXL::SceneObjectsFree();
    if (model_ >= 0) KXL::ModelDelete(model_);
    KXL::ModelPurge();
    if (old_device_) old_device_->Release();
    folder_.reset();
    kxtest::FrameTest::TearDown();
  }

  // Posts `message` to the main window, then the go-ahead behind it, and
  // loads the quad: the wait dispatches both while the reader holds, so the
  // reader reads once the message has been handled (or put back).
  void LoadAfter(UINT message, WPARAM wparam) {
    PostMessageA(KXL::MainWindow, message, wparam, 0);
    PostMessageA(KXL::MainWindow, kGoMessage, 0, 0);
    model_ = KX.ModelLoad("quad.held");
    ASSERT_GE(model_, 0);
    ASSERT_TRUE(HeldRead::went) << "the go-ahead never came";
  }

  // The load read on the device it started on, with no dialog on the screen
  // meanwhile; that device is gone now, and nothing kept it.
  void ExpectTheChangeAfterTheLoad() {
    EXPECT_FALSE(HeldRead::dialog_seen);
    EXPECT_EQ(HeldRead::device_before.load(), old_device_);
    EXPECT_EQ(HeldRead::device_after.load(), old_device_);
    ASSERT_NE(KXL::Device, nullptr);
    EXPECT_NE(KXL::Device, old_device_);
    EXPECT_EQ(old_device_->Release(), 0u);
    old_device_ = nullptr;
  }

  // The model's texture, made again from its file on the device in force.
  void ExpectTheTextureOnTheDevice() {
    const KXL::RenderCompanion* c = KXL::RenderCompanionGet(model_);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Textures.size(), 2u);
    ASSERT_NE(c->Textures[1], nullptr);
    EXPECT_EQ(DeviceOf(c->Textures[1]), KXL::Device);
    EXPECT_EQ(kxtest::Texels(c->Textures[1]), std::vector<uint32_t>(64, kQuadColour));
  }

  std::unique_ptr<kxtest::WorkingFolder> folder_;
  int32_t model_ = -1;
  IDirect3DDevice9* old_device_ = nullptr;
};

TEST_F(DeviceChangeDuringALoad, TheSettingsDialogWaitsForTheLoadAndTheModelDrawsOnTheNewDevice) {
  const int32_t old_vp = KXL::ActiveSettings.Current().VertexProcessing;
  {
    kxtest::DialogDriver driver(kxtest::ChooseOtherVertexProcessingThenOk);
    LoadAfter(WM_COMMAND, KXL::kCommandDeviceChange);
    // The dialog came after the load, within the caller's wait.
    EXPECT_TRUE(driver.Found());
  }
  ASSERT_NE(KXL::ActiveSettings.Current().VertexProcessing, old_vp) << "no other vertex processing offered";
  ExpectTheChangeAfterTheLoad();
  ExpectTheTextureOnTheDevice();

  // Made ready, posed (its buffers built) and drawn on the new device.
  KXL::ModelData* model = KXL::ModelGet(model_);
  ASSERT_NE(model, nullptr);
  KXL::ModelLightingSet(model, 0);
  KXL::ModelReadinessPoll();
  ASSERT_TRUE(KXL::ModelReadyCheck(model));
  KXL::ModelAnimationUpdate(1.0f);
  const int32_t object = KX.ObjectCreate();
  ASSERT_GE(object, 0);
  KX.ObjectGet(object)->ModelId = model_;
  KX.ObjectMatrixUpdate(object);
  KX.CameraPosSet(0, 0, -30);
  KX.CameraTargetSet(0, 0, 0);
  Frame([] {});
  EXPECT_EQ(At(width_ / 2, height_ / 2), kQuadColour & 0xFFFFFF) << std::hex << At(width_ / 2, height_ / 2);
  EXPECT_EQ(At(2, height_ / 2), Rgb(0, 0, 200));  // the background beside it
}

// F1 in the program's message hook during the wait, as the samples toggle.
TEST_F(DeviceChangeDuringALoad, AFullscreenToggleThatNeedsANewDeviceWaitsForTheLoad) {
  // Full screen on the reference device: the toggle must make a new device.
  ASSERT_TRUE(KXL::FullscreenSettingsFind(false, true));
  ASSERT_EQ(KXL::ActiveSettings.FullscreenSettings.Combo->DevType, D3DDEVTYPE_REF);
  KXL::ActiveSettings.Windowed = 1;  // the search chose the half, the window stays
  kxtest::Capture capture;
  LoadAfter(WM_KEYUP, VK_F1);
  ASSERT_TRUE(kxtest::WindowStillOpen(capture));
  EXPECT_EQ(KXL::Windowed, 0);
  D3DDEVICE_CREATION_PARAMETERS creation = {};
  KXL::Device->GetCreationParameters(&creation);
  EXPECT_EQ(creation.DeviceType, D3DDEVTYPE_REF);
  ExpectTheChangeAfterTheLoad();
  ExpectTheTextureOnTheDevice();
  // Back to the window, now at once: the loader is idle.
  EXPECT_EQ(KXL::FullscreenToggle(), S_OK);
  ASSERT_TRUE(kxtest::WindowStillOpen(capture));
  EXPECT_EQ(KXL::Windowed, 1);
  ExpectTheTextureOnTheDevice();
  EXPECT_TRUE(capture.Boxes().empty()) << kxtest::BoxTexts(capture);
}

}  // namespace
