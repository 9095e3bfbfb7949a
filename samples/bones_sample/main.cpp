// bones_sample: a skinned model walking on the spot while it turns, its
// skeleton posed by the library and its vertices blended by the bone effect
// (draw type HLSL).
//
// Keys: Esc quits, F1 toggles full screen, F2 toggles anti-aliasing. Menu:
// "終了" asks before quitting (with a question mark), "ホームページ" opens the
// library's home page.
#include <kxlib/kxlib.h>

#include "common/sample_frame.h"

using KXL::KX;

const char UserWindowTitle[] = " ３Ｄモデル ボーン ( KXP形式 )";

namespace {

constexpr int32_t kHlsl = 5;

struct SampleApp {
  float Angle = 0;
  KXL::ModelData* Model = nullptr;

  void UserLoad() {
    KX.BackColorSet(128, 128, 128);
    Angle = 0;
    KX.DirSet("Morvix_2005");
    Model = KXL::ModelGet(KX.ModelLoad("ケルバン.KXP"));
    if (Model) {
      KXL::ModelMotionSet(Model, 1);
      KXL::ModelVBTypeSet(Model, kHlsl);
    } else {
      KX.LogPrint("Morvix_2005/ケルバン.KXP がないのでモデルなしで続けます。");
    }
    KX.ObjectCreate();
    KX.DirSet("../");
    KX.FrameTimerReset();
  }

  void SampleMsg(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    kxsample::CommonMsg(window, message, wparam, lparam, MB_YESNO | MB_ICONQUESTION);
    if (message == WM_KEYUP && wparam == VK_F1) {
      KXL::FullscreenToggle();
    } else if (message == WM_KEYUP && wparam == VK_F2) {
      KX.AntiAliasSet(KX.AntiAlias != 1 ? 1 : 0);
    }
  }

  void SampleUpdate() {
    Angle += 0.02f;
    KXL::ObjectRotSetXYZ(KX.ObjectGet(0), Angle * 20, 0, 0);
    KX.CameraPosSet(0, 25, -35);
    KX.CameraTargetSet(0, 10, 0);
    KX.LightPosSet(0, 10, -32);
    KX.LightColorSet(1, 1, 1);
    KX.AmbientSet(0.15f, 0.15f, 0.15f);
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
  return kxsample::FrameRun(instance, [] { App.UserLoad(); });
}
