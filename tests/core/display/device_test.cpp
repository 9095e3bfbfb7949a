// The device on Wine's Direct3D 9: creation from the enumeration, the cleared
// frame read back, the V-sync and anti-aliasing resets (also when a reset
// fails), device loss and recovery, the full-screen round trip (also with
// another program's window in front of the full-screen device) and the
// reference fallback.
#include "core/display/device_fixture.h"

#include <cstring>
#include <string>

#include <direct.h>

#include <cstdio>

#include "core/display/device_enum.h"
#include "core/display/own_dialog.h"
#include "app/lib_init.h"
#include "core/media/media.h"
#include "render/scene_render.h"
#include "render/toon_ramp.h"
#include "support/child_test.h"
#include "support/image_fixtures.h"
#include "support/texels.h"
#include "core/system/lib_scene.h"

namespace {

using kxtest::CascadeSettle;
using kxtest::Capture;
using kxtest::ChooseOtherVertexProcessingThenOk;
using kxtest::DialogDriver;
using kxtest::Texels;
using kxtest::DeviceTest;
using kxtest::LinesEqual;

int g_draw_calls = 0;
void CountDraw() { ++g_draw_calls; }

D3DDISPLAYMODE DesktopMode() {
  D3DDISPLAYMODE mode = {};
  KXL::D3D->GetAdapterDisplayMode(0, &mode);
  return mode;
}

SIZE ClientSize() {
  RECT r;
  GetClientRect(KXL::MainWindow, &r);
  return {r.right - r.left, r.bottom - r.top};
}

// Clears a frame to a colour of its own and checks every pixel.
void ExpectFrameClearsTo(int r, int g, int b) {
  KXL::Light.FadeLevel = 1.0f;  // no fade quad over the clear
  KXL::KX.BackColor[0] = r;
  KXL::KX.BackColor[1] = g;
  KXL::KX.BackColor[2] = b;
  KXL::SceneRender();
  const std::vector<uint32_t> pixels = kxtest::BackBufferPixels();
  ASSERT_FALSE(pixels.empty());
  const uint32_t rgb = (static_cast<uint32_t>(r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff);
  EXPECT_EQ(kxtest::PixelsOtherThan(pixels, rgb), 0u) << std::hex << "first pixel " << pixels[0];
}

// Runs FramePresent until the device is back (or gives up).
void PresentUntilRecovered() {
  for (int i = 0; i < 20 && (KXL::DeviceLost || KXL::Device->TestCooperativeLevel() != D3D_OK); ++i) {
    KXL::FramePresent();
    Sleep(5);
  }
}

TEST_F(DeviceTest, CreatesAWindowedMultithreadedDeviceOnTheDesktopFormat) {
  char class_name[64] = {};
  GetClassNameA(KXL::MainWindow, class_name, sizeof class_name);
  EXPECT_STREQ(class_name, "D3D Window");
  char title[64] = {};
  GetWindowTextA(KXL::MainWindow, title, sizeof title);
  EXPECT_STREQ(title, kxtest::kTestCaption);
  EXPECT_TRUE(GetMenu(KXL::MainWindow) != nullptr);
  EXPECT_EQ(KXL::AppActive, 1);
  EXPECT_EQ(KXL::PauseCount, 0);
  EXPECT_EQ(KXL::Windowed, 1);

  D3DDEVICE_CREATION_PARAMETERS creation = {};
  KXL::Device->GetCreationParameters(&creation);
  EXPECT_TRUE(creation.BehaviorFlags & D3DCREATE_MULTITHREADED);
  EXPECT_EQ(creation.DeviceType, D3DDEVTYPE_HAL);
  EXPECT_EQ(creation.hFocusWindow, KXL::MainWindow);

  const D3DDISPLAYMODE desktop = DesktopMode();
  const KXL::DeviceSettingsHalf& windowed = KXL::ActiveSettings.WindowedSettings;
  EXPECT_EQ(KXL::ActiveSettings.Windowed, 1);
  EXPECT_EQ(windowed.Combo->AdapterFormat, desktop.Format);
  EXPECT_EQ(windowed.Combo->BackBufferFormat, desktop.Format);
  EXPECT_EQ(windowed.PresentInterval, static_cast<int32_t>(D3DPRESENT_INTERVAL_ONE));
  // The full-screen half is ready for the toggle: the desktop mode itself.
  const KXL::DeviceSettingsHalf& full = KXL::ActiveSettings.FullscreenSettings;
  ASSERT_NE(full.Combo, nullptr);
  EXPECT_EQ(full.DisplayMode.Width, desktop.Width);
  EXPECT_EQ(full.DisplayMode.Height, desktop.Height);
  EXPECT_EQ(full.PresentInterval, static_cast<int32_t>(D3DPRESENT_INTERVAL_DEFAULT));

  const D3DPRESENT_PARAMETERS pp = kxtest::SwapChainParams();
  const SIZE client = ClientSize();
  EXPECT_TRUE(pp.Windowed);
  EXPECT_EQ(static_cast<LONG>(pp.BackBufferWidth), client.cx);
  EXPECT_EQ(static_cast<LONG>(pp.BackBufferHeight), client.cy);
  EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
  EXPECT_TRUE(pp.EnableAutoDepthStencil);
  EXPECT_GE(KXL::DepthBits(pp.AutoDepthStencilFormat), 15u);
  EXPECT_EQ(KXL::BackBufferDesc.Width, pp.BackBufferWidth);
  EXPECT_EQ(KXL::BackBufferDesc.Height, pp.BackBufferHeight);
  EXPECT_EQ(KXL::DeviceObjectsInited, 1);
  EXPECT_EQ(KXL::DeviceObjectsRestored, 1);
}

TEST_F(DeviceTest, StencilRequestGivesADepthFormatWithStencilBits) {
  kxtest::WindowClose();
  ASSERT_EQ(kxtest::WindowAndDeviceCreate(/*stencil=*/true), S_OK);
  const D3DPRESENT_PARAMETERS pp = kxtest::SwapChainParams();
  EXPECT_GE(KXL::StencilBits(pp.AutoDepthStencilFormat), 4u);
  EXPECT_GE(KXL::DepthBits(pp.AutoDepthStencilFormat), 16u);
  // The stencil-shadow frame clears the stencil too, and the clear still works.
  KXL::KX.LibConfig.StencilOn = 1;
  ExpectFrameClearsTo(1, 2, 3);
  KXL::KX.LibConfig.StencilOn = 0;
}

TEST_F(DeviceTest, NullReferenceDeviceIsAnnouncedButStillCreated) {
  Capture capture;
  KXL::DeviceInfo* device = KXL::ActiveSettings.WindowedSettings.Device;
  const DWORD misc = device->Caps.PrimitiveMiscCaps;
  device->Caps.PrimitiveMiscCaps |= D3DPMISCCAPS_NULLREFERENCE;
  KXL::DeviceRelease();
  EXPECT_EQ(KXL::DeviceInit(), S_OK);
  device->Caps.PrimitiveMiscCaps = misc;
  EXPECT_NE(KXL::Device, nullptr);
  ASSERT_EQ(capture.Boxes().size(), 1u);
  EXPECT_EQ(capture.Boxes()[0].text, KXL::ErrorText(KXL::kErrNullRefDevice));
  EXPECT_EQ(capture.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(KXL::FatalErrorShown, 0);
}

TEST_F(DeviceTest, FailedResetAfterAResizeIsFatalAndCloses) {
  IDirect3DSurface9* blocker = nullptr;
  ASSERT_EQ(KXL::Device->CreateRenderTarget(64, 64, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                            &blocker, nullptr),
            D3D_OK);
  Capture capture;
  RECT r;
  GetWindowRect(KXL::MainWindow, &r);
  MoveWindow(KXL::MainWindow, r.left, r.top, 700, 400, TRUE);
  WPARAM code = 99;
  EXPECT_TRUE(kxtest::MessagesPump(&code));
  EXPECT_EQ(code, 0u);
  ASSERT_EQ(capture.Boxes().size(), 1u);
  EXPECT_EQ(capture.Boxes()[0].text, "Could not reset the Direct3D device.");
  EXPECT_EQ(KXL::MainWindow, nullptr);
  EXPECT_EQ(KXL::Device, nullptr);
  EXPECT_EQ(KXL::PauseCount, 0);
  blocker->Release();
}

TEST_F(DeviceTest, FrameIsClearedToTheBackColorAndUserDrawRunsOncePerFrame) {
  kxtest::CurrentHooks().draw = CountDraw;
  g_draw_calls = 0;
  ExpectFrameClearsTo(10, 200, 30);
  EXPECT_EQ(g_draw_calls, 1);
  // Only the low 8 bits of each channel count.
  ExpectFrameClearsTo(0x1ff, 0x100, 0x17f);
  EXPECT_EQ(g_draw_calls, 2);

  Sleep(2);  // a frame with no elapsed time is skipped
  EXPECT_EQ(KXL::FramePresent(), D3D_OK);
  EXPECT_EQ(g_draw_calls, 3);

  // While a video plays in the media window nothing is drawn or presented.
  KXL::MediaVideo = 1;
  Sleep(2);
  KXL::FramePresent();
  KXL::RenderOnce();
  KXL::SceneRender();
  KXL::MediaVideo = 0;
  EXPECT_EQ(g_draw_calls, 3);
  KXL::KX.BackColor[0] = KXL::KX.BackColor[1] = KXL::KX.BackColor[2] = 0;
}

TEST_F(DeviceTest, VSyncSetSwitchesThePresentationIntervalThroughAReset) {
  struct Case {
    uint8_t on;
    UINT interval;
    const char* line;
  };
  const Case cases[] = {
      {0, D3DPRESENT_INTERVAL_IMMEDIATE, "垂直同期を待たない KX.V_SyncSet()"},
      {1, D3DPRESENT_INTERVAL_ONE, "垂直同期を待つ KX.V_SyncSet()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Capture capture;
    KXL::KX.V_SyncSet(c.on);
    EXPECT_EQ(KXL::Scene.V_Sync, c.on);
    EXPECT_EQ(kxtest::SwapChainParams().PresentationInterval, c.interval);
    // Kept in the settings too, so a later reset or toggle back keeps it.
    EXPECT_EQ(static_cast<UINT>(KXL::ActiveSettings.WindowedSettings.PresentInterval), c.interval);
    EXPECT_EQ(LinesEqual(capture, c.line), 1);
  }
  ExpectFrameClearsTo(40, 50, 60);
}

// The settings changes that reset the device, each from a state of its own
// that a change whose reset fails must keep.
struct FailingSetter {
  const char* name;
  void (*before)();  // the state the failed change must keep, whatever ran earlier
  void (*set)();
  void (*expect_unchanged)();
  const char* real_line;
  const char* wrong_line;
};
const FailingSetter kFailingSetters[] = {
    {"V-sync off", [] { KXL::KX.V_SyncSet(1); }, [] { KXL::KX.V_SyncSet(0); },
     [] {
       EXPECT_EQ(KXL::Scene.V_Sync, 1);
       EXPECT_EQ(KXL::PresentParams.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
       EXPECT_EQ(KXL::ActiveSettings.WindowedSettings.PresentInterval,
                 static_cast<int32_t>(D3DPRESENT_INTERVAL_ONE));
     },
     "垂直同期を待つ KX.V_SyncSet()", "垂直同期を待たない KX.V_SyncSet()"},
    {"anti-aliasing on", [] { KXL::KX.AntiAliasSet(0); },
     [] {
       KXL::KX.GPU_Info.AntiAlias4Sample = 1;
       KXL::KX.AntiAliasSet(1);
     },
     [] {
       EXPECT_EQ(KXL::KX.AntiAlias, 0);
       EXPECT_EQ(KXL::PresentParams.MultiSampleType, D3DMULTISAMPLE_NONE);
       EXPECT_EQ(KXL::ActiveSettings.WindowedSettings.MultisampleType,
                 static_cast<int32_t>(D3DMULTISAMPLE_NONE));
     },
     "アンチエイリアス OFF", "アンチエイリアス ON"},
};

// The state before `c`'s change, then every Reset refused until the blocker
// returned is released: a default-pool resource that nobody released makes
// Reset fail. Null when it could not be made.
IDirect3DSurface9* ResetsBlockedFrom(const FailingSetter& c) {
  c.before();
  IDirect3DSurface9* blocker = nullptr;
  if (FAILED(KXL::Device->CreateRenderTarget(64, 64, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &blocker,
                                             nullptr))) {
    return nullptr;
  }
  return blocker;
}

TEST_F(DeviceTest, FailedSetterResetKeepsTheOldStateAndTheDeviceRecovers) {
  for (const FailingSetter& c : kFailingSetters) {
    SCOPED_TRACE(c.name);
    IDirect3DSurface9* blocker = ResetsBlockedFrom(c);
    ASSERT_NE(blocker, nullptr);
    {
      Capture capture;
      c.set();
      c.expect_unchanged();
      EXPECT_EQ(LinesEqual(capture, c.real_line), 1);
      EXPECT_EQ(LinesEqual(capture, c.wrong_line), 0);
    }
    blocker->Release();

    PresentUntilRecovered();
    EXPECT_EQ(KXL::DeviceLost, 0);
    EXPECT_EQ(KXL::Device->TestCooperativeLevel(), D3D_OK);
    // The device presents with the settings that were in force before.
    const D3DPRESENT_PARAMETERS pp = kxtest::SwapChainParams();
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
    EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_NONE);
    ExpectFrameClearsTo(70, 80, 90);
  }
}

// A change whose reset the device refuses, and whose undo's reset it refuses
// too: the device is lost, and only a reset may touch it. Neither a repaint
// nor a frame draws on it meanwhile, each frame tries the reset again, and
// the first frame after the cause has gone brings it back with the settings
// in force before the change; the loss and the recovery are each said once.
TEST_F(DeviceTest, AChangeWhoseUndoResetIsRefusedTooLeavesTheDeviceLostUntilAFrameResetsIt) {
  kxtest::CurrentHooks().draw = CountDraw;
  for (const FailingSetter& c : kFailingSetters) {
    SCOPED_TRACE(c.name);
    IDirect3DSurface9* blocker = ResetsBlockedFrom(c);
    ASSERT_NE(blocker, nullptr);
    Capture capture;
    g_draw_calls = 0;
    c.set();
    EXPECT_EQ(KXL::DeviceLost, 1);
    EXPECT_EQ(LinesEqual(capture, "デバイスロスト発生"), 1);

    KXL::RenderOnce();
    for (int i = 0; i < 3; ++i) {
      Sleep(2);
      EXPECT_EQ(KXL::FramePresent(), D3DERR_DEVICENOTRESET) << "frame " << i;
    }
    EXPECT_EQ(g_draw_calls, 0);
    EXPECT_EQ(KXL::DeviceLost, 1);

    blocker->Release();
    Sleep(2);
    KXL::FramePresent();
    EXPECT_EQ(KXL::Device->TestCooperativeLevel(), D3D_OK) << "the frame did not reset the device";
    EXPECT_EQ(g_draw_calls, 0) << "the frame that reset the device drew on it too";
    Sleep(2);
    EXPECT_EQ(KXL::FramePresent(), D3D_OK);
    EXPECT_EQ(KXL::DeviceLost, 0);
    EXPECT_EQ(g_draw_calls, 1);
    EXPECT_EQ(LinesEqual(capture, "デバイスロスト発生"), 1);
    EXPECT_EQ(LinesEqual(capture, "デバイスロストから復帰"), 1);
    c.expect_unchanged();
    const D3DPRESENT_PARAMETERS pp = kxtest::SwapChainParams();
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
    EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_NONE);
  }
  ExpectFrameClearsTo(20, 120, 220);
}

// A change whose reset the device refuses, undone by a reset it takes: the
// device was never lost to the program. Nothing says it was, and the next
// repaint and frame draw. (Anti-aliasing keeps the quality level in force:
// Wine's device takes level 100 without multisampling, where it means
// nothing, and refuses it for 4 samples, which offer fewer levels; so it
// refuses the reset that turns anti-aliasing on and takes the undo's.)
TEST_F(DeviceTest, AChangeWhoseUndoResetSucceedsLeavesTheDeviceHealthy) {
  KXL::KX.AntiAliasSet(0);
  KXL::PresentParams.MultiSampleQuality = 100;
  ASSERT_EQ(KXL::DeviceReset(), D3D_OK);
  kxtest::CurrentHooks().draw = CountDraw;
  g_draw_calls = 0;
  {
    Capture capture;
    KXL::KX.GPU_Info.AntiAlias4Sample = 1;
    KXL::KX.AntiAliasSet(1);
    EXPECT_EQ(KXL::KX.AntiAlias, 0) << "the device took a multisampled back buffer with the copy swap effect";
    EXPECT_EQ(kxtest::SwapChainParams().MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(KXL::DeviceLost, 0);
    EXPECT_EQ(KXL::Device->TestCooperativeLevel(), D3D_OK);
    KXL::RenderOnce();
    EXPECT_EQ(g_draw_calls, 1) << "the repaint drew nothing";
    Sleep(2);
    EXPECT_EQ(KXL::FramePresent(), D3D_OK);
    EXPECT_EQ(g_draw_calls, 2);
    EXPECT_EQ(LinesEqual(capture, "アンチエイリアス OFF"), 1);
    EXPECT_EQ(LinesEqual(capture, "デバイスロスト発生"), 0);
    EXPECT_EQ(LinesEqual(capture, "デバイスロストから復帰"), 0);
  }
  KXL::PresentParams.MultiSampleQuality = 0;
  ASSERT_EQ(KXL::DeviceReset(), D3D_OK);
  ExpectFrameClearsTo(30, 60, 90);
}

TEST_F(DeviceTest, AntiAliasSetFollowsSupportAndLogsTheStateInForce) {
  struct Case {
    uint8_t supported, on;
    D3DMULTISAMPLE_TYPE type;
    const char* line;
  };
  const Case cases[] = {
      {1, 1, D3DMULTISAMPLE_4_SAMPLES, "アンチエイリアス ON"},
      {1, 0, D3DMULTISAMPLE_NONE, "アンチエイリアス OFF"},
      {0, 1, D3DMULTISAMPLE_NONE, "アンチエイリアス OFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + std::string(c.supported ? " supported" : " unsupported"));
    Capture capture;
    KXL::KX.GPU_Info.AntiAlias4Sample = c.supported;
    KXL::KX.AntiAliasSet(c.on);
    EXPECT_EQ(kxtest::SwapChainParams().MultiSampleType, c.type);
    EXPECT_EQ(KXL::ActiveSettings.WindowedSettings.MultisampleType, static_cast<int32_t>(c.type));
    EXPECT_EQ(KXL::KX.AntiAlias, c.type == D3DMULTISAMPLE_4_SAMPLES ? 1 : 0);
    EXPECT_EQ(LinesEqual(capture, c.line), 1);
    EXPECT_EQ(capture.Lines().size(), 1u);
  }
  ExpectFrameClearsTo(5, 6, 7);
}

TEST_F(DeviceTest, LostDeviceIsReportedOnceAndRecoveredOnce) {
  // An invalid Reset leaves a really lost device behind.
  D3DPRESENT_PARAMETERS bad = KXL::PresentParams;
  bad.MultiSampleType = D3DMULTISAMPLE_16_SAMPLES;
  ASSERT_TRUE(FAILED(KXL::Device->Reset(&bad)));

  Capture capture;
  kxtest::CurrentHooks().draw = CountDraw;
  g_draw_calls = 0;
  Sleep(2);
  EXPECT_EQ(KXL::FramePresent(), D3DERR_DEVICELOST);
  EXPECT_EQ(KXL::DeviceLost, 1);
  PresentUntilRecovered();
  for (int i = 0; i < 3; ++i) {  // frames after the recovery log nothing more
    Sleep(2);
    EXPECT_EQ(KXL::FramePresent(), D3D_OK);
  }
  EXPECT_EQ(KXL::DeviceLost, 0);
  EXPECT_EQ(LinesEqual(capture, "デバイスロスト発生"), 1);
  EXPECT_EQ(LinesEqual(capture, "デバイスロストから復帰"), 1);
  EXPECT_GE(g_draw_calls, 3);
  EXPECT_TRUE(capture.Boxes().empty());
  ExpectFrameClearsTo(200, 100, 0);
}

// The client area shrank while the device was lost (its size change passed
// unseen): the recovery resets to the new size, and the window size that
// screen positions use follows the back buffer.
TEST_F(DeviceTest, RecoveryFromALostDeviceRefreshesTheWindowSize) {
  const SIZE before = ClientSize();
  KXL::KX.WindowSizeUpdate();
  ASSERT_EQ(KXL::WindowWidth, before.cx);
  ASSERT_EQ(KXL::WindowHeight, before.cy);
  D3DPRESENT_PARAMETERS bad = KXL::PresentParams;
  bad.MultiSampleType = D3DMULTISAMPLE_16_SAMPLES;
  ASSERT_TRUE(FAILED(KXL::Device->Reset(&bad)));
  Sleep(2);
  ASSERT_EQ(KXL::FramePresent(), D3DERR_DEVICELOST);

  RECT outer;
  GetWindowRect(KXL::MainWindow, &outer);
  KXL::IgnoreSizeChange = 1;
  SetWindowPos(KXL::MainWindow, nullptr, 0, 0, outer.right - outer.left - 100, outer.bottom - outer.top - 60,
               SWP_NOMOVE | SWP_NOZORDER);
  KXL::IgnoreSizeChange = 0;
  const SIZE after = ClientSize();
  ASSERT_EQ(after.cx, before.cx - 100);
  ASSERT_EQ(after.cy, before.cy - 60);

  Capture capture;
  PresentUntilRecovered();
  ASSERT_EQ(KXL::DeviceLost, 0);
  const D3DPRESENT_PARAMETERS pp = kxtest::SwapChainParams();
  EXPECT_EQ(static_cast<LONG>(pp.BackBufferWidth), after.cx);
  EXPECT_EQ(static_cast<LONG>(pp.BackBufferHeight), after.cy);
  EXPECT_EQ(KXL::WindowWidth, after.cx);
  EXPECT_EQ(KXL::WindowHeight, after.cy);
  char line[64];
  std::snprintf(line, sizeof line, "WindowSize %d×%d", static_cast<int>(after.cx), static_cast<int>(after.cy));
  EXPECT_EQ(LinesEqual(capture, line), 1);
}

// Another program's window in front of the device's: a child run of this
// test program (OtherProgram.HoldsTheForegroundUntilClosed) shows a window
// captioned with the value of kForegroundVariable and runs until that window
// is closed.
const char kForegroundVariable[] = "KX_FOREGROUND_WINDOW";

// Closing ends the program at once and its window goes with it: destroying
// the foreground window first holds Wine for two seconds.
LRESULT CALLBACK ForegroundProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

TEST(OtherProgram, HoldsTheForegroundUntilClosed) {
  const char* caption = std::getenv(kForegroundVariable);
  if (!caption) GTEST_SKIP() << "run by the full-screen tests that lose the foreground";
  WNDCLASSA wc = {};
  wc.lpfnWndProc = ForegroundProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "kx other program";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND window = CreateWindowA(wc.lpszClassName, caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                              nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  SetForegroundWindow(window);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
}

// While alive, a window of another process holds the foreground.
class OtherProgramInFront {
 public:
  OtherProgramInFront() {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    caption_ = "kx other program " + std::to_string(GetCurrentProcessId());
    started_ = kxtest::ChildTestStart(exe, "OtherProgram.HoldsTheForegroundUntilClosed", kForegroundVariable,
                                      caption_.c_str(), &process_);
    // The device's window hears of the change only while its messages are
    // pumped.
    for (int i = 0; started_ && i < 2000 && !InFront(); ++i) {
      kxtest::MessagesPump();
      Sleep(5);
    }
  }
  ~OtherProgramInFront() {
    if (!started_) return;
    if (HWND other = FindWindowA(nullptr, caption_.c_str())) PostMessageA(other, WM_CLOSE, 0, 0);
    // The other window's going moves the foreground, which sends messages
    // to this thread's windows: they are answered while waiting.
    const DWORD start = GetTickCount();
    while (MsgWaitForMultipleObjects(1, &process_.hProcess, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0) {
      kxtest::MessagesPump();
      if (GetTickCount() - start > 20000) {
        TerminateProcess(process_.hProcess, 99);
        break;
      }
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  OtherProgramInFront(const OtherProgramInFront&) = delete;
  OtherProgramInFront& operator=(const OtherProgramInFront&) = delete;

  bool InFront() const {
    HWND other = FindWindowA(nullptr, caption_.c_str());
    return other && GetForegroundWindow() == other;
  }

 private:
  std::string caption_;
  bool started_ = false;
  PROCESS_INFORMATION process_ = {};
};

// Pumps the window's messages (the device hears of its window's activation
// through them) until the device answers `code`; false if it never does.
bool CooperativeLevelAwait(HRESULT code) {
  for (int i = 0; i < 2000; ++i) {
    kxtest::MessagesPump();
    if (KXL::Device && KXL::Device->TestCooperativeLevel() == code) return true;
    Sleep(5);
  }
  return false;
}

// The window brought back as a click on its taskbar button does: restored
// and in the foreground. Then frames run, as the main loop runs them, until
// the device is back (or it gives up).
void ActivateAndRunFrames() {
  ShowWindow(KXL::MainWindow, SW_RESTORE);
  SetForegroundWindow(KXL::MainWindow);
  for (int i = 0; i < 2000 && KXL::Device; ++i) {
    kxtest::MessagesPump();
    Sleep(2);
    KXL::FramePresent();
    if (KXL::Device && !KXL::DeviceLost && KXL::Device->TestCooperativeLevel() == D3D_OK) break;
  }
  // One frame more: the first one after the recovery finishes the way back.
  kxtest::MessagesPump();
  Sleep(2);
  KXL::FramePresent();
  kxtest::MessagesPump();
}

// The full-screen command as a program sends it, and the messages it leaves
// behind handled: the program must still run.
::testing::AssertionResult FullscreenCommandRun(const Capture& capture) {
  SendMessageA(KXL::MainWindow, WM_COMMAND, KXL::kCommandFullscreenToggle, 0);
  kxtest::MessagesPump();
  return kxtest::WindowStillOpen(capture);
}

// Back in windowed mode: the window at the rectangle it had before full
// screen, with its menu, and a windowed back buffer of its client's size.
void ExpectWindowedAt(const RECT& before) {
  RECT after;
  GetWindowRect(KXL::MainWindow, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
  EXPECT_NE(GetMenu(KXL::MainWindow), nullptr);
  const D3DPRESENT_PARAMETERS pp = kxtest::SwapChainParams();
  EXPECT_TRUE(pp.Windowed);
  EXPECT_EQ(static_cast<LONG>(pp.BackBufferWidth), ClientSize().cx);
  EXPECT_EQ(static_cast<LONG>(pp.BackBufferHeight), ClientSize().cy);
}

TEST_F(DeviceTest, FullscreenToggleThereAndBackRestoresTheWindow) {
  Capture capture;
  RECT before;
  GetWindowRect(KXL::MainWindow, &before);
  const SIZE client_before = ClientSize();
  const D3DDISPLAYMODE desktop = DesktopMode();

  ASSERT_TRUE(FullscreenCommandRun(capture));
  ASSERT_EQ(KXL::Windowed, 0);
  D3DPRESENT_PARAMETERS pp = kxtest::SwapChainParams();
  EXPECT_FALSE(pp.Windowed);
  EXPECT_EQ(pp.BackBufferWidth, desktop.Width);
  EXPECT_EQ(pp.BackBufferHeight, desktop.Height);
  EXPECT_EQ(GetMenu(KXL::MainWindow), nullptr);
  EXPECT_EQ(GetWindowLongA(KXL::MainWindow, GWL_STYLE) & WS_POPUP, WS_POPUP);
  EXPECT_EQ(KXL::AppActive, 1);
  EXPECT_EQ(KXL::IgnoreSizeChange, 0);
  // Full screen keeps the frame out of reach of the frame and menu.
  EXPECT_EQ(SendMessageA(KXL::MainWindow, WM_NCHITTEST, 0, 0), HTCLIENT);
  ExpectFrameClearsTo(9, 9, 9);

  ASSERT_TRUE(FullscreenCommandRun(capture));
  ASSERT_EQ(KXL::Windowed, 1);
  ExpectWindowedAt(before);
  EXPECT_EQ(ClientSize().cx, client_before.cx);
  EXPECT_EQ(ClientSize().cy, client_before.cy);
  EXPECT_EQ(KXL::SavedMenu, nullptr);
  EXPECT_EQ(KXL::AppActive, 1);
  EXPECT_TRUE(capture.Boxes().empty()) << kxtest::BoxTexts(capture);
  ExpectFrameClearsTo(1, 128, 255);
}

void PressOk(HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDOK, 0); }
void PressCancel(HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); }
void ChooseFullscreenThenOk(HWND dialog) {
  SendMessageA(GetDlgItem(dialog, 1018), BM_CLICK, 0, 0);
  CascadeSettle(dialog);
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

// Windows keeps a program that is not in the foreground from taking it: a
// dialog it opens meanwhile shows without being activated, and its window
// stays behind the other program's. Wine lets any window take the
// foreground, so this thread's windows are refused activation through the
// CBT hook while the test means the player to stay in the other program.
class ActivationRefused {
 public:
  ActivationRefused() : hook_(SetWindowsHookExA(WH_CBT, Refuse, nullptr, GetCurrentThreadId())) {}
  ~ActivationRefused() {
    if (hook_) UnhookWindowsHookEx(hook_);
  }
  ActivationRefused(const ActivationRefused&) = delete;
  ActivationRefused& operator=(const ActivationRefused&) = delete;
  bool Installed() const { return hook_ != nullptr; }

 private:
  static LRESULT CALLBACK Refuse(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_ACTIVATE) return 1;
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }
  HHOOK hook_;
};

// The settings command as the program's window gets it, its dialog answered
// by `act` without being activated.
void SettingsDialogBehindRun(void (*act)(HWND dialog)) {
  ActivationRefused refused;
  ASSERT_TRUE(refused.Installed());
  DialogDriver driver(act);
  SendMessageA(KXL::MainWindow, WM_COMMAND, KXL::kCommandDeviceChange, 0);
  EXPECT_TRUE(driver.Found());
}

// Another program's window takes the foreground while the device is full
// screen. That deactivates the device: Wine minimises its window, and until
// the window is active again every reset answers D3DERR_DEVICELOST, as
// Direct3D 9 documents for a full-screen device. Neither the way back to
// windowed mode, a size change nor the settings dialog's choice meanwhile
// may close the program; the device comes back, in the mode last asked for,
// once the window is active.
TEST_F(DeviceTest, FullscreenDeviceBehindAnotherProgramComesBackWhenTheWindowIsActiveAgain) {
  struct Case {
    const char* name;
    void (*while_behind)();
    uint8_t windowed;  // the mode asked for meanwhile
  };
  const Case cases[] = {
      {"toggled back to windowed mode",
       [] { SendMessageA(KXL::MainWindow, WM_COMMAND, KXL::kCommandFullscreenToggle, 0); }, 1},
      // Restored without the foreground: the client size changes, and the
      // reset that follows it answers D3DERR_DEVICELOST.
      {"shown again without the foreground", [] { ShowWindow(KXL::MainWindow, SW_SHOWNOACTIVATE); }, 0},
      // The dialog's first step returns to windowed mode, which the loss
      // lets through; its choice is then applied on the same lost device.
      {"settings dialog: windowed mode kept", [] { SettingsDialogBehindRun(PressOk); }, 1},
      {"settings dialog: full screen chosen", [] { SettingsDialogBehindRun(ChooseFullscreenThenOk); }, 0},
  };
  RECT before;
  GetWindowRect(KXL::MainWindow, &before);
  const D3DDISPLAYMODE desktop = DesktopMode();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Capture capture;
    ASSERT_TRUE(FullscreenCommandRun(capture));
    ASSERT_EQ(KXL::Windowed, 0);
    {
      OtherProgramInFront other;
      ASSERT_TRUE(other.InFront()) << "the other program's window never came to the front";
      ASSERT_TRUE(CooperativeLevelAwait(D3DERR_DEVICELOST)) << "the device was not deactivated";
      c.while_behind();
      kxtest::MessagesPump();
      ASSERT_TRUE(kxtest::WindowStillOpen(capture));
      EXPECT_TRUE(capture.Boxes().empty()) << kxtest::BoxTexts(capture);
      EXPECT_EQ(KXL::Windowed, c.windowed);
      EXPECT_EQ(KXL::DeviceLost, 1);
      EXPECT_NE(KXL::Device->TestCooperativeLevel(), D3D_OK) << "the change did not meet the loss";
      EXPECT_EQ(KXL::AppActive, 1);
      EXPECT_EQ(KXL::IgnoreSizeChange, 0);
      // The main loop goes on meanwhile, each frame trying the recovery.
      for (int i = 0; i < 5; ++i) {
        kxtest::MessagesPump();
        Sleep(2);
        KXL::FramePresent();
      }
      ASSERT_TRUE(kxtest::WindowStillOpen(capture));
      EXPECT_TRUE(capture.Boxes().empty()) << kxtest::BoxTexts(capture);
      // The user brings the window back while the other program still runs.
      ActivateAndRunFrames();
    }
    ASSERT_TRUE(kxtest::WindowStillOpen(capture));
    ASSERT_EQ(KXL::DeviceLost, 0);
    ASSERT_EQ(KXL::Device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(kxtest::SwapChainParams().Windowed, c.windowed);
    if (!c.windowed) {
      EXPECT_EQ(kxtest::SwapChainParams().BackBufferWidth, desktop.Width);
      EXPECT_EQ(kxtest::SwapChainParams().BackBufferHeight, desktop.Height);
      ExpectFrameClearsTo(200, 40, 8);
      ASSERT_TRUE(FullscreenCommandRun(capture));
      ASSERT_EQ(KXL::Windowed, 1);
    }
    ExpectWindowedAt(before);
    EXPECT_EQ(LinesEqual(capture, "デバイスロスト発生"), 1);
    EXPECT_EQ(LinesEqual(capture, "デバイスロストから復帰"), 1);
    EXPECT_TRUE(capture.Boxes().empty()) << kxtest::BoxTexts(capture);
    ExpectFrameClearsTo(8, 40, 200);
  }
}

TEST_F(DeviceTest, AntiAliasInFullscreenEndsOff) {
  Capture capture;
  ASSERT_TRUE(FullscreenCommandRun(capture));
  ASSERT_EQ(KXL::Windowed, 0);
  KXL::KX.GPU_Info.AntiAlias4Sample = 1;
  KXL::KX.AntiAliasSet(1);
  EXPECT_EQ(KXL::KX.AntiAlias, 0);
  EXPECT_EQ(LinesEqual(capture, "アンチエイリアス OFF"), 1);
  // V-sync in full screen changes only the update rule.
  const UINT interval = kxtest::SwapChainParams().PresentationInterval;
  KXL::KX.V_SyncSet(0);
  EXPECT_EQ(KXL::Scene.V_Sync, 0);
  EXPECT_EQ(kxtest::SwapChainParams().PresentationInterval, interval);
  KXL::KX.V_SyncSet(1);
  ASSERT_TRUE(FullscreenCommandRun(capture));
  EXPECT_EQ(KXL::Windowed, 1);
}

// The flags say what is presented: in windowed mode the anti-aliasing flag is
// the 4-sample multisampling in force and the V-sync flag the waiting
// interval; in full screen anti-aliasing reads off. Checked after every key.
void ExpectFlagsMatchThePresentation(const char* step) {
  SCOPED_TRACE(step);
  const D3DPRESENT_PARAMETERS pp = kxtest::SwapChainParams();
  if (KXL::Windowed) {
    EXPECT_EQ(KXL::KX.AntiAlias, pp.MultiSampleType == D3DMULTISAMPLE_4_SAMPLES ? 1 : 0);
    EXPECT_EQ(KXL::Scene.V_Sync, pp.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    EXPECT_EQ(KXL::ActiveSettings.WindowedSettings.MultisampleType, static_cast<int32_t>(pp.MultiSampleType));
    EXPECT_EQ(static_cast<UINT>(KXL::ActiveSettings.WindowedSettings.PresentInterval), pp.PresentationInterval);
  } else {
    EXPECT_EQ(KXL::KX.AntiAlias, 0);
  }
}

// The keys of the sample programs.
void KeyF1() { KXL::FullscreenToggle(); }
void KeyF2() { KXL::KX.AntiAliasSet(KXL::KX.AntiAlias != 1 ? 1 : 0); }
void KeyF3() { KXL::KX.V_SyncSet(KXL::KX.V_SyncGet() ? 0 : 1); }

TEST_F(DeviceTest, AntiAliasAndVSyncStayTrueAcrossFullscreenRoundTrips) {
  Capture capture;
  KXL::KX.GPU_Info.AntiAlias4Sample = 1;
  KXL::KX.AntiAliasSet(1);
  KXL::KX.V_SyncSet(1);
  ExpectFlagsMatchThePresentation("start");

  // F2 and F3 in full screen, then back: the windowed presentation follows
  // what the keys asked for.
  KeyF1();
  ASSERT_TRUE(kxtest::WindowStillOpen(capture));
  ASSERT_EQ(KXL::Windowed, 0);
  ExpectFlagsMatchThePresentation("full screen");
  KeyF2();
  ExpectFlagsMatchThePresentation("F2 in full screen");
  KeyF3();
  EXPECT_EQ(KXL::Scene.V_Sync, 0);
  ExpectFlagsMatchThePresentation("F3 in full screen");
  KeyF1();
  ASSERT_TRUE(kxtest::WindowStillOpen(capture));
  ASSERT_EQ(KXL::Windowed, 1);
  ExpectFlagsMatchThePresentation("back in windowed mode");
  EXPECT_EQ(kxtest::SwapChainParams().PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);

  // Each key in windowed mode changes the presentation at once.
  for (int round = 0; round < 2; ++round) {
    const D3DPRESENT_PARAMETERS before = kxtest::SwapChainParams();
    KeyF2();
    ExpectFlagsMatchThePresentation("F2 in windowed mode");
    EXPECT_NE(kxtest::SwapChainParams().MultiSampleType, before.MultiSampleType);
    KeyF3();
    ExpectFlagsMatchThePresentation("F3 in windowed mode");
    EXPECT_NE(kxtest::SwapChainParams().PresentationInterval, before.PresentationInterval);
  }

  // A second trip from anti-aliasing off and V-sync off, the keys pressed
  // the other way round.
  KeyF2();
  ASSERT_EQ(KXL::KX.AntiAlias, 0);
  ASSERT_EQ(KXL::Scene.V_Sync, 0);
  KeyF1();
  ASSERT_TRUE(kxtest::WindowStillOpen(capture));
  KeyF3();
  KeyF2();
  ExpectFlagsMatchThePresentation("F3, F2 in full screen");
  KeyF1();
  ASSERT_TRUE(kxtest::WindowStillOpen(capture));
  ExpectFlagsMatchThePresentation("back again");
  EXPECT_EQ(KXL::KX.AntiAlias, 1);
  EXPECT_EQ(KXL::Scene.V_Sync, 1);
  EXPECT_TRUE(capture.Boxes().empty()) << kxtest::BoxTexts(capture);
  KeyF2();  // a multisampled back buffer cannot be read back
  ExpectFrameClearsTo(12, 34, 56);
}

TEST_F(DeviceTest, FailingHalCreationFallsBackToAWindowedReferenceDevice) {
  Capture capture;
  KXL::KX.GPU_Info.GeForce = 6;
  KXL::KX.AntiAlias = 1;
  // Settings the HAL device refuses.
  KXL::ActiveSettings.WindowedSettings.MultisampleType = D3DMULTISAMPLE_16_SAMPLES;
  KXL::DeviceRelease();
  ASSERT_EQ(KXL::Device, nullptr);
  ASSERT_EQ(KXL::DeviceInit(), S_OK);
  ASSERT_NE(KXL::Device, nullptr);

  D3DDEVICE_CREATION_PARAMETERS creation = {};
  KXL::Device->GetCreationParameters(&creation);
  EXPECT_EQ(creation.DeviceType, D3DDEVTYPE_REF);
  EXPECT_EQ(KXL::KX.GPU_Info.GeForce, 0);
  EXPECT_EQ(KXL::KX.AntiAlias, 0);
  ASSERT_EQ(capture.Boxes().size(), 1u);
  const kxtest::Capture::Box& box = capture.Boxes()[0];
  EXPECT_EQ(box.text, std::string(KXL::ErrorText(D3DERR_INVALIDCALL)) +
                          "\n\nSwitching to the reference rasterizer,\n"
                          "a software device that implements the entire\n"
                          "Direct3D feature set, but runs very slowly.");
  EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(KXL::FatalErrorShown, 0);
  ExpectFrameClearsTo(33, 66, 99);
}

TEST_F(DeviceTest, SettingsDialogCancelChangesNothing) {
  Capture capture;
  IDirect3DDevice9* device = KXL::Device;
  const KXL::DeviceSettings before = KXL::ActiveSettings;
  LRESULT result;
  {
    DialogDriver driver(PressCancel);
    result = SendMessageA(KXL::MainWindow, WM_COMMAND, KXL::kCommandDeviceChange, 0);
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(KXL::Device, device);
  EXPECT_EQ(std::memcmp(&before, &KXL::ActiveSettings, sizeof before), 0);
  EXPECT_EQ(KXL::AppActive, 1);
  EXPECT_TRUE(capture.Boxes().empty());
}

TEST_F(DeviceTest, SettingsDialogOkOnTheSameDeviceKeepsItAndItsResources) {
  // A managed texture made before the change must stay usable afterwards.
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(KXL::Device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
  IDirect3DDevice9* device = KXL::Device;
  {
    DialogDriver driver(PressOk);
    EXPECT_EQ(KXL::DeviceChange(), S_OK);
    EXPECT_TRUE(driver.Found());
  }
  EXPECT_EQ(KXL::Device, device);
  EXPECT_EQ(KXL::Windowed, 1);
  IDirect3DDevice9* owner = nullptr;
  texture->GetDevice(&owner);
  EXPECT_EQ(owner, KXL::Device);
  if (owner) owner->Release();
  texture->Release();
  ExpectFrameClearsTo(12, 34, 56);
}

TEST_F(DeviceTest, SettingsDialogSwitchesToFullscreenAndTheToggleComesBack) {
  Capture capture;
  RECT before;
  GetWindowRect(KXL::MainWindow, &before);
  {
    DialogDriver driver(ChooseFullscreenThenOk);
    EXPECT_EQ(KXL::DeviceChange(), S_OK);
  }
  ASSERT_TRUE(kxtest::WindowStillOpen(capture));
  EXPECT_EQ(KXL::Windowed, 0);
  EXPECT_FALSE(kxtest::SwapChainParams().Windowed);
  EXPECT_EQ(kxtest::SwapChainParams().BackBufferWidth, DesktopMode().Width);
  ExpectFrameClearsTo(3, 2, 1);

  // The next change starts by returning to windowed mode.
  {
    DialogDriver driver(PressCancel);
    EXPECT_EQ(KXL::DeviceChange(), S_OK);
  }
  ASSERT_TRUE(kxtest::WindowStillOpen(capture));
  EXPECT_EQ(KXL::Windowed, 1);
  RECT after;
  GetWindowRect(KXL::MainWindow, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  EXPECT_TRUE(capture.Boxes().empty()) << kxtest::BoxTexts(capture);
}

// What the loader makes of an opaque picture: black through the colour key
// becomes transparent black.
std::vector<uint32_t> ColourKeyed(std::vector<uint32_t> picture) {
  for (uint32_t& p : picture)
    if ((p & 0x00ffffffu) == 0) p = 0;
  return picture;
}

IDirect3DDevice9* DeviceOf(IDirect3DResource9* resource) {
  IDirect3DDevice9* device = nullptr;
  if (resource && SUCCEEDED(resource->GetDevice(&device))) device->Release();
  return device;
}

TEST_F(DeviceTest, SettingsDialogNewDeviceLoadsEveryFileTextureAgain) {
  char start[MAX_PATH];
  ASSERT_NE(_getcwd(start, sizeof start), nullptr);
  const std::string folder = std::string(start) + "\\device_recreate";
  _mkdir(folder.c_str());
  _mkdir((folder + "\\System").c_str());
  const std::vector<uint32_t> picture = kxtest::TestPicture(8, 4, true);
  const std::vector<uint32_t> null_picture = kxtest::TestPicture(4, 4, true);
  const std::vector<uint32_t> ramp_picture = kxtest::TestPicture(16, 8, true);
  ASSERT_TRUE(kxtest::FileWrite(folder + "\\pic.bmp", kxtest::BmpFile24(8, 4, picture)));
  ASSERT_TRUE(kxtest::FileWrite(folder + "\\gone.bmp", kxtest::BmpFile24(2, 2, kxtest::TestPicture(2, 2, true))));
  ASSERT_TRUE(kxtest::FileWrite(folder + "\\System\\tex_null.bmp", kxtest::BmpFile24(4, 4, null_picture)));
  // The utility loader reads the ramp by its content, whatever the name says.
  ASSERT_TRUE(kxtest::FileWrite(folder + "\\System\\Toon.JPG", kxtest::BmpFile24(16, 8, ramp_picture)));

  // Table textures by names relative to a directory left afterwards; the
  // default texture and the ramp from the data folder, as LibInit loads them.
  ASSERT_EQ(_chdir(folder.c_str()), 0);
  const int32_t id = KXL::KX.TextureIdLoad("pic.bmp");
  const int32_t gone = KXL::KX.TextureIdLoad("gone.bmp");
  ASSERT_EQ(_chdir(start), 0);
  ASSERT_GE(id, 0);
  ASSERT_GE(gone, 0);
  char data_folder[sizeof KXL::KX.DataFolder];
  std::memcpy(data_folder, KXL::KX.DataFolder, sizeof data_folder);
  std::snprintf(KXL::KX.DataFolder, sizeof KXL::KX.DataFolder, "%s", folder.c_str());
  KXL::NullTextureLoad();
  ASSERT_NE(KXL::Scene.NullTexture, nullptr);
  ASSERT_TRUE(KXL::ToonRampLoad(KXL::Device));
  ASSERT_EQ(std::remove((folder + "\\gone.bmp").c_str()), 0);

  IDirect3DDevice9* old_device = KXL::Device;
  old_device->AddRef();
  const int32_t old_vp = KXL::ActiveSettings.Current().VertexProcessing;
  Capture capture;
  {
    DialogDriver driver(ChooseOtherVertexProcessingThenOk);
    EXPECT_EQ(KXL::DeviceChange(), S_OK);
    EXPECT_TRUE(driver.Found());
  }
  ASSERT_NE(KXL::ActiveSettings.Current().VertexProcessing, old_vp) << "no other vertex processing offered";
  ASSERT_NE(KXL::Device, nullptr);
  // Nothing kept the old device: every texture let go of it before it went.
  EXPECT_EQ(old_device->Release(), 0u);

  IDirect3DTexture9* texture = KXL::Scene.TextureTable.TextureGet(id);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(DeviceOf(texture), KXL::Device);
  EXPECT_EQ(Texels(texture), ColourKeyed(picture));
  EXPECT_STREQ(KXL::Scene.TextureTable.SlotGet(id)->Name, "pic.bmp");
  ASSERT_NE(KXL::Scene.NullTexture, nullptr);
  EXPECT_EQ(DeviceOf(KXL::Scene.NullTexture), KXL::Device);
  EXPECT_EQ(Texels(KXL::Scene.NullTexture), ColourKeyed(null_picture));
  EXPECT_EQ(KXL::ToonLoaded, 1);
  ASSERT_NE(KXL::ToonTextureSlot.Texture, nullptr);
  EXPECT_EQ(DeviceOf(KXL::ToonTextureSlot.Texture), KXL::Device);
  EXPECT_EQ(Texels(KXL::ToonTextureSlot.Texture), ColourKeyed(ramp_picture));

  // The deleted file: no texture, the loader's line, and the device works on.
  EXPECT_EQ(KXL::Scene.TextureTable.TextureGet(gone), nullptr);
  float w = 0, h = 0;
  KXL::Scene.TextureTable.SlotGet(gone)->TextureSlotSizeGet(&w, &h);
  EXPECT_EQ(w, 32.0f);
  EXPECT_EQ(h, 32.0f);
  char gone_path[MAX_PATH];
  GetFullPathNameA((folder + "\\gone.bmp").c_str(), MAX_PATH, gone_path, nullptr);
  EXPECT_EQ(LinesEqual(capture, ("*** ERROR *** " + std::string(gone_path) + " Loadできませんでした。").c_str()), 1)
      << (capture.Lines().empty() ? "" : capture.Lines().back());
  EXPECT_TRUE(capture.Boxes().empty());
  ExpectFrameClearsTo(7, 8, 9);

  // The textures go before the fixture closes the device.
  KXL::Scene.TextureTable.TexturesRelease();
  const D3DXIMAGE_INFO info = KXL::Scene.TextureTable.SlotGet(id)->Info;
  KXL::Scene.TextureTable.LoadSet(id, nullptr, info);  // nothing left to reload
  KXL::Scene.NullTexture->Release();
  KXL::Scene.NullTexture = nullptr;
  KXL::ToonTextureSlot.Texture->Release();
  KXL::ToonTextureSlot.Texture = nullptr;
  KXL::ToonLoaded = 0;
  std::memcpy(KXL::KX.DataFolder, data_folder, sizeof data_folder);
}

int g_windowed_at_close = -1;
int g_menu_at_close = -1;
LRESULT NoteStateAtClose(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) {
    g_windowed_at_close = KXL::Windowed;
    g_menu_at_close = GetMenu(hwnd) != nullptr;
  }
  return 0;
}

TEST_F(DeviceTest, FailingToggleToFullscreenReturnsToWindowedReportsOnceAndCloses) {
  // A mode the display cannot take.
  KXL::ActiveSettings.FullscreenSettings.DisplayMode.Width = 800;
  KXL::ActiveSettings.FullscreenSettings.DisplayMode.Height = 600;
  kxtest::CurrentHooks().msg = NoteStateAtClose;
  Capture capture;
  PostMessageA(KXL::MainWindow, WM_COMMAND, KXL::kCommandFullscreenToggle, 0);
  WPARAM code = 99;
  EXPECT_TRUE(kxtest::MessagesPump(&code));
  EXPECT_EQ(code, 0u);
  ASSERT_EQ(capture.Boxes().size(), 1u);
  EXPECT_EQ(capture.Boxes()[0].text, "Could not reset the Direct3D device.");
  EXPECT_EQ(capture.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(g_windowed_at_close, 1);
  EXPECT_EQ(g_menu_at_close, 1);
  EXPECT_EQ(KXL::MainWindow, nullptr);
  EXPECT_EQ(KXL::Device, nullptr);
  EXPECT_EQ(KXL::PauseCount, 0);
}

TEST_F(DeviceTest, PaintWhilePausedRendersOnce) {
  kxtest::CurrentHooks().draw = CountDraw;
  g_draw_calls = 0;
  KXL::AppPause(true);
  InvalidateRect(KXL::MainWindow, nullptr, FALSE);
  UpdateWindow(KXL::MainWindow);
  EXPECT_EQ(g_draw_calls, 1);
  KXL::AppPause(false);
  // While active the main loop draws; a repaint does not.
  InvalidateRect(KXL::MainWindow, nullptr, FALSE);
  UpdateWindow(KXL::MainWindow);
  EXPECT_EQ(g_draw_calls, 1);
}

TEST(DeviceCreation, NoUsableDeviceIsReportedFatallyAndReleasesDirect3D) {
  Capture capture;
  const uint32_t min_width = KXL::DeviceEnumeration.MinFullscreenWidth;
  KXL::DeviceEnumeration.MinFullscreenWidth = 100000;  // no display mode qualifies
  const HRESULT hr = kxtest::WindowAndDeviceCreate();
  KXL::DeviceEnumeration.MinFullscreenWidth = min_width;
  EXPECT_EQ(hr, KXL::kErrNoCompatibleDevices);
  ASSERT_EQ(capture.Boxes().size(), 1u);
  EXPECT_EQ(capture.Boxes()[0].text, KXL::ErrorText(KXL::kErrNoCompatibleDevices));
  EXPECT_EQ(capture.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(KXL::D3D, nullptr);
  EXPECT_EQ(KXL::Device, nullptr);
  EXPECT_EQ(KXL::MainWindow, nullptr);  // the fatal report closed it
  WPARAM code = 99;
  EXPECT_TRUE(kxtest::MessagesPump(&code));
  EXPECT_EQ(code, 0u);
}

}  // namespace
