// shadow_sample: eight creatures casting stencil shadow volumes on the
// ground, under a light that drifts slowly from side to side.
//
// Keys: Esc quits, F1 toggles full screen, F2 toggles anti-aliasing, F3
// toggles V-sync, F4 toggles keeping the processor. Menu: "終了" asks before
// quitting, "ホームページ" opens the library's home page.
#include <kxlib/kxlib.h>

#include <cmath>

#include "common/sample_frame.h"

using KXL::KX;

const char UserWindowTitle[] = " ３Ｄシャドウ";

namespace {

// These are draw types in the order the vbtype sample lists them (OFF 0, CPU 1, ON 2, INDEX 3,
// GROUP 4, HLSL 5): the creatures draw as ON and the ground as HLSL.
constexpr int32_t kOn = 2;
constexpr int32_t kHlsl = 5;
constexpr int32_t kStencilVolume = 3;
// The ground is created first as object 0, so the creatures are objects 1 to 8.
constexpr int kCreatures = 8;

// The last 3D object fetched.
KXL::OBJECT* Object = nullptr;

struct SampleApp {
  // Holds the last model fetched; it is null when that load failed.
  KXL::ModelData* Model = nullptr;
  float Clock = 0;

  void UserLoad() {
    KX.BackColorSet(128, 128, 128);
    // Directory changes are relative and nest: the two "../" below climb back out of 背景 and
    // Morvix_2005 before Ambertide is entered.
    KX.DirSet("Morvix_2005");
    KX.DirSet("背景");
    Model = KXL::ModelGet(KX.ModelLoad("背景.KXP"));
    if (Model) {
      KXL::ModelVBTypeSet(Model, kHlsl);
      KXL::ModelLightingSet(Model, 0);
      KXL::ModelNormalRecalcSet(Model, 0);
    } else {
      KX.LogPrint("Morvix_2005/背景/背景.KXP がないので地面なしで続けます。");
    }
    // The object is created even without its model, so the ground stays object 0 and the
    // creatures' ids do not shift.
    KX.ObjectCreate();
    KX.DirSet("../");
    KX.DirSet("../");
    KX.DirSet("Ambertide");
    bool missing = false;
    // Each pass loads pupu.KXP again, so every creature has a model of its own to set up.
    for (int i = 0; i < kCreatures; ++i) {
      Model = KXL::ModelGet(KX.ModelLoad("pupu.KXP"));
      if (Model) {
        KXL::ModelVBTypeSet(Model, kOn);
        KXL::ModelLightingSet(Model, 0);
        KXL::ModelNormalRecalcSet(Model, 0);
        KXL::ModelShadowKindSet(Model, kStencilVolume);
        KXL::ModelShadowVolumeBuiltSet(Model, 0);
      } else {
        missing = true;
      }
      KX.ObjectCreate();
    }
    // A missing file is logged once, not once for each creature.
    if (missing) KX.LogPrint("Ambertide/pupu.KXP がないのでモデルなしで続けます。");
    // This climbs back out of Ambertide, the last directory entered.
    KX.DirSet("../");
    KX.FrameTimerReset();
  }

  void SampleMsg(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    kxsample::CommonMsg(window, message, wparam, lparam);
    if (message != WM_KEYUP) return;
    if (wparam == VK_F1) {
      KXL::FullscreenToggle();
    } else if (wparam == VK_F2) {
      KX.AntiAliasSet(KX.AntiAlias != 1 ? 1 : 0);
    } else if (wparam == VK_F3) {
      KX.V_SyncSet(KX.V_SyncGet() ? 0 : 1);
    } else if (wparam == VK_F4) {
      KX.CPU_PossessionSet(KX.CPU_PossessionGet() ? 0 : 1);
    }
  }

  void SampleUpdate() {
    Clock += 0.2f;
    Object = KX.ObjectGet(1);
    KXL::ObjectPosSetXYZ(Object, -10, 0, 0);
    // Object 1 turns 3 degrees for each 0.2 of Clock, for example 6 degrees after 10 updates, when
    // Clock is 2.
    KXL::ObjectRotSetXYZ(Object, Clock * 3, 0, 0);
    Object = KX.ObjectGet(2);
    KXL::ObjectPosSetXYZ(Object, 10, 0, 0);
    // Object 2 sways between 80 and 100 degrees.
    KXL::ObjectRotSetXYZ(Object, std::sin(Clock * 0.25f) * 10 + 90, 0, 0);
    // Creatures 3 to 8 stand in a row. For x = 3i - 15 that gives -6, -3, 0, 3, 6 and 9, and z =
    // 15 - 0.5i runs from 13.5 down to 11.
    for (int i = 3; i <= kCreatures; ++i) {
      Object = KX.ObjectGet(i);
      KXL::ObjectPosSetXYZ(Object, float(3 * i - 15), 0, 15 - 0.5f * float(i));
    }
    KX.CameraPosSet(0, 18, -35);
    KX.CameraTargetSet(0, 10, 0);
    // The light's x stays between -200 and -100. It makes one full swing per 2π/0.05 ≈ 126 units
    // of Clock, about 628 updates.
    KX.LightPosSet(std::cos(Clock * 0.05f) * 50 - 150, 300, -350);
    KX.LightColorSet(1, 1, 1);
    KX.AmbientSet(0.4f, 0.4f, 0.4f);
    KX.ShadowColorSet(0, 0, 0, 0.25f);
  }

  void SampleDraw() { KX.TextDraw(5, 5, "%dFPS", KX.FpsGet()); }
};

SampleApp App;

}  // namespace

LRESULT UserMsgProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  App.SampleMsg(window, message, wparam, lparam);
  return 0;
}
void UserUpdate() { App.SampleUpdate(); }
void UserDraw() { App.SampleDraw(); }

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // This must be set before FrameRun, which starts the library with the LibConfig fields as they
  // stand.
  KX.LibConfig.StencilOn = 1;
  return kxsample::FrameRun(instance, [] { App.UserLoad(); });
}
