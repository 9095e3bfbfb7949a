// The main loop driven by a fake millisecond clock and the program's update
// hook, without a device: the loop's own work (credit, updates, fade, pause,
// quit) is what these tests watch.
#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <kxlib/kx.h>

#include <string>
#include <vector>

#include "core/display/app_window.h"
#include "core/display/device.h"
#include "core/system/platform_seams.h"
#include "support/log_capture.h"
#include "support/test_hooks.h"
#include "core/system/lib_scene.h"

namespace KXL {
namespace {

uint32_t g_now = 0;
uint32_t FakeClock() { return g_now; }

// State of one MainLoop run, seen from the update hook.
struct LoopRun {
  int updates = 0;
  int quit_after = 1;         // PostQuitMessage at this update
  uint32_t advance_ms = 0;    // the clock moves this much per update
  std::vector<bool> update_allowed;
  std::vector<float> credit_seen;
} g_run;

void CountingUpdate() {
  ++g_run.updates;
  g_run.update_allowed.push_back(KX.UpdateAllowed());
  g_run.credit_seen.push_back(UpdateCredit);
  g_now += g_run.advance_ms;
  if (g_run.updates == g_run.quit_after) PostQuitMessage(0);
}

// Empties the queue, a leftover WM_QUIT included; dispatching lets WM_PAINT
// validate its window instead of coming back forever.
void DrainMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

class MainLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    seams::ClockSet(FakeClock);
    g_now = 100000;
    KX.FrameTimerReset();
    g_run = LoopRun{};
    kxtest::ResetHooks();
    kxtest::CurrentHooks().update = CountingUpdate;
    UpdateCredit = 0.0f;
    FrameSkip = 0;
    KX.Fade = FadeState{0.0f, 0.0f};
    Scene.V_Sync = 1;
    Scene.CpuPossession = 0;
    PauseCount = 0;
    AppActive = 1;
    DeviceLost = 0;
    DrainMessages();
  }
  void TearDown() override {
    kxtest::ResetHooks();
    seams::ClockSet(nullptr);
    DrainMessages();
  }
};

TEST_F(MainLoopTest, ReturnsAtOnceWhenQuitIsAlreadyPosted) {
  PostQuitMessage(0);
  g_now += 1000;
  KX.MainLoop();
  EXPECT_EQ(g_run.updates, 0);
}

TEST_F(MainLoopTest, ElapsedTimeBecomesWholeUpdatesWithVSync) {
  // One pass of 40 ms: 2.4 credits, two updates, 0.4 left for the next pass.
  g_now += 40;
  g_run.quit_after = 1;
  KX.MainLoop();
  EXPECT_EQ(g_run.updates, 2);
  EXPECT_NEAR(UpdateCredit, 0.4f, 1e-5f);
  EXPECT_NEAR(FrameStepFactor, 2.4f, 1e-5f);
  // The credit is spent before each update.
  ASSERT_EQ(g_run.credit_seen.size(), 2u);
  EXPECT_NEAR(g_run.credit_seen[0], 1.4f, 1e-5f);
  EXPECT_NEAR(g_run.credit_seen[1], 0.4f, 1e-5f);
  EXPECT_EQ(FrameBaseTime, 100040.0);
}

TEST_F(MainLoopTest, VSyncOffRunsOneUpdatePerPassWithATimeBasedStep) {
  Scene.V_Sync = 0;
  g_now += 40;
  KX.MainLoop();
  EXPECT_EQ(g_run.updates, 1);
  EXPECT_EQ(UpdateCredit, 0.0f);
  EXPECT_NEAR(FrameStepFactor, 2.4f, 1e-5f);
}

TEST_F(MainLoopTest, PassesNearSixtyHertzRunOneUpdateEachAndMoveTheFade) {
  for (uint32_t ms : {14u, 16u, 17u, 19u}) {
    SCOPED_TRACE(ms);
    SetUp();
    KX.FadeSpeedSet(0.03f);
    // Every update moves the clock on by one pass, so the next pass measures
    // `ms` again; 10 passes give 10 updates.
    g_now += ms;
    g_run.advance_ms = ms;
    g_run.quit_after = 10;
    KX.MainLoop();
    EXPECT_EQ(g_run.updates, 10);
    EXPECT_EQ(FrameStepFactor, 1.0f);
    EXPECT_EQ(UpdateCredit, 0.0f);
    EXPECT_NEAR(KX.Fade.Level, 0.3f, 1e-5f);
    EXPECT_EQ(KX.Fade.Step, 0.03f);
    // The overlay pass reads the level handed over after each update.
    EXPECT_EQ(Light.FadeLevel, KX.Fade.Level);
  }
}

TEST_F(MainLoopTest, FadeOutReachesZeroAfter34UpdatesAndStops) {
  KX.Fade.Level = 1.0f;
  KX.FadeSpeedSet(-0.03f);
  Scene.V_Sync = 0;
  g_run.quit_after = 40;
  KX.MainLoop();
  EXPECT_EQ(g_run.updates, 40);
  EXPECT_EQ(KX.Fade.Level, 0.0f);
  EXPECT_EQ(KX.Fade.Step, 0.0f);
  EXPECT_EQ(Light.FadeLevel, 0.0f);
}

TEST_F(MainLoopTest, EveryPassClearsTheFrameSkipFlag) {
  KX.FrameSkipSet(1);
  EXPECT_FALSE(KX.UpdateAllowed());
  g_now += 16;
  KX.MainLoop();
  ASSERT_EQ(g_run.update_allowed.size(), 1u);
  EXPECT_TRUE(g_run.update_allowed[0]);
  EXPECT_TRUE(KX.UpdateAllowed());
}

TEST_F(MainLoopTest, MessageBoxTimeDoesNotTurnIntoABurstOfUpdates) {
  kxtest::Capture capture;
  // Ten seconds pass while a box is open; MessageShow restarts the clock.
  g_now += 10000;
  KX.MessageShow("test");
  ASSERT_EQ(capture.Boxes().size(), 1u);
  g_now += 16;
  KX.MainLoop();
  EXPECT_EQ(g_run.updates, 1);
}

// Test window whose procedure records what the loop dispatched.
std::vector<UINT> g_dispatched;
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message >= WM_APP) {
    g_dispatched.push_back(message);
    if (message == WM_APP + 1) {
      // Closing the pause, as the window layer does when a menu closes.
      PauseCount = 0;
      AppActive = 1;
    }
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

HWND RecordingWindow() {
  static HWND hwnd = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KxLoopTestWindow";
    RegisterClassA(&wc);
    return CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                           nullptr);
  }();
  return hwnd;
}

TEST_F(MainLoopTest, WhilePausedMessagesAreDispatchedButNoUpdateRuns) {
  HWND hwnd = RecordingWindow();
  ASSERT_NE(hwnd, nullptr);
  g_dispatched.clear();
  PauseCount = 1;
  AppActive = 0;
  g_now += 500;
  PostMessageA(hwnd, WM_APP, 0, 0);
  PostMessageA(hwnd, WM_APP, 0, 0);
  PostQuitMessage(0);
  KX.MainLoop();
  EXPECT_EQ(g_dispatched, (std::vector<UINT>{WM_APP, WM_APP}));
  EXPECT_EQ(g_run.updates, 0);
  // The clock's base stays where it was while paused.
  EXPECT_EQ(FrameBaseTime, 100000.0);
}

TEST_F(MainLoopTest, FirstPassAfterAPauseCatchesUpThePausedTime) {
  // Closing a pause does not restart the frame clock: one second of pause
  // comes out as 60 updates in the first pass (WM_ACTIVATE, the loaders and
  // MessageShow are what restart it).
  HWND hwnd = RecordingWindow();
  ASSERT_NE(hwnd, nullptr);
  g_dispatched.clear();
  PauseCount = 1;
  AppActive = 0;
  g_now += 1000;
  PostMessageA(hwnd, WM_APP + 1, 0, 0);
  KX.MainLoop();
  EXPECT_EQ(g_dispatched, (std::vector<UINT>{WM_APP + 1}));
  EXPECT_EQ(g_run.updates, 60);
}

TEST_F(MainLoopTest, CpuPossessionSetStoresTheFlagAndLogsIt) {
  KX.LogWindowCreate();
  kxtest::Capture capture;
  struct Case {
    uint8_t on;
    const char* line;
  };
  const Case cases[] = {
      {1, "CPU占有する KX.CPU_PossessionSet()"},
      {0, "CPU占有しない KX.CPU_PossessionSet()"},
      {2, "CPU占有する KX.CPU_PossessionSet()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on);
    capture.Clear();
    KX.CPU_PossessionSet(c.on);
    EXPECT_EQ(KX.CPU_PossessionGet(), c.on);
    EXPECT_EQ(Scene.CpuPossession, c.on);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{c.line});
    // The line is Shift-JIS: "CPU" then 占 (90 E8) and 有 (97 4C).
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].substr(0, 7), std::string("CPU\x90\xE8\x97\x4C"));
  }
  KX.CPU_PossessionSet(0);
}

TEST_F(MainLoopTest, VSyncGetReadsTheSceneFlag) {
  Scene.V_Sync = 0;
  EXPECT_EQ(KX.V_SyncGet(), 0);
  Scene.V_Sync = 1;
  EXPECT_EQ(KX.V_SyncGet(), 1);
}

TEST_F(MainLoopTest, FrameRateIsMeasuredOnceASecond) {
  // A frame long after the last measurement measures against it and gives a
  // rate near 0 (so the very first frame, measured against system start,
  // reads 0); the next measurement comes when more than a second has passed.
  g_now = 200000000;
  KX.FrameStep();
  EXPECT_EQ(KX.FpsGet(), 0);
  for (int frame = 1; frame <= 62; ++frame) {
    g_now += 16;
    KX.FrameStep();
    ASSERT_EQ(KX.FpsGet(), 0) << frame;  // 62 x 16 ms = 0.992 s
  }
  g_now += 16;
  KX.FrameStep();
  EXPECT_EQ(KX.FpsGet(), 62);  // 63 frames / 1.008 s = 62.5, truncated
  // The rate then holds for a second even though frames come faster.
  for (int frame = 1; frame <= 83; ++frame) {
    g_now += 12;
    KX.FrameStep();
    ASSERT_EQ(KX.FpsGet(), 62) << frame;
  }
  g_now += 12;
  KX.FrameStep();
  EXPECT_EQ(KX.FpsGet(), 83);  // 84 frames / 1.008 s = 83.3
}

TEST_F(MainLoopTest, FrameRateRecoversAfterTheCounterWraps) {
  g_now = 0xFFFFF000u;  // about 4 s before the millisecond counter wraps
  KX.FrameStep();
  for (int frame = 1; frame <= 63; ++frame) {
    g_now += 16;
    KX.FrameStep();
  }
  EXPECT_EQ(KX.FpsGet(), 62);
  g_now = 100;  // wrapped: a new measuring window starts here
  KX.FrameStep();
  for (int frame = 1; frame <= 34; ++frame) {
    g_now += 30;
    KX.FrameStep();
  }
  EXPECT_EQ(KX.FpsGet(), 33);  // 34 frames / 1.02 s
}

}  // namespace
}  // namespace KXL
