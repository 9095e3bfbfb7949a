// The message and frame loop, the frame-rate count and the loop's switches.
#include "app/main_loop.h"

#include "kxlib/hooks.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"

#include "app/animation_update.h"
#include "core/display/app_window.h"
#include "core/display/device.h"
#include "core/base/frame_math.h"
#include "core/system/platform_seams.h"
#include "models/model_store.h"

namespace KXL {

float FrameStepFactor = 1.0f;
float UpdateCredit = 0.0f;

namespace {

// Frame-rate count. Seconds are kept in double: in float, a clock that has
// run for days no longer resolves the one-second measuring window.
uint32_t g_frame_count = 0;
double g_last_measure = 0.0;  // seconds; 0 so that the first frame measures against system start
float g_fps = 0.0f;
int32_t g_fps_int = 0;

}  // namespace

void KXLib::MainLoop() {
  MSG msg = {};  // a queue with nothing to peek leaves the record untouched
  // Makes the message record valid for the loop condition.
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  while (msg.message != WM_QUIT) {
    BOOL taken;
    if (AppActive) {
      taken = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    } else {
      // 0 means WM_QUIT was taken (the loop condition ends the loop), -1 an
      // error that leaves no message to dispatch.
      taken = GetMessageA(&msg, nullptr, 0, 0);
      if (taken == -1) taken = FALSE;
    }
    if (taken) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      continue;
    }

    // Updates go on while the device is lost; only the drawing waits for it.
    if (DeviceLost) Sleep(100);
    if (!AppActive) continue;

    const double elapsed = FrameElapsed(FrameBaseTime, seams::ClockNow());
    FrameBaseTime = seams::ClockNow();
    FrameStepFactor = StepFactorFromElapsed(elapsed);
    FrameSkip = 0;
    UpdateCredit = CreditAdvance(UpdateCredit, FrameStepFactor, Scene.V_Sync != 0);
    // Models the loader finished are animated and drawn from this pass on.
    ModelReadinessPoll();

    while (UpdateCredit >= 1.0f) {
      UpdateCredit -= 1.0f;
      UserUpdate();
      FadeAdvance(&Fade.Level, &Fade.Step);
      FadeLevelSet(Fade.Level);
    }

    ModelDeleteFlush();
    AnimationUpdate();
    FrameStep();
    Obj2_DeleteFlush();
    if (!Scene.CpuPossession) Sleep(1);
  }
}

void KXLib::FrameStep() {
  const double t = seams::ClockNow() * 0.001;
  ++g_frame_count;
  if (t < g_last_measure) {
    // The millisecond counter wrapped: start a new measuring window instead
    // of waiting 49 days for the clock to pass the old one.
    g_last_measure = t;
    g_frame_count = 0;
  } else if (t - g_last_measure > 1.0) {
    g_fps = static_cast<float>(g_frame_count / (t - g_last_measure));
    g_frame_count = 0;
    g_last_measure = t;
    g_fps_int = static_cast<int32_t>(g_fps);
  }
  FramePresent();
}

int KXLib::FpsGet() const { return g_fps_int; }

void KXLib::FadeSpeedSet(float step) { Fade.Step = step; }

void KXLib::CPU_PossessionSet(uint8_t on) {
  Scene.CpuPossession = on;
  if (on) {
    LogPrint("CPU占有する KX.CPU_PossessionSet()");
  } else {
    LogPrint("CPU占有しない KX.CPU_PossessionSet()");
  }
}

uint8_t KXLib::CPU_PossessionGet() const { return Scene.CpuPossession; }

uint8_t KXLib::V_SyncGet() const { return Scene.V_Sync; }

}  // namespace KXL
